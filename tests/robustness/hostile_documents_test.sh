#!/usr/bin/env bash
# Previews each hostile document to its first screen and to a full snapshot,
# under a memory cap: each must finish with a page (an image written, exit
# status 0). The documents are a small fraction of the benchmark's sizes;
# the limit per run only stops a hang from holding CI.
#   hostile_documents_test.sh PROGRAM [SCALE]
set -euo pipefail
program=$1
scale=${2:-0.01}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$(dirname "$0")/hostile_documents.py" "$work" "$scale"

failed=0
for document in "$work"/*.md "$work"/*.tex; do
  name=$(basename "$document")
  for mode in --first-screen --full; do
    image="$work/$name$mode.png"
    args=(--snapshot "$image" --light)
    [ "$mode" = --first-screen ] && args+=(--first-screen)
    # Within 1 GiB of address space: a document that builds a huge
    # structure in memory fails here rather than on a user's machine.
    if ! (ulimit -v 1048576 && timeout 120 "$program" "${args[@]}" "$document") 2>"$work/err"; then
      echo "FAIL: $name $mode: no page"
      cat "$work/err"
      failed=1
    elif [ ! -s "$image" ]; then
      echo "FAIL: $name $mode: no image"
      failed=1
    else
      echo "ok: $name $mode"
    fi
  done
done

# A tall page drawn 30,000 points wide: its image, 32,767 pixels wide, is
# well over the cap whole, and is drawn and written a band at a time.
python3 -c 'print("# Wide\n\n" + "A paragraph across the whole page.\n\n" * 300)' >"$work/wide.md"
if ! (ulimit -v 1048576 && timeout 120 "$program" --snapshot "$work/wide.png" --width 30000 "$work/wide.md") \
  2>"$work/err"; then
  echo "FAIL: wide.md --width 30000: no page"
  cat "$work/err"
  failed=1
else
  echo "ok: wide.md --width 30000"
fi
exit $failed
