// Which grammars the reference railroad parsers (npm @mermaid-js/parser,
// one Langium grammar per dialect) accept, beside lumard-diagram-dump:
// the example grammars, variants of each (no final `;`, `::=` for `=`, a
// comment line, CRLF line ends, a broken quote) and the statement forms
// of tests/fixtures/mermaid/railroad. Prints one line per input where the
// two differ, then the counts. A one-off comparison, not a test:
//   NODE_PATH=DIR/node_modules node scripts/railroad/acceptance.mjs
// (DIR holds `npm install @mermaid-js/parser`; build lumard-diagram-dump first).
import { execFileSync } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const modules = process.env.NODE_PATH || join(root, "node_modules");
const { parse } = await import(join(modules, "@mermaid-js/parser/dist/mermaid-parser.core.mjs"));
const dump = join(root, process.env.LUMARD_BUILD_DIR || "build", "tools", "lumard-diagram-dump");

const dialects = [
  { header: "railroad-beta", type: "railroad", comment: "%% a comment" },
  { header: "railroad-ebnf-beta", type: "railroadEbnf", comment: "(* a comment *)" },
  { header: "railroad-abnf-beta", type: "railroadAbnf", comment: "; a comment" },
  { header: "railroad-peg-beta", type: "railroadPeg", comment: "# a comment" },
];
const dialectOf = (text) => {
  const header = text.trimStart().split(/\s/)[0].toLowerCase();
  return dialects.find((d) => d.header === header);
};

async function reference(type, text) {
  try {
    await parse(type, text);
    return "ok";
  } catch (e) {
    return String(e.message).split("\n")[0].replace(/^Parsing failed:\s*/, "");
  }
}

const scratch = mkdtempSync(join(tmpdir(), "railroad-acceptance-"));
function lumard(text) {
  const file = join(scratch, "g.mmd");
  writeFileSync(file, text);
  const out = execFileSync(dump, [file], { encoding: "utf8" });
  const error = out.split("\n").find((l) => l.startsWith("error "));
  return error ? error.slice(6) : "ok";
}

function variants(name, text) {
  const lines = text.split("\n");
  const d = dialectOf(text);
  return [
    [name, text],
    [`${name} without final ;`, text.replace(/\s*;\s*$/gm, "")],
    [`${name} with ::=`, lines.map((l, i) => (i ? l.replace(/^(\s*[\w<>.-]+\s*)(=|<-)/, "$1::=") : l)).join("\n")],
    [`${name} with a comment line`, [lines[0], `    ${d.comment}`, ...lines.slice(1)].join("\n")],
    [`${name} with CRLF`, text.replace(/\n/g, "\r\n")],
    [`${name} with a broken quote`, text.replace(/"([^"\n]*)"/, '"$1')],
  ];
}

const inputs = [];
for (const folder of ["tests/fixtures/mermaid/examples", "tests/fixtures/mermaid/railroad"])
  for (const file of readdirSync(join(root, folder)).filter((f) => f.startsWith("railroad") || folder.endsWith("railroad")).sort()) {
    const text = readFileSync(join(root, folder, file), "utf8");
    if (!dialectOf(text)) continue;
    inputs.push(...(folder.endsWith("examples") ? variants(file, text) : [[file, text]]));
  }

let same = 0;
for (const [name, text] of inputs) {
  const ours = lumard(text);
  const theirs = await reference(dialectOf(text).type, text);
  if ((ours === "ok") === (theirs === "ok")) {
    ++same;
    continue;
  }
  console.log(`${name}\n  lumard:    ${ours}\n  reference: ${theirs}`);
}
console.log(`${inputs.length} grammars, ${same} accepted or refused alike, ${inputs.length - same} differ`);
