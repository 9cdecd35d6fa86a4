#!/usr/bin/env bash
# Looks for colours turned inside out on real files: runs every /usr/bin
# script that starts with "#!/bin/sh" or "#!/bin/bash", and the .js files of
# the npm packages the benchmarks install (highlight.js, KaTeX, dagre),
# through the highlighter and lists each string range over 200 UTF-16 units
# that highlight.js mostly does not see as a string, with a count per
# language. The packages go into a scratch folder ($HLJS_DIR, default
# /tmp/lumard-hljs); nothing here is needed by the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${LUMARD_BUILD_DIR:-build}
hljs=${HLJS_DIR:-/tmp/lumard-hljs}

if [ ! -d "$hljs/node_modules/highlight.js" ] || [ ! -d "$hljs/node_modules/katex" ] ||
   [ ! -d "$hljs/node_modules/dagre" ]; then
  mkdir -p "$hljs"
  (cd "$hljs" && npm install --silent --no-audit --no-fund highlight.js katex dagre@0.8.5 >/dev/null)
fi
cmake --build "$build" --target highlight-dump --parallel "${LUMARD_JOBS:-3}" >/dev/null

lists=$(mktemp -d)
trap 'rm -rf "$lists"' EXIT
for f in /usr/bin/*; do
  [ -f "$f" ] && head -n 1 "$f" 2>/dev/null | grep -qE '^#!/bin/(sh|bash)([[:space:]]|$)' && echo "$f"
done >"$lists/sh" || true
find "$hljs/node_modules" -type f -name '*.js' | LC_ALL=C sort >"$lists/js"

node bench/highlight_compare.js "$hljs" long bash "$lists/sh" "$build/bench/highlight-dump"
node bench/highlight_compare.js "$hljs" long javascript "$lists/js" "$build/bench/highlight-dump"
