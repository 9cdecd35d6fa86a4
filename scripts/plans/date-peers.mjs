// Writes the Gantt date peer tables the date test replays: dates read by
// npm dayjs (customParseFormat, utc) and dates written by npm
// d3-time-format's utcFormat, for generated texts and formats.
//   npm install dayjs d3-time-format   (in some folder; NODE_PATH to it)
//   node scripts/plans/date-peers.mjs tests/engine/diagram/plans
// Cases where a difference is expected carry a mark:
//   "YY"     dayjs reads a two-digit year above 68 as 19xx; here it is 20xx
//   "today"  dayjs fills missing fields from today; here from 1970-01-01
//   "cut"    a text cut short: dayjs refuses it; here the missing fields keep
//            their 1970 values when the cut falls between fields
//   "sep"    a slash where the format has "-": dayjs takes any separator;
//            here literals must match
//   "pad"    d3 pads %e and %_ with spaces; here %e is plain, %_ zero-fills
//   "trunc"  %s before 1970 truncates toward zero here; d3 floors
//   "flag"   "%q" (d3's quarter) is no conversion here, and "-" leaves %H padded
import { createRequire } from "module";
import fs from "fs";
import path from "path";

const require = createRequire(path.join(process.env.NODE_PATH || process.cwd(), "x.js"));
const dayjs = require("dayjs");
dayjs.extend(require("dayjs/plugin/customParseFormat"));
dayjs.extend(require("dayjs/plugin/utc"));
const { utcFormat } = require("d3-time-format");

let seed = 61;
const random = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
const pick = (list) => list[Math.floor(random() * list.length)];
const c = (s) => JSON.stringify(s);
const out = process.argv[2];

const formats = ["YYYY-MM-DD", "YYYY-MM-DD HH:mm", "YYYY-MM-DD HH:mm:ss", "DD/MM/YYYY", "YYYY.M.D", "YY-MM-DD",
  "YYYYMMDD", "YYYY-MM-DDTHH:mm:ss.SSS", "MM-DD", "HH:mm", "hh:mm A", "YYYY-MM-DD hh:mm a", "D.M.YYYY H:m"];
const lines = [];
for (let i = 0; i < 3000; i++) {
  const format = pick(formats);
  const ms = Math.floor((random() * 200 - 70) * 365.25 * 86400000);
  let text = dayjs.utc(ms).format(format);
  let mark = "";
  const r = random();
  if (r < 0.1) text = " " + text + " ";
  else if (r < 0.2) (text = text.slice(0, Math.floor(random() * text.length))), (mark = "cut");
  else if (r < 0.25 && format.includes("-")) (text = text.replace(/-/g, "/")), (mark = "sep");
  const d = dayjs.utc(text, format);
  const expected = d.isValid() ? String(d.valueOf()) : "none";
  if (mark) {
  } else if (!format.includes("Y") || !format.includes("M") || !format.includes("D")) mark = "today";
  else if (format.includes("YY") && !format.includes("YYYY")) mark = "YY";
  lines.push(`{${c(text)}, ${c(format)}, ${c(expected)}, ${c(mark)}},`);
}
fs.writeFileSync(path.join(out, "dayjs_cases.inc"),
  "// Made by scripts/plans/date-peers.mjs: text, format, dayjs's ms or none, mark.\n" + lines.join("\n") + "\n");

const specs = ["%Y-%m-%d", "%-m/%-d", "%d %e", "%I %p", "%b %a %j", "%H:%M:%S.%L", "%y", "%s", "%Q", "%h %_m",
  "%-H %0d", "%Y week of %b", "%%", "%Y %q"];
const rows = [];
for (let i = 0; i < 3000; i++) {
  const spec = pick(specs);
  const ms = Math.floor((random() * 400 - 170) * 365.25 * 86400000);
  const mark = spec.includes("%e") || spec.includes("%_") ? "pad" : /%q|%-H/.test(spec) ? "flag"
    : spec.includes("%s") && ms < 0 && ms % 1000 ? "trunc" : "";
  rows.push(`{${ms}, ${c(spec)}, ${c(utcFormat(spec)(new Date(ms)))}, ${c(mark)}},`);
}
fs.writeFileSync(path.join(out, "d3_cases.inc"),
  "// Made by scripts/plans/date-peers.mjs: ms since 1970, format, d3's text, mark.\n" + rows.join("\n") + "\n");
