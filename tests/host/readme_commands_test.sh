#!/usr/bin/env bash
# The commands README.md shows for users, run as written: every line of the
# "Use" section's code blocks that runs a program without a window
# (snapshots, thumbnails, latex2md), from a folder where build/host/ holds
# the programs under test and tests/ is the source tree's. Each must succeed
# and make what the README says; then docs/make-pictures writes the README's
# pictures into a temporary folder, leaving docs/ alone.
#   readme_commands_test.sh SOURCE_DIR LUMARD_PREVIEW LATEX2MD
set -uo pipefail
source_dir=$1
preview=$2
latex2md=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
status=0
fail() { echo "FAIL: $*"; status=1; }

mkdir -p build/host
ln -s "$preview" build/host/lumard-preview
ln -s "$latex2md" build/host/latex2md
ln -s "$source_dir/tests" tests

# The lines of the "Use" section's code blocks that name a program.
mapfile -t commands < <(awk '
  /^## / { use = ($0 == "## Use") }
  use && /^```/ { code = !code; next }
  use && code && /^build\/host\// { print }' "$source_dir/README.md")

# What an image is: "WIDTH HEIGHT MEAN" (mean brightness 0 to 1).
measure() { identify -format '%w %h %[fx:mean]\n' "$1" 2>/dev/null; }

# The README must keep showing each of these, so that none goes untested.
seen=""
check_snapshot() {  # check_snapshot WORDS...
  local out="" width=800 first=false appearance=light i
  local words=("$@")
  for ((i = 0; i < ${#words[@]}; ++i)); do
    case ${words[i]} in
      --snapshot) out=${words[i + 1]} ;;
      --width) width=${words[i + 1]}; seen+=" width" ;;
      --first-screen) first=true; seen+=" first-screen" ;;
      --dark) appearance=dark; seen+=" dark" ;;
      --light) seen+=" light" ;;
    esac
  done
  read -r w h mean < <(measure "$out") || { fail "$*: no image $out"; return; }
  [ "$w" -eq $((width * 2)) ] || fail "$*: $w pixels wide, not $((width * 2))"
  if $first; then
    [ "$h" -le 2000 ] || fail "$*: first screen $h pixels tall"
  fi
  if [ "$appearance" = dark ]; then
    awk -v m="$mean" 'BEGIN { exit !(m < 0.3) }' || fail "$*: not dark (mean $mean)"
  else
    awk -v m="$mean" 'BEGIN { exit !(m > 0.7) }' || fail "$*: not light (mean $mean)"
  fi
}

check_thumbnail() {  # check_thumbnail WORDS...
  local size=$3 out=$5
  seen+=" thumbnail"
  read -r w h _ < <(measure "$out") || { fail "$*: no image $out"; return; }
  { [ "$w" -eq "$size" ] || [ "$h" -eq "$size" ]; } && [ "$w" -le "$size" ] && [ "$h" -le "$size" ] ||
    fail "$*: ${w}x${h}, not at most $size with one side $size"
}

for command in "${commands[@]}"; do
  read -ra words <<<"$command"
  case "$command" in
    *" --snapshot "* | *" --thumbnail "* | build/host/latex2md*) ;;
    *) continue ;;  # the window
  esac
  bash -c "$command" >stdout 2>stderr
  code=$?
  if [ "$code" -ne 0 ]; then
    fail "$command: status $code: $(cat stderr)"
    continue
  fi
  [ -s stderr ] && fail "$command: said $(cat stderr)"
  case "$command" in
    *" --snapshot "*) check_snapshot "${words[@]}" ;;
    *" --thumbnail "*) check_thumbnail "${words[@]}" ;;
    build/host/latex2md*)
      seen+=" latex2md"
      grep -q '^# ' stdout || fail "$command: no Markdown heading in its output" ;;
  esac
done
for wanted in width first-screen dark light thumbnail latex2md; do
  [[ " $seen " == *" $wanted "* ]] || fail "README.md's Use section shows no command with $wanted"
done

# The pictures' script, into a temporary folder.
for picture in sample-light sample-dark; do
  grep -q "(docs/$picture.png)" "$source_dir/README.md" || fail "README.md does not show docs/$picture.png"
  [ -f "$source_dir/docs/$picture.png" ] || fail "docs/$picture.png is missing"
done
before=$(stat -c '%Y' "$source_dir"/docs/*.png 2>/dev/null)
LUMARD_PREVIEW="$preview" "$source_dir/docs/make-pictures" pictures >/dev/null 2>stderr
code=$?
if [ "$code" -eq 0 ]; then
  read -r _ _ light < <(measure pictures/sample-light.png) || fail "make-pictures wrote no light picture"
  read -r _ _ dark < <(measure pictures/sample-dark.png) || fail "make-pictures wrote no dark picture"
  awk -v l="${light:-0}" -v d="${dark:-1}" 'BEGIN { exit !(l > 0.7 && d < 0.3) }' ||
    fail "make-pictures: light mean ${light:-?}, dark mean ${dark:-?}"
else
  fail "docs/make-pictures: status $code: $(cat stderr)"
fi
[ "$(stat -c '%Y' "$source_dir"/docs/*.png 2>/dev/null)" = "$before" ] || fail "make-pictures touched docs/"
exit $status
