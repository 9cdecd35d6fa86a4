#!/usr/bin/env bash
# Opens the test window under a private X server, clicks, double-clicks,
# pages down, opens the context menu and reads the clipboard back in both
# formats; reads the accessibility tree when Python's AT-SPI binding is
# there. Exits 77 (skipped) without xvfb-run, xdotool, xclip or
# dbus-run-session.
set -euo pipefail
demo=$1

if [ "${2:-}" != "--inside" ]; then
  source "$(dirname "$0")/../support/xvfb.sh"
  under_xvfb 80 1024x768 xvfb-run xdotool xclip dbus-run-session -- "$demo"
fi

tmp=$3
[ -n "${LUMARD_TRACE:-}" ] && set -x
log=$tmp/log
# The demo's own close is only a safety net (the test quits it with "q"); it
# must outlast every wait below on a loaded machine, within the X server's.
"$demo" 75 >"$log" 2>"$tmp/err" &
pid=$!

fail() {
  echo "FAIL: $*"
  grep -q '^closed' "$log" && echo "(the demo had closed on its own timer)"
  echo "--- demo output"; cat "$log"; echo "--- demo errors"; cat "$tmp/err"
  kill "$pid" 2>/dev/null || true
  exit 1
}
# Waits until the demo printed a line matching $1.
expect() {
  for _ in $(seq 200); do
    grep -q -- "$1" "$log" && return 0
    sleep 0.05
  done
  fail "no '$1'"
}
# Waits until $2 lines match $1.
expect_count() {
  for _ in $(seq 200); do
    [ "$(grep -c -- "$1" "$log")" -ge "$2" ] && return 0
    sleep 0.05
  done
  fail "fewer than $2 '$1'"
}
clip() { timeout 5 xclip -selection clipboard -o -t "$1" 2>/dev/null || true; }
# Waits until the clipboard offers $2 as type $1.
expect_clip() {
  for _ in $(seq 50); do
    [ "$(clip "$1")" = "$2" ] && return 0
    sleep 0.1
  done
  fail "clipboard $1: '$(clip "$1")', expected '$2'"
}

expect '^drawn'
expect '^queue on main'
wid=$(xdotool search --name "Lumard window test" | head -1)
[ -n "$wid" ] || fail "no window"
xdotool windowfocus --sync "$wid" || true

# The copy button takes its click; the page under it hears nothing.
xdotool mousemove --window "$wid" 310 20 click 1
expect '^button'
grep -q '^down' "$log" && fail "the button's click reached the page"

# A click on band 1 copies "line 1" in both formats.
xdotool mousemove --window "$wid" 50 150 click 1
expect '^up 1'
grep -q '^down 1 band 1' "$log" || fail "single click"
expect_clip text/plain "line 1"
expect_clip text/markdown "**line 1**"
expect_clip UTF8_STRING "line 1"
grep -q '^drag' "$log" && fail "a click made a drag"

# Double click counts two.
xdotool mousemove --window "$wid" 50 250 click --repeat 2 --delay 60 1
expect '^down 2 band 2'

# Page Down scrolls a page less 48 points; the next click lands lower.
xdotool key Next
expect '^scroll 552'
xdotool mousemove --window "$wid" 50 150 click 1
expect '^down 1 band 7'
expect_clip text/plain "line 7"
expect_clip text/markdown "**line 7**"

# The wheel scrolls through the scrolled window's adjustment.
xdotool mousemove --window "$wid" 50 150 click 5
expect '^offset \(5[6-9][0-9]\|[6-9][0-9][0-9]\|[0-9][0-9][0-9][0-9]\)$'

# The context menu, with "Copy" enabled after a click.
xdotool mousemove --window "$wid" 60 300 click 3
expect '^menu 2 enabled 2'
xdotool key Escape

# A drag reports one drag and its release.
xdotool mousemove --window "$wid" 50 100 mousedown 1 mousemove --window "$wid" 60 200 mouseup 1
expect '^drag'

# Held below the window, a drag keeps scrolling on the main queue's timer.
before=$(grep -c '^offset' "$log")
xdotool mousemove --window "$wid" 50 500 mousedown 1 mousemove --window "$wid" 50 700
expect_count '^offset' $((before + 4))
xdotool mouseup 1

# Assistive technology sees the document and can press the button. Last:
# once the accessibility bus has pressed a button, GTK stops pairing the
# next clicks into a double click.
if /usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null; then
  /usr/bin/python3 "$(dirname "$0")/accessibility_check.py" || fail "accessibility"
  expect_count '^button' 2
fi

xdotool key q
wait "$pid" || fail "demo exited with $?"
grep -q '^quit' "$log" || fail "no quit"
grep -q -E 'CRITICAL|Gtk-WARNING' "$tmp/err" && fail "GTK complained"
echo "window test passed"
