#!/usr/bin/env bash
# Opens lumard-preview on the sample document under a private X server:
# the window shows the page (its paper matches the program's own snapshot),
# Page Down scrolls it, a triple click and Ctrl+C copy the title as plain
# text and as Markdown (read back from the clipboard), then it is closed.
# Exits 77 (skipped) without xvfb-run, xdotool, xclip, dbus-run-session or
# ImageMagick's import.
set -euo pipefail
program=$1
sample=$2

if [ "${3:-}" != "--inside" ]; then
  source "$(dirname "$0")/../support/xvfb.sh"
  under_xvfb 80 1024x1100 xvfb-run xdotool xclip dbus-run-session import -- "$program" "$sample"
fi

tmp=$4
[ -n "${LUMARD_TRACE:-}" ] && set -x
magick_convert=/usr/bin/convert  # a stand-in may shadow it on PATH

"$program" --light "$sample" >"$tmp/out" 2>"$tmp/err" &
pid=$!
fail() {
  echo "FAIL: $*"
  echo "--- output"; cat "$tmp/out"; echo "--- errors"; cat "$tmp/err"
  kill "$pid" 2>/dev/null || true
  exit 1
}
# Waits until the program started as $pid shows its window; sets $wid.
wait_window() {
  wid=""
  for _ in $(seq 100); do
    wid=$(xdotool search --name "sample.md" 2>/dev/null | head -1 || true)
    [ -n "$wid" ] && return 0
    kill -0 "$pid" 2>/dev/null || fail "the program ended early"
    sleep 0.1
  done
  fail "no window"
}
# The colour of one pixel of a PNG, as ImageMagick names it.
pixel() { "$magick_convert" "$1" -format "%[pixel:p{$2,$3}]" info:; }
shot() { import -window "$wid" "$1" 2>/dev/null || import -window root "$1"; }
clip() { timeout 5 xclip -selection clipboard -o -t "$1" 2>/dev/null || true; }
expect_clip() {
  for _ in $(seq 50); do
    [ "$(clip "$1")" = "$2" ] && return 0
    sleep 0.1
  done
  fail "clipboard $1: '$(clip "$1")', expected '$2'"
}

wait_window
xdotool windowfocus --sync "$wid" 2>/dev/null || true
sleep 0.5

# The window shows the page: its paper is the snapshot's paper.
"$program" --snapshot "$tmp/snapshot.png" --first-screen --light "$sample" || fail "snapshot"
paper=$(pixel "$tmp/snapshot.png" 4 4)
shot "$tmp/top.png"
[ "$(pixel "$tmp/top.png" 20 300)" = "$paper" ] || fail "window paper $(pixel "$tmp/top.png" 20 300), snapshot $paper"
# ... and text: somewhere in the title's band a pixel is not paper.
"$magick_convert" "$tmp/top.png" -crop 500x40+40+40 -format '%k' info: | grep -qv '^1$' || fail "no title drawn"

# Page Down scrolls: the same band now shows something else.
xdotool key Next
sleep 0.5
shot "$tmp/down.png"
[ "$("$magick_convert" "$tmp/top.png" -crop 700x600+0+100 +repage -format '%#' info:)" != \
  "$("$magick_convert" "$tmp/down.png" -crop 700x600+0+100 +repage -format '%#' info:)" ] || fail "Page Down did not scroll"
xdotool key Prior
sleep 0.5

# A triple click on the title selects its block; Ctrl+C copies it as plain
# text and as the Markdown source of the parts it touches.
xdotool mousemove --window "$wid" 120 70 click --repeat 3 --delay 80 1
sleep 0.3
xdotool key ctrl+c
expect_clip text/plain "Lumard sample"
expect_clip text/markdown "# Lumard sample"

kill "$pid"
wait "$pid" 2>/dev/null || true
grep -q -E 'CRITICAL|WARNING|Gsk-Message' "$tmp/err" && fail "GTK complained"

# Without a forced appearance the page follows GTK's preference, here dark,
# though it was prepared before GTK could tell.
mkdir -p "$tmp/dark/gtk-4.0"
printf '[Settings]\ngtk-application-prefer-dark-theme=1\n' >"$tmp/dark/gtk-4.0/settings.ini"
XDG_CONFIG_HOME=$tmp/dark "$program" "$sample" >"$tmp/out" 2>"$tmp/err" &
pid=$!
wait_window
sleep 0.5
"$program" --snapshot "$tmp/dark.png" --first-screen --dark "$sample" || fail "dark snapshot"
paper=$(pixel "$tmp/dark.png" 4 4)
shot "$tmp/dark-window.png"
[ "$(pixel "$tmp/dark-window.png" 20 300)" = "$paper" ] ||
  fail "window paper $(pixel "$tmp/dark-window.png" 20 300), dark snapshot $paper"
kill "$pid"
wait "$pid" 2>/dev/null || true
grep -q -E 'CRITICAL|WARNING|Gsk-Message' "$tmp/err" && fail "GTK complained"
echo "preview window test passed"
