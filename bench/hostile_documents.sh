#!/usr/bin/env bash
# Time and peak memory of previewing each hostile document at full size,
# to its first screen, to a full snapshot and to a thumbnail (one run each;
# the machine's load shows in the wall time, so CPU time is printed too).
#   bench/hostile_documents.sh [SCALE]
set -euo pipefail
cd "$(dirname "$0")/.."
scale=${1:-1}
build=${LUMARD_BUILD_DIR:-build}
program="$build/host/lumard-preview"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 tests/robustness/hostile_documents.py "$work" "$scale"
printf "%-16s %-14s %9s %9s %9s %s\n" document mode bytes wall_s cpu_s peak_MB
for document in "$work"/*.md "$work"/*.tex; do
  name=$(basename "$document")
  for mode in first-screen full thumbnail; do
    args=(--snapshot "$work/out.png" --light)
    [ "$mode" = first-screen ] && args+=(--first-screen)
    out=()
    if [ "$mode" = thumbnail ]; then args=(--thumbnail 256) out=("$work/out.png"); fi
    /usr/bin/time -f "%e %U %S %M %x" -o "$work/time" timeout 300 "$program" "${args[@]}" "$document" "${out[@]}" \
      2>/dev/null || true
    tail -1 "$work/time" | awk -v name="$name" -v mode="$mode" -v bytes="$(stat -c %s "$document")" \
      '{ printf "%-16s %-14s %9d %9s %9.2f %9.0f%s\n", name, mode, bytes, $1, $2 + $3, $4 / 1024, $5 == 0 ? "" : "  (failed)" }'
  done
done
# A page as tall as a snapshot goes (16,383 points) drawn 30,000 points
# wide, under a 2 GiB address-space cap: a 32,767-pixel-wide image.
python3 -c 'print("# Wide\n\n" + "A paragraph across the whole page.\n\n" * 600)' >"$work/wide.md"
( ulimit -v 2097152 && /usr/bin/time -f "%e %U %S %M %x" -o "$work/time" timeout 300 "$program" \
  --snapshot "$work/out.png" --width 30000 "$work/wide.md" 2>/dev/null ) || true
tail -1 "$work/time" | awk -v bytes="$(stat -c %s "$work/wide.md")" \
  '{ printf "%-16s %-14s %9d %9s %9.2f %9.0f%s\n", "wide.md", "width-30000", bytes, $1, $2 + $3, $4 / 1024, $5 == 0 ? "" : "  (failed)" }'
