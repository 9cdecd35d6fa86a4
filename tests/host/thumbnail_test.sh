#!/usr/bin/env bash
# lumard-preview --thumbnail SIZE IN OUT, as a file manager calls it: a PNG
# whose longer side is at most SIZE and that is not blank, for a document, a
# diagram file and a LaTeX file; refused files fail with one "Preview
# failed: …" line and leave no OUT behind.
set -uo pipefail
program=$1
fixtures=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
status=0
fail() { echo "FAIL: $*"; status=1; }

for input in "$fixtures/sample.md" "$fixtures/mermaid/flowchart.mmd" "$fixtures/latex/article.tex"; do
  rm -f out.png
  if ! "$program" --thumbnail 256 "$input" out.png 2>err; then
    fail "$input: status $?: $(cat err)"
    continue
  fi
  read -r w h spread < <(identify -format '%w %h %[fx:standard_deviation]\n' out.png)
  { [ "$w" -le 256 ] && [ "$h" -le 256 ] && { [ "$w" -eq 256 ] || [ "$h" -eq 256 ]; }; } ||
    fail "$input: ${w}x${h} is not at most 256 with one side 256"
  awk -v s="$spread" 'BEGIN { exit !(s > 0.01) }' || fail "$input: blank (deviation $spread)"
  ls ./*.tmp-* >/dev/null 2>&1 && fail "$input: a temporary file was left"
done

# A thumbnail reads only its file: a LaTeX file beside what it includes
# draws as it does alone, the include shown as missing.
mkdir -p with alone
printf '\\section{Main}\n\\input{chapter}\n' | tee with/main.tex >alone/main.tex
printf '\\section{Chapter}\nIncluded text that would show.\n' >with/chapter.tex
"$program" --thumbnail 256 with/main.tex with.png 2>/dev/null && "$program" --thumbnail 256 alone/main.tex alone.png ||
  fail "LaTeX thumbnails failed"
cmp -s with.png alone.png || fail "a thumbnail read the file a LaTeX document includes"

refused() {  # refused WANTED_STDERR INPUT
  rm -f out.png
  env -u LUMARD_LOG "$program" --thumbnail 256 "$2" out.png 2>err >/dev/null
  local code=$?
  [ "$code" -ne 0 ] || fail "$2: status 0"
  [ "$(cat err)" = "$1" ] || fail "$2: said '$(cat err)', not '$1'"
  [ -e out.png ] && fail "$2: an image was left"
  ls ./*.tmp-* >/dev/null 2>&1 && fail "$2: a temporary file was left"
}
head -c $((8 * 1024 * 1024 + 1)) /dev/zero | tr '\0' 'a' >big.md
refused 'Preview failed: File too large to preview' big.md
mkfifo pipe.md
refused 'Preview failed: Cannot read "pipe.md": it is not a regular file' pipe.md
printf '\xff\xfe\n' >bad.md
refused 'Preview failed: The file is not UTF-8 text' bad.md
# The thumbnailer's form is fixed: three arguments, a sane size.
for args in "--thumbnail 256 a.md" "--thumbnail 0 a.md out.png" "--thumbnail 99999 a.md out.png" \
  "--thumbnail x a.md out.png"; do
  # shellcheck disable=SC2086
  "$program" $args 2>/dev/null && fail "$args was accepted"
done
[ "$status" -eq 0 ] && echo "thumbnail test passed"
exit "$status"
