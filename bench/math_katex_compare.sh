#!/usr/bin/env bash
# Compares formula speed with KaTeX (npm, under Node) on the same real
# formulas: gathers the math of the TeX sources and documentation on this
# system (inline $...$, \[...\] and equation-like environments; their
# licences vary, so they are gathered here and never kept), then runs our
# parse + typeset + draw benchmark and KaTeX's renderToString on them and
# prints both median rates and their ratio. KaTeX is installed into a
# scratch folder ($KATEX_DIR, default /tmp/lumard-katex); nothing here is
# needed by the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${LUMARD_BUILD_DIR:-build}
katex=${KATEX_DIR:-/tmp/lumard-katex}
corpus=${LUMARD_MATH_CORPUS:-/tmp/lumard-math-corpus}
limit=${FORMULA_LIMIT:-5000}

if [ ! -d "$katex/node_modules/katex" ]; then
  mkdir -p "$katex"
  (cd "$katex" && npm install --silent --no-audit --no-fund katex >/dev/null)
fi
cmake --build "$build" --target bench-engine --parallel "${LUMARD_JOBS:-3}" >/dev/null

mkdir -p "$corpus"
python3 - "$corpus/formulas.txt" "$limit" /usr/share/texmf /usr/share/texlive /usr/share/doc <<'PY'
import os, re, sys
out, limit, roots = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
inline = re.compile(r"(?<![$\\])\$([^$\n]{1,300})\$(?!\$)")
display = re.compile(r"\\\[(.{1,600}?)\\\]|\$\$(.{1,600}?)\$\$|\\begin\{(equation|align|gather|multline)(\*?)\}(.{1,800}?)\\end\{\3\4\}", re.S)
macro_code = re.compile(r"[@#]|\\(def|let|csname|expandafter|catcode|makeatletter|relax|else|fi|if\w*)\b")
seen, formulas = set(), []
def keep(text, is_display):
    text = " ".join(text.split())
    if not text or macro_code.search(text) or not re.search(r"[\\^_=]", text) or text in seen:
        return
    seen.add(text)
    formulas.append(("$$ " if is_display else "") + text)
for root in roots:
    for folder, _, files in sorted(os.walk(root)):
        for name in sorted(files):
            if not name.endswith(".tex"):
                continue
            try:
                source = open(os.path.join(folder, name), encoding="utf-8", errors="replace").read()
            except OSError:
                continue
            source = re.sub(r"(?<!\\)%.*", "", source)
            for m in display.finditer(source):
                body = m.group(1) or m.group(2) or m.group(5)
                env = m.group(3)
                keep(("\\begin{aligned}" + body + "\\end{aligned}") if env in ("align", "multline") else
                     ("\\begin{gathered}" + body + "\\end{gathered}") if env == "gather" else body, True)
            for m in inline.finditer(display.sub(" ", source)):
                keep(m.group(1), False)
with open(out, "w", encoding="utf-8") as f:
    f.write("\n".join(formulas[:limit]) + "\n")
print("%d formulas gathered" % min(len(formulas), limit))
PY

json=$(LUMARD_MATH_FORMULAS=$corpus/formulas.txt "$build/bench/bench-engine" \
  --benchmark_filter=BM_MathFormulasParseTypesetDraw --benchmark_repetitions=7 \
  --benchmark_report_aggregates_only=true --benchmark_format=json 2>/dev/null)
ours=$(node -e 'const b=JSON.parse(process.argv[1]).benchmarks.find((r)=>r.aggregate_name==="median");console.log(b.items_per_second.toFixed(0))' "$json")
theirs=$(node bench/math_katex_compare.js "$katex" "$corpus/formulas.txt" 7)
ratio=$(node -e "console.log(($ours/$theirs).toFixed(1))")
echo "Formulas per second (median of 7 rounds, one thread each):"
printf '  lumard (parse + typeset + draw) %8s   KaTeX renderToString %8s   ratio %sx\n' "$ours" "$theirs" "$ratio"
