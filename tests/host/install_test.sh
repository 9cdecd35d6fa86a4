#!/usr/bin/env bash
# The install: `cmake --install` into a prefix, the prefix moved, and the
# moved program previews the sample from another folder with the pixels of
# the build tree's program. Then the desktop files: the entry validates and
# the MIME file makes a .mmd a Mermaid file (each skipped without its tool).
set -uo pipefail
build=$1
fixtures=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

cmake --install "$build" --prefix "$tmp/first" >/dev/null || { echo "FAIL: install"; exit 1; }
mv "$tmp/first" "$tmp/moved"
prefix=$tmp/moved
[ -x "$prefix/bin/lumard-preview" ] || fail "no bin/lumard-preview"
[ -f "$prefix/share/lumard/Fonts/Geist/OFL.txt" ] || fail "no fonts with their licence"
[ -f "$prefix/share/lumard/Icons/FontAwesome/LICENSE.txt" ] || fail "no icons with their licence"
for developer in lumard-diagram-dump latex2md bench-engine; do
  [ -e "$prefix/bin/$developer" ] && fail "developer program $developer installed"
done

mkdir "$tmp/elsewhere"
(cd "$tmp/elsewhere" && "$prefix/bin/lumard-preview" --snapshot installed.png "$fixtures/sample.md") ||
  fail "the moved program did not preview"
"$build/host/lumard-preview" --snapshot "$tmp/built.png" "$fixtures/sample.md" || fail "the build's program did not preview"
if [ -f "$tmp/elsewhere/installed.png" ]; then
  differing=$(compare -metric AE "$tmp/elsewhere/installed.png" "$tmp/built.png" null: 2>&1)
  [ "$differing" = "0" ] || fail "the moved program's page differs in $differing pixels"
fi

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/org.lumard.preview.desktop" || fail "desktop entry"
else
  echo "skipped: desktop-file-validate is missing"
fi
if command -v xdg-mime >/dev/null && command -v update-mime-database >/dev/null; then
  export XDG_DATA_HOME=$tmp/data XDG_DATA_DIRS=$tmp/data:/usr/share
  mkdir -p "$XDG_DATA_HOME/mime/packages"
  cp "$prefix/share/mime/packages/org.lumard.preview.xml" "$XDG_DATA_HOME/mime/packages/"
  update-mime-database "$XDG_DATA_HOME/mime"
  printf 'graph LR\n  a --> b\n' >"$tmp/diagram.mmd"
  type=$(xdg-mime query filetype "$tmp/diagram.mmd" 2>/dev/null)
  [ "$type" = "text/vnd.mermaid" ] || fail "a .mmd is '$type', not text/vnd.mermaid"
else
  echo "skipped: xdg-mime or update-mime-database is missing"
fi
[ "$status" -eq 0 ] && echo "install test passed"
exit "$status"
