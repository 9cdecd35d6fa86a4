// Runs highlight.js over the corpus files, prints its rate in MB/s of UTF-8
// per core, and, given our ranges (highlight-dump's JSON), how often
// highlight.js's comment, string, keyword and number classes agree with our
// roles, counted in UTF-16 units (JavaScript strings and our ranges share
// them); or, over a list of files, every string range of ours longer than
// 200 units that highlight.js mostly does not see as a string (a quote read
// wrongly turns code and strings inside out).
// Usage: node highlight_compare.js HLJS_DIR rate LANG FILE
//        node highlight_compare.js HLJS_DIR agree LANG FILE OURS.json
//        node highlight_compare.js HLJS_DIR long LANG FILE-LIST HIGHLIGHT-DUMP
'use strict';
const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');
const [, , hljsDir, mode, language, file, oursFile] = process.argv;
const hljs = require(path.join(hljsDir, 'node_modules', 'highlight.js'));

// Per UTF-16 unit, the innermost highlight.js class among the four.
const roles = { comment: 6, string: 5, keyword: 4, number: 7 };
function theirRoles(code) {
  const theirs = new Uint8Array(code.length);
  const html = hljs.highlight(code, { language, ignoreIllegals: true }).value;
  const entities = { '&amp;': '&', '&lt;': '<', '&gt;': '>', '&quot;': '"', '&#x27;': "'" };
  const stack = [];
  let at = 0;
  for (let i = 0; i < html.length;) {
    if (html.startsWith('<span class="', i)) {
      const end = html.indexOf('">', i);
      const classes = html.slice(i + 13, end).split(' ');
      const role = classes.map((c) => roles[c.replace(/^hljs-/, '')]).find((r) => r) || 0;
      stack.push(role || (stack.length ? stack[stack.length - 1] : 0));
      i = end + 2;
    } else if (html.startsWith('</span>', i)) {
      stack.pop();
      i += 7;
    } else {
      let length = 1;
      if (html[i] === '&') {
        const semi = html.indexOf(';', i);
        const entity = html.slice(i, semi + 1);
        if (entities[entity]) length = entity.length;
      }
      theirs[at++] = stack.length ? stack[stack.length - 1] : 0;
      i += length;
    }
  }
  return theirs;
}

if (mode === 'long') {
  const dump = oursFile;
  const files = fs.readFileSync(file, 'utf8').split('\n').filter((f) => f);
  let count = 0;
  for (const f of files) {
    const code = fs.readFileSync(f, 'utf8');
    const theirs = theirRoles(code);
    const ours = JSON.parse(execFileSync(dump, [language, f], { maxBuffer: 1 << 30 }).toString());
    for (const [start, length, role] of ours) {
      if (role !== 5 || length <= 200) continue;
      let strings = 0;
      for (let i = start; i < start + length; i++) if (theirs[i] === 5) strings++;
      if (2 * strings >= length) continue;
      const line = code.slice(0, start).split('\n').length;
      console.log(`  ${f}:${line}: ${length} units, ${JSON.stringify(code.slice(start, start + 40))}`);
      count++;
    }
  }
  console.log(`${language}: ${count} string ranges over 200 units in ${files.length} files that highlight.js mostly does not see as a string`);
  process.exit(0);
}

const code = fs.readFileSync(file, 'utf8');
const bytes = Buffer.byteLength(code, 'utf8');

if (mode === 'rate') {
  hljs.highlight(code.slice(0, 100000), { language, ignoreIllegals: true });  // warm up
  let runs = 0;
  const start = process.hrtime.bigint();
  let elapsed = 0;
  while (runs < 2 || elapsed < 2e9) {
    hljs.highlight(code, { language, ignoreIllegals: true });
    runs++;
    elapsed = Number(process.hrtime.bigint() - start);
  }
  console.log(((bytes * runs) / (elapsed / 1e9) / 1e6).toFixed(1));
  process.exit(0);
}

const theirs = theirRoles(code);

const ours = new Uint8Array(code.length);
for (const [start, length, role] of JSON.parse(fs.readFileSync(oursFile, 'utf8')))
  ours.fill(role, start, start + length);

const names = { 4: 'keyword', 5: 'string', 6: 'comment', 7: 'number' };
const parts = [];
let total = 0, same = 0;
for (const role of [6, 5, 4, 7]) {
  let n = 0, agree = 0;
  for (let i = 0; i < code.length; i++) {
    if (theirs[i] !== role) continue;
    n++;
    if (ours[i] === role) agree++;
  }
  total += n;
  same += agree;
  if (n) parts.push(`${names[role]} ${((100 * agree) / n).toFixed(1)}% of ${n}`);
}
console.log(`${language}: ${total ? ((100 * same) / total).toFixed(1) : '-'}% agree (${parts.join(', ')})`);
