// Acceptance of Git graphs, Cynefin frameworks and info diagrams: npm
// @mermaid-js/parser beside `lumard-diagram-dump`, over the .mmd files of
// the given folders and a few forms of our own. Prints each difference and
// a count; the differences are judged by hand.
//   npm install @mermaid-js/parser   (in some folder; NODE_PATH to it)
//   node scripts/plans/git-cynefin-acceptance.mjs build/tools/lumard-diagram-dump FOLDER...
import { execFileSync } from "child_process";
import fs from "fs";
import os from "os";
import path from "path";

// The package is an ES module with only an "import" export: found by hand.
const modules = (process.env.NODE_PATH || path.join(process.cwd(), "node_modules")).split(path.delimiter)[0];
const { parse } = await import(path.join(modules, "@mermaid-js/parser/dist/mermaid-parser.core.mjs"));

const [tool, ...folders] = process.argv.slice(2);
const forms = [
  "gitGraph\ncommit",
  "gitGraph\ncommit id: \"x\" tag: \"v1\" type: HIGHLIGHT",
  "gitGraph\ncommit id: \"x\", tag: \"v1\", type: HIGHLIGHT",
  "gitGraph\ncommit id: \"\"",
  "gitGraph\ncommit type: highlight",
  "gitGraph\ncommit msg: \"m\"",
  "gitGraph\nbranch \"a b\"",
  "gitGraph\nbranch b order: 2",
  "gitGraph\nbranch b order: two",
  "gitGraph\nbranch b\ncheckout b",
  "gitGraph\nbranch b\nswitch b",
  "gitGraph\nbranch dev\ncheckout main\nmerge dev id: m",
  "gitGraph\ncommit hide: y",
  "gitGraph\ncommit:",
  "gitGraph\nCommit",
  "gitGraph\ncherry-pick id: \"a\" parent: \"p\"",
  "gitGraph TB:\ncommit",
  "gitGraph BT\ncommit",
  "gitGraph LR:\ncommit",
  "gitGraph\nfrobnicate",
  "cynefin-beta\ncomplex\n  probe\n  sense\ncomplex",
  "cynefin-beta\ncomplex\nComplex",
  "cynefin-beta\nComplex",
  "cynefin-beta\nclear --> chaotic: crisis",
  "cynefin-beta\nclaer --> chaotic",
  "cynefin-beta\nclear --> chaos",
  "cynefin-beta\n--> clear",
  "cynefin-beta\ncomplex\n\"x\"",
  "cynefin-beta\ncomplex\n\"",
  "cynefin-beta\ncomplex\nplain words",
  "info",
  "info showInfo",
  "info\nshowInfo",
  "info\ntitle T",
  "info\nanything",
];

// The parser's type name and the text it reads: front matter and init
// directives are the renderer's, not the grammar's.
function grammar(text) {
  const body = text.replace(/^---\n[\s\S]*?\n---\n/, "").replace(/%%\{[\s\S]*?\}%%\n?/g, "");
  const head = body.trimStart();
  if (head.startsWith("gitGraph")) return ["gitGraph", body];
  if (head.startsWith("cynefin")) return ["cynefin", body];
  if (head.startsWith("info")) return ["info", body];
  return [null, body];
}

const cases = forms.map((text, i) => [`form ${i}`, text]);
for (const folder of folders)
  for (const name of fs.readdirSync(folder).sort())
    if (name.endsWith(".mmd")) cases.push([name, fs.readFileSync(path.join(folder, name), "utf8")]);

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "acceptance-"));
let compared = 0, differ = 0;
for (const [name, text] of cases) {
  const [type, body] = grammar(text);
  if (!type) continue;
  let theirs = "ok";
  try {
    await parse(type, body);
  } catch (e) {
    theirs = "refused: " + String(e.message).split("\n")[0].slice(0, 120);
  }
  const file = path.join(scratch, "d.mmd");
  fs.writeFileSync(file, text);
  const dump = execFileSync(tool, [file], { encoding: "utf8" });
  const error = dump.split("\n").find((l) => l.startsWith("error"));
  const ours = error ? "refused: " + error : "ok";
  compared++;
  if ((theirs === "ok") !== (ours === "ok")) {
    differ++;
    console.log(`${name}: ${JSON.stringify(text)}\n  parser: ${theirs}\n  lumard: ${ours}`);
  }
}
console.log(`${compared} diagrams compared, ${differ} accepted by one side only`);
