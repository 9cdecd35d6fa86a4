// KaTeX's renderToString over the formulas of a file (one a line, "$$ "
// starting a display formula), several rounds; prints the median rate in
// formulas per second. usage: node math_katex_compare.js KATEX_DIR FILE [ROUNDS]
const path = require('path');
const fs = require('fs');
const katex = require(path.join(process.argv[2], 'node_modules', 'katex'));
const lines = fs.readFileSync(process.argv[3], 'utf8').split('\n').filter((l) => l.length > 0);
const formulas = lines.map((l) => (l.startsWith('$$ ') ? [l.slice(3), true] : [l, false]));
const rounds = Number(process.argv[4] || 7);
const rates = [];
for (let r = 0; r < rounds + 1; ++r) {
  const start = process.hrtime.bigint();
  for (const [tex, displayMode] of formulas) katex.renderToString(tex, { throwOnError: false, displayMode });
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  if (r > 0) rates.push(formulas.length / seconds);  // the first round warms the JIT
}
rates.sort((a, b) => a - b);
console.log(rates[Math.floor(rates.length / 2)].toFixed(0));
