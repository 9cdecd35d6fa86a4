#!/usr/bin/env bash
# Start-up to the first screen, as whole processes: a one-line document, the
# sample, and generated 1 MiB and 8 MiB documents, each as a first-screen and
# a full snapshot, the sample and the 1 MiB document as 256-pixel
# thumbnails; and, when Xvfb is present, the window from process start
# to its first painted frame (the program leaves right after it). Prints per
# case the median of RUNS runs (one warm-up run first): whole-process time,
# peak memory, and the phases the program signposts (LUMARD_SIGNPOSTS);
# "load+exit" is the whole time outside main (loading libraries, leaving).
#   bench/startup.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-7}
build=${LUMARD_BUILD_DIR:-build}
program="$build/host/lumard-preview"
work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  [ -n "${DBUS_SESSION_BUS_PID:-}" ] && kill "$DBUS_SESSION_BUS_PID" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

echo "# Lumard" >"$work/one.md"
python3 - "$work" <<'PY'
import sys
parts = [
    "Plain prose with *emphasis*, **strong words**, `code` and a [link](https://example.com). "
    "It goes on for a while so that the paragraph wraps over several lines of the column.\n\n",
    "- item one with *style*\n- item two\n  continued here\n\n",
    "| name | value |\n|---|--:|\n| *alpha* | `1.5` |\n| beta | 22 |\n\n",
    "> A quoted paragraph with **bold** words.\n\n",
    "```cpp\nint main() {\n  return 0;\n}\n```\n\n",
]
for name, size in (("1mib.md", 1 << 20), ("8mib.md", 8 << 20)):
    chunks, length, i = [], 0, 0
    while length < size:
        chunk = f"## Section {i}\n\n" + "".join(parts[(i + j) % 5] for j in range(5))
        chunks.append(chunk)
        length += len(chunk)
        i += 1
    open(f"{sys.argv[1]}/{name}", "w").write("".join(chunks)[:size])
PY

# measure RUNS LABEL COMMAND...: medians of the whole process and its phases.
measure() {
  python3 - "$@" <<'PY'
import os, re, statistics, subprocess, sys, time
runs, label, command = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
env = dict(os.environ, LUMARD_SIGNPOSTS="1")
post = re.compile(r"signpost (\S+): ([0-9.]+) ms")
walls, peaks, phases = [], [], {}
for run in range(runs + 1):
    start = time.perf_counter()
    child = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    errors = child.stderr.read().decode(errors="replace")
    _, status, usage = os.wait4(child.pid, 0)
    wall = (time.perf_counter() - start) * 1000
    if status != 0:
        sys.exit(f"{label}: the program failed\n{errors}")
    if run == 0:
        continue  # warm-up
    walls.append(wall)
    peaks.append(usage.ru_maxrss / 1024)
    inside = 0.0
    for name, ms in post.findall(errors):
        phases.setdefault(name, []).append(float(ms))
        if name in ("main", "window.first-frame"):
            inside = float(ms)
    phases.setdefault("load+exit", []).append(wall - inside)
med = statistics.median
print(f"{label}: {med(walls):.0f} ms (min {min(walls):.0f}, max {max(walls):.0f}), peak {med(peaks):.0f} MiB")
order = ["load+exit", "document.read", "document.parse", "style", "flow", "layout.visible", "layout.full",
         "snapshot.draw", "snapshot.encode", "main", "window.load", "window.toolkit", "window.setup", "window.wait-document",
         "window.present", "window.paint", "window.first-frame"]
shown = [name for name in order if name in phases] + sorted(set(phases) - set(order))
print("  " + ", ".join(f"{name} {med(phases[name]):.1f}" for name in shown))
PY
}

for doc in one.md "$PWD/tests/fixtures/sample.md" 1mib.md 8mib.md; do
  path=$doc
  [[ $doc == /* ]] || path="$work/$doc"
  name=$(basename "$doc")
  measure "$runs" "first screen, $name" "$program" --snapshot "$work/out.png" --first-screen "$path"
  measure "$runs" "full page, $name" "$program" --snapshot "$work/out.png" "$path"
done
# What a file manager pays for a thumbnail.
for doc in "$PWD/tests/fixtures/sample.md" 1mib.md; do
  path=$doc
  [[ $doc == /* ]] || path="$work/$doc"
  measure "$runs" "thumbnail 256, $(basename "$doc")" "$program" --thumbnail 256 "$path" "$work/thumb.png"
done

if command -v Xvfb >/dev/null && command -v dbus-launch >/dev/null; then
  # One X server and one session bus for all runs, as on a desktop. There
  # other clients keep the server up; a bare Xvfb would reset each time the
  # program leaves, and the next run would wait for that (-noreset).
  display=:$((100 + RANDOM % 800))
  Xvfb "$display" -screen 0 1024x1100x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  xvfb_pid=$!
  sleep 1
  eval "$(dbus-launch --sh-syntax)"
  export DISPLAY=$display XDG_RUNTIME_DIR="$work" XDG_CACHE_HOME="$work" XDG_CONFIG_HOME="$work"
  # The renderer is the program's own choice, as a user gets it: Xvfb has no
  # GPU, so it takes GTK's Cairo renderer (GSK_RENDERER=gl shows the cost of
  # software OpenGL).
  for doc in "$PWD/tests/fixtures/sample.md" 1mib.md; do
    path=$doc
    [[ $doc == /* ]] || path="$work/$doc"
    LUMARD_EXIT_AFTER_FIRST_DRAW=1 measure "$runs" "window first frame, $(basename "$doc")" "$program" --light "$path"
  done
fi
