#!/usr/bin/env bash
# Gathers a corpus of real LaTeX documents with their .bib and included
# files from the TeX Live documentation packages (texlive-*-doc), for
# bench/latex_pandoc_compare.py and the LatexVsPandoc benchmark:
#   bench/latex_corpus.sh OUT [COUNT]
# Each document gets a folder OUT/NNN-name/ holding main.tex and the .tex
# and .bib files beside it (Debian ships them gzipped: they are unpacked).
# Documents beside a file named main.tex are skipped. Not run by CTest; the corpus is not committed.
set -euo pipefail
out=${1:?usage: latex_corpus.sh OUT [COUNT]}
count=${2:-300}
roots=(/usr/share/texlive/texmf-dist/doc /usr/share/doc/texlive-doc)
mkdir -p "$out"

n=0
declare -A perFolder
while IFS= read -r -d '' file; do
  ((n >= count)) && break
  dir=$(dirname "$file")
  base=$(basename "$file" .gz)
  # A few documents per folder keep the corpus varied.
  ((${perFolder[$dir]:-0} >= 2)) && continue
  text=$(zcat -f "$file" 2>/dev/null | tr -d '\0')
  [[ $text == *'\documentclass'* && $text == *'\begin{document}'* ]] || continue
  [[ "$base" != main.tex && ( -e "$dir/main.tex" || -e "$dir/main.tex.gz" ) ]] && continue
  perFolder[$dir]=$((${perFolder[$dir]:-0} + 1))
  stem=${base%.tex}
  name=$(printf '%03d-%s' "$n" "${stem//[^A-Za-z0-9_-]/_}")
  target="$out/$name"
  mkdir -p "$target"
  find "$dir" -maxdepth 2 -type f \( -name '*.tex' -o -name '*.bib' -o -name '*.tex.gz' -o -name '*.bib.gz' \) \
    -size -2000k -print0 |
    while IFS= read -r -d '' extra; do
      rel=${extra#"$dir"/}
      rel=${rel%.gz}
      mkdir -p "$target/$(dirname "$rel")"
      zcat -f "$extra" >"$target/$rel"
    done
  [[ "$base" != main.tex ]] && mv "$target/$base" "$target/main.tex"
  n=$((n + 1))
done < <(find "${roots[@]}" \( -name '*.tex' -o -name '*.tex.gz' \) -size -1000k -print0 2>/dev/null | sort -z)
echo "$n documents in $out"
