// Compares each mind map's node tree (text, shape, children) as
// `lumard-diagram-dump` reads it with the one npm `mermaid` builds, run in
// jsdom. A one-off check, not a test.
//
//   node scripts/mindmap-trees.mjs NODE_MODULES FILE.mmd...
//
// NODE_MODULES holds `mermaid` and `jsdom` (npm install mermaid jsdom).
// Prints one line per difference and a count; the differences are for a
// person to judge.
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";

const [modules, ...files] = process.argv.slice(2);
const require = createRequire(path.join(path.resolve(modules), "x.js"));
const { JSDOM } = require("jsdom");
const dom = new JSDOM("<!DOCTYPE html><body></body>", { pretendToBeVisual: true });
for (const key of ["window", "document", "navigator", "Element", "HTMLElement", "SVGElement", "DOMParser"])
  if (!(key in globalThis)) globalThis[key] = key === "window" ? dom.window : dom.window[key];
const mermaid = (await import(require.resolve("mermaid"))).default;
mermaid.initialize({ startOnLoad: false });

const here = path.dirname(new URL(import.meta.url).pathname);
const tool = path.join(here, "..", process.env.LUMARD_BUILD_DIR || "build", "tools", "lumard-diagram-dump");
// Their node types by ours: 0 default, 1 square, 2 rounded, 3 circle, 4 bang, 5 cloud, 6 hexagon.
const SHAPE = { 0: 0, 1: 2, 2: 1, 3: 3, 4: 5, 5: 4, 6: 6 };
const words = (s) => String(s ?? "").split(/\s+/).filter(Boolean).join(" ");

function unquote(s) {
  return JSON.parse(s.replace(/\\x([0-9a-f]{2})/g, (_, h) => "\\u00" + h));
}

// Our tree: {text, shape, children} from the dump's outline nodes.
function ours(file) {
  const nodes = [];
  let root = null;
  for (const line of execFileSync(tool, [file], { encoding: "utf8" }).split("\n").slice(1)) {
    const f = line.split(" ");
    if (f[1] !== "0") continue;
    const strings = line.match(/"(?:[^"\\]|\\.)*"/g).map(unquote);
    const node = { text: words(strings[1]), shape: Number(f[2]), children: [] };
    nodes[Number(f[0])] = node;
    if (f[5] === "-") root ??= node;
    else nodes[parseInt(f[5], 10)]?.children.push(node);
  }
  return root;
}

function theirs(tree) {
  return tree && { text: words(tree.descr), shape: SHAPE[tree.type] ?? tree.type, children: (tree.children || []).map(theirs) };
}

function compare(a, b, where, out) {
  if (!a || !b) return void (a !== b && out.push(`${where}: ${a ? "only ours" : "only theirs"}`));
  if (a.text !== b.text) out.push(`${where}: text ${JSON.stringify(a.text)} / ${JSON.stringify(b.text)}`);
  if (a.shape !== b.shape) out.push(`${where} ${JSON.stringify(a.text)}: shape ${a.shape} / ${b.shape}`);
  if (a.children.length !== b.children.length)
    out.push(`${where} ${JSON.stringify(a.text)}: ${a.children.length} / ${b.children.length} children`);
  for (let i = 0; i < Math.min(a.children.length, b.children.length); ++i)
    compare(a.children[i], b.children[i], `${where}.${i}`, out);
}

let differing = 0;
for (const file of files) {
  const text = readFileSync(file, "utf8");
  if (!/^\s*(---[\s\S]*?---\s*)?mindmap/m.test(text)) continue;
  const out = [];
  try {
    const diagram = await mermaid.mermaidAPI.getDiagramFromText(text);
    compare(ours(file), theirs(diagram.db.getMindmap()), "root", out);
  } catch (e) {
    out.push(`mermaid: ${String(e.message || e).split("\n")[0]}`);
  }
  if (out.length) ++differing;
  for (const line of out) console.log(`${path.basename(file)}: ${line}`);
}
console.log(`${files.length} files, ${differing} mind maps differ`);
