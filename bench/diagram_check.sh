#!/usr/bin/env bash
# The layout invariants over many generated diagrams of every kind: what the
# test checks on one seed and a few hundred diagrams per kind, here on
# thousands per kind and several seeds, with the slowest layout per element.
# Each kind runs as its own process, several at once.
#   bench/diagram_check.sh [COUNT] [SEEDS] [OUT_DIR]   (defaults 2000, "1 2 3")
set -euo pipefail
cd "$(dirname "$0")/.."
build=${LUMARD_BUILD_DIR:-build}
program="$build/tools/lumard-diagram-check"
count=${1:-2000}
seeds=${2:-"1 2 3"}
out=${3:-$(mktemp -d)}
jobs=${LUMARD_JOBS:-$(nproc)}
mkdir -p "$out"
kinds=$("$program" --count 0 | awk 'NF > 1 && $2 == "0" {print $1}')
for seed in $seeds; do
  for kind in $kinds; do
    echo "$seed $kind"
  done
done | xargs -P "$jobs" -n 2 sh -c \
  '"$0" --kind "$2" --seed "$1" --count '"$count"' --out "'"$out"'/seed-$1" > "'"$out"'/$2-$1.txt" || true' "$program"
cat "$out"/*-*.txt | grep -v -e '^[0-9]* violations in' -e '^  '
awk '/ violations in / {v += $1; d += $4} END {print v " violations in " d " diagrams"}' "$out"/*-*.txt
echo "failing sources under $out"
