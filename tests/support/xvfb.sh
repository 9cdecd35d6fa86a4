# Sourced by the window tests. `under_xvfb SECONDS SCREEN TOOL... -- ARGS...`
# runs the calling script again with ARGS followed by "--inside TMP" inside a
# private X server and session bus, with GTK's caches and settings in a
# temporary folder, and ends the caller with its status. A missing tool ends
# it with 77 (skipped).
under_xvfb() {
  local seconds=$1 screen=$2
  shift 2
  while [ "$1" != "--" ]; do
    command -v "$1" >/dev/null || { echo "skipped: $1 missing"; exit 77; }
    shift
  done
  shift
  local tmp status=0
  tmp=$(mktemp -d)
  mkdir -m 700 "$tmp/runtime"
  # The renderer is the programs' own choice: Cairo, on a server without
  # hardware rendering.
  XDG_CACHE_HOME=$tmp/cache XDG_CONFIG_HOME=$tmp/config XDG_RUNTIME_DIR=$tmp/runtime GDK_BACKEND=x11 \
    timeout "$seconds" xvfb-run -a -s "-screen 0 ${screen}x24 -nolisten tcp" \
    dbus-run-session -- "$0" "$@" --inside "$tmp" || status=$?
  rm -rf "$tmp"
  exit "$status"
}
