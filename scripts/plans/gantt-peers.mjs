// Writes the Gantt task table the Gantt peer test replays: every task's
// start and end as npm mermaid's Gantt database computes them, for each
// Gantt chart of a corpus folder (scripts/diagram-corpus plans FOLDER).
//   npm install mermaid jsdom   (in some folder; NODE_PATH to it)
//   TZ=UTC node scripts/plans/gantt-peers.mjs FOLDER tests/engine/diagram/plans
// Charts where a difference is expected carry a mark:
//   "12AM"   "12:xx AM" is hour 12 here (only PM is read); dayjs reads 0
//   "YY"     two-digit years above 68 are 20xx here; dayjs reads 19xx
//   "today"  a date format without a year, month or day: dayjs fills the
//            missing fields from today, here they are those of 1970-01-01
//   "inclusive" "inclusiveEndDates" standing alone: on for mermaid; here
//            only the value "true" turns it on
//   "nofmt"  no "dateFormat" and an end date: mermaid then reads no end
//            date (the task ends at its start); here the format is
//            "YYYY-MM-DD" throughout
//   "excl"   exclusions: mermaid moves an end that falls on an excluded day
//            on to the next working day; here it stays one day after the
//            last working day counted
import { createRequire } from "module";
import fs from "fs";
import path from "path";

const require = createRequire(path.join(process.env.NODE_PATH || process.cwd(), "x.js"));
const { JSDOM } = require("jsdom");

const dom = new JSDOM("<!doctype html><html><body></body></html>");
globalThis.window = dom.window;
globalThis.document = dom.window.document;
for (const k of ["Element", "HTMLElement", "Node", "DOMParser"]) if (!(k in globalThis)) globalThis[k] = dom.window[k];
const { default: mermaid } = await import(require.resolve("mermaid"));
mermaid.initialize({ startOnLoad: false });

// A C++ string literal: control characters, quotes and backslashes as
// three-digit octal escapes, which no following digit can extend.
const literal = (s) =>
  '"' + [...Buffer.from(s, "utf8")].map((b) =>
    b < 0x20 || b === 0x22 || b === 0x5c || b === 0x7f ? "\\" + b.toString(8).padStart(3, "0") : String.fromCharCode(b)
  ).join("") + '"';

const [folder, out] = process.argv.slice(2);
const rows = [];
for (const file of fs.readdirSync(folder).filter((f) => f.endsWith(".mmd")).sort()) {
  const text = fs.readFileSync(path.join(folder, file), "utf8");
  if (!/^\s*(%%.*\n\s*|---[\s\S]*?---\s*)*gantt/.test(text)) continue;
  let tasks;
  try {
    mermaid.mermaidAPI.getConfig();
    const diagram = await mermaid.mermaidAPI.getDiagramFromText(text);
    tasks = diagram.db.getTasks();
  } catch (e) {
    continue;  // mermaid refuses it: nothing to compare
  }
  const times = tasks.map((t) => `${t.startTime.getTime()} ${t.endTime.getTime()}`).join("|");
  const format = (text.match(/^\s*dateFormat\s+(.*)$/m) || [, "YYYY-MM-DD"])[1].trim();
  let mark = "";
  if (/\b12:\d\d\s*[aA][mM]\b/.test(text) && /[aA]/.test(format)) mark = "12AM";
  else if (/YY/.test(format) && !/YYYY/.test(format)) mark = "YY";
  else if (!/Y/.test(format) || !/M/.test(format) || !/D/.test(format)) mark = "today";
  else if (/^\s*inclusiveEndDates\s*$/m.test(text)) mark = "inclusive";
  else if (!/^\s*dateFormat\b/m.test(text) && /^[^:\n]*:.*,\s*\d{4}-\d\d?-\d\d?\s*$/m.test(text)) mark = "nofmt";
  else if (/^\s*excludes\b/m.test(text)) mark = "excl";
  rows.push(`{${literal(file)}, ${literal(text)}, ${literal(times)}, ${literal(mark)}},`);
}
fs.writeFileSync(path.join(out, "gantt_tasks.inc"),
  "// Made by scripts/plans/gantt-peers.mjs: file, chart, mermaid's \"start end\" ms per task joined by |, mark.\n" +
    rows.join("\n") + "\n");
console.log(`${rows.length} charts`);
