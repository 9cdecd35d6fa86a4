#!/usr/bin/env bash
# Compares the highlighter with highlight.js (npm, under Node) on the same
# real files: builds a corpus of several MiB of C, JavaScript and Python from
# the system's headers, Node modules and Python library, runs our benchmark
# and highlight.js on it, prints both rates and their ratio, then how often
# highlight.js's comment, string, keyword and number classes agree with our
# roles, also on shell, JSON, YAML, CSS and XML files. highlight.js is
# installed into a scratch folder ($HLJS_DIR, default /tmp/lumard-hljs);
# nothing here is needed by the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${LUMARD_BUILD_DIR:-build}
hljs=${HLJS_DIR:-/tmp/lumard-hljs}
corpus=${LUMARD_HIGHLIGHT_CORPUS:-/tmp/lumard-highlight-corpus}
mib=${CORPUS_MIB:-4}

if [ ! -d "$hljs/node_modules/highlight.js" ]; then
  mkdir -p "$hljs"
  (cd "$hljs" && npm install --silent --no-audit --no-fund highlight.js >/dev/null)
fi
cmake --build "$build" --target bench-engine highlight-dump --parallel "${LUMARD_JOBS:-3}" >/dev/null

# Files of an extension under the roots, in path order, cut at the size.
gather() {
  local out=$1 size=$2 ext=$3; shift 3
  find "$@" -type f -name "*.$ext" 2>/dev/null | LC_ALL=C sort | while read -r f; do cat "$f"; echo; done |
    head -c "$size" >"$out" || true
}
mkdir -p "$corpus"
gather "$corpus/corpus.c" $((mib << 20)) h /usr/include
gather "$corpus/corpus.js" $((mib << 20)) js /usr/lib/node_modules /usr/share/javascript
gather "$corpus/corpus.py" $((mib << 20)) py /usr/lib/python3.11 /usr/lib/python3
gather "$corpus/corpus.sh" $((256 << 10)) sh /usr/share /usr/lib
gather "$corpus/corpus.json" $((256 << 10)) json /usr/lib/node_modules /usr/share
gather "$corpus/corpus.yaml" $((256 << 10)) yml /usr/lib /usr/share
gather "$corpus/corpus.css" $((256 << 10)) css /usr/share /usr/lib/node_modules
gather "$corpus/corpus.xml" $((256 << 10)) xml /usr/share

echo "Rates, MB/s of UTF-8 per core (one thread each):"
json=$(LUMARD_HIGHLIGHT_CORPUS=$corpus "$build/bench/bench-engine" --benchmark_filter=BM_Highlight \
  --benchmark_format=json --benchmark_min_time=1 2>/dev/null)
i=0
for lang in c javascript python; do
  ext=$([ $lang = c ] && echo c || ([ $lang = javascript ] && echo js) || echo py)
  ours=$(node -e 'const r=JSON.parse(process.argv[1]).benchmarks[process.argv[2]];console.log((r.bytes_per_second/1e6).toFixed(1))' "$json" $i)
  theirs=$(node bench/highlight_compare.js "$hljs" rate $lang "$corpus/corpus.$ext")
  ratio=$(node -e "console.log(($ours/$theirs).toFixed(1))")
  printf '  %-10s lumard %8s   highlight.js %8s   ratio %sx\n' $lang "$ours" "$theirs" "$ratio"
  i=$((i + 1))
done

echo "Agreement with highlight.js's classes (share of its units given the same role):"
for pair in c:c javascript:js python:py bash:sh json:json yaml:yaml css:css xml:xml; do
  lang=${pair%%:*} ext=${pair##*:}
  [ -s "$corpus/corpus.$ext" ] || { echo "  $lang: no files"; continue; }
  "$build/bench/highlight-dump" $lang "$corpus/corpus.$ext" >"$corpus/ours.$ext.json"
  printf '  '
  node bench/highlight_compare.js "$hljs" agree $lang "$corpus/corpus.$ext" "$corpus/ours.$ext.json"
done
