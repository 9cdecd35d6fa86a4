#!/usr/bin/env bash
# Start-up to the first drawn screen of a generated 1 MiB document: the
# headless path (first screen laid out and written as an image) and, when
# xvfb-run is present, the window path (the program reports its start-up
# time and exits after its first draw when LUMARD_EXIT_AFTER_FIRST_DRAW is set). Prints the median of N runs.
#   bench/startup.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-9}
build=${LUMARD_BUILD_DIR:-build}
program="$build/host/lumard-preview"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work/page.md" <<'PY'
import sys
parts = [
    "Plain prose with *emphasis*, **strong words**, `code` and a [link](https://example.com). "
    "It goes on for a while so that the paragraph wraps over several lines of the column.\n\n",
    "- item one with *style*\n- item two\n  continued here\n\n",
    "| name | value |\n|---|--:|\n| *alpha* | `1.5` |\n| beta | 22 |\n\n",
    "> A quoted paragraph with **bold** words.\n\n",
    "```cpp\nint main() {\n  return 0;\n}\n```\n\n",
]
text, i = "", 0
while len(text) < 1 << 20:
    text += f"## Section {i}\n\n" + "".join(parts[(i + j) % 5] for j in range(5))
    i += 1
open(sys.argv[1], "w").write(text[: 1 << 20])
PY

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
time_ms() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}

for _ in $(seq "$runs"); do
  time_ms "$program" --snapshot "$work/out.png" --first-screen "$work/page.md"
done | median | xargs printf 'headless first screen (1 MiB): %s ms\n'

if command -v xvfb-run >/dev/null; then
  export GSK_RENDERER=cairo XDG_RUNTIME_DIR="$work" XDG_CACHE_HOME="$work" XDG_CONFIG_HOME="$work"
  # The program measures itself from its start to its first drawn frame.
  for _ in $(seq "$runs"); do
    LUMARD_EXIT_AFTER_FIRST_DRAW=1 xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" \
      dbus-run-session -- "$program" "$work/page.md" | sed -n 's/^first draw after \([0-9]*\) ms$/\1/p'
  done | median | xargs printf 'window, start to first drawn screen (1 MiB): %s ms\n'
fi
