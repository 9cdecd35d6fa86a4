#!/usr/bin/env bash
# What a user reads when lumard-preview refuses a file: exactly one
# "Preview failed: …" line and a non-zero status; the logger's tagged form
# only when LUMARD_LOG asks for it.
set -uo pipefail
program=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
status=0

expect() {  # expect WANTED_STDERR COMMAND...
  local wanted=$1
  shift
  "$@" 2>err >/dev/null
  local code=$?
  if [ "$code" -eq 0 ] || [ "$(cat err)" != "$wanted" ]; then
    echo "FAIL: $* (status $code)"
    echo "--- wanted"; echo "$wanted"; echo "--- got"; cat err
    status=1
  fi
}

mkdir folder
printf '\xff\xfe\n' >bad.md
expect 'Preview failed: Cannot read "missing.md": No such file or directory' \
  env -u LUMARD_LOG "$program" --snapshot out.png missing.md
expect 'Preview failed: Cannot read "folder": it is a folder, not a file' \
  env -u LUMARD_LOG "$program" --snapshot out.png folder
expect 'Preview failed: The file is not UTF-8 text' \
  env -u LUMARD_LOG "$program" --snapshot out.png bad.md
expect 'org.lumard.preview[preview] error: Preview failed: The file is not UTF-8 text' \
  env LUMARD_LOG=info "$program" --snapshot out.png bad.md
# LaTeX text is repaired, not refused: a bad byte shows as U+FFFD.
printf 'a\xffb\n' >bad.tex
if ! env -u LUMARD_LOG "$program" --snapshot repaired.png bad.tex 2>err >/dev/null || [ ! -s repaired.png ]; then
  echo "FAIL: a LaTeX file with a bad byte was refused"; cat err
  status=1
fi
rm -f repaired.png
# A page far taller than an image holds is laid out only as far down as
# the image shows, the rest estimated: its height is told as about.
python3 -c 'print("A paragraph.\n\n" * 20000)' >tall.md
if ! env -u LUMARD_LOG "$program" --snapshot tall.png tall.md 2>err >/dev/null ||
  ! grep -qx 'lumard-preview: the page is about [0-9]* points tall; the image shows its top 16383' err ||
  [ "$(python3 -c 'import sys; print(int.from_bytes(open(sys.argv[1], "rb").read()[20:24], "big"))' tall.png)" != 32766 ]; then
  echo "FAIL: a tall page's snapshot"; cat err
  status=1
fi
rm -f tall.png
# A window run is handed to the window module, which says why it cannot
# open one.
printf '# x\n' >ok.md
if [ -e "$(dirname "$program")/lumard-preview-window.so" ]; then
  expect 'Preview failed: no display to open a window on (use --snapshot OUT.png)' \
    env -u LUMARD_LOG -u DISPLAY -u WAYLAND_DISPLAY "$program" ok.md
fi
# The file is read while the window starts: a file that cannot be shown is
# the one failure told, display or not.
expect 'Preview failed: Cannot read "missing.md": No such file or directory' \
  env -u LUMARD_LOG -u DISPLAY -u WAYLAND_DISPLAY "$program" missing.md
[ -e out.png ] && { echo "FAIL: an image was written for a refused file"; status=1; }
[ "$status" -eq 0 ] && echo "preview messages test passed"
exit "$status"
