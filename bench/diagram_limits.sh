#!/usr/bin/env bash
# CPU time and peak memory of previewing, as a user does, each legal source
# under the 1 MiB diagram limit that repeats one statement many times (the
# kind of file a script writes), plus a Markdown page whose one Mermaid
# block is over the limit, with text after it. One snapshot each; every case
# should stay under 3 s CPU and 1 GB, the long timeline also under a 2 GB
# address-space cap. Then the checker's limits generator over every
# statement form of every kind at the full sizes.
#   bench/diagram_limits.sh [OUT_DIR]   (OUT_DIR keeps the sources and PNGs)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${LUMARD_BUILD_DIR:-build}
program="$build/host/lumard-preview"
if [ $# -ge 1 ]; then
  work=$1
  mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi

python3 - "$work" <<'PY'
import sys
out = sys.argv[1]

def times(line, n):
    return line * n

def numbered(fmt, n):
    return "".join(fmt.format(i=i, j=i + 1) for i in range(n))

def letters(n):  # a short name of letters alone: many branches fit in a megabyte
    out = ""
    while True:
        out += "abcdefghijklmnopqrstuvwxyz"[n % 26]
        n //= 26
        if n == 0:
            return out

sources = {
    "timeline-periods.mmd": "timeline\n" + times("a\n", 500000),
    "timeline-events.mmd": "timeline\n2020\n" + times(": e\n", 250000),
    "kanban-columns.mmd": "kanban\n" + times("a\n", 524000),
    "mindmap-ideas.mmd": "mindmap\nr\n" + times(" x\n", 349000),
    "treeview-rows.mmd": "treeView-beta\n" + times("a\n", 524000),
    "pie-slices.mmd": "pie\n" + numbered('"s{i}" : 1\n', 80000),
    "xychart-bars.mmd": "xychart-beta\nx-axis [A]\n" + times("bar [1]\n", 125000),
    "radar-curves.mmd": "radar-beta\naxis a, b, c\n" + times("curve a{1,2,3}\n", 60000),
    "sankey-all-to-all.mmd": "sankey-beta\n"
        + "".join(f"A{i},B{j},1\n" for i in range(300) for j in range(300)),
    "gantt-format-40k.mmd": "gantt\ndateFormat YYYY-MM-DD\ntickInterval 1week\naxisFormat "
        + times("%Y", 20000) + "\nsection S\nt :2020-01-01, 300d\n",
    "gantt-format-800k.mmd": "gantt\ndateFormat YYYY-MM-DD\ntickInterval 1week\naxisFormat "
        + times("%Y", 400000) + "\nsection S\nt :2020-01-01, 300d\n",
    "gantt-no-weekdays.mmd": "gantt\ndateFormat YYYY-MM-DD\n"
        "excludes monday, tuesday, wednesday, thursday, friday\nsection s\n"
        "t : 2024-01-01, 5d\n" + times("t : 5d\n", 139999),
    "sequence-messages.mmd": "sequenceDiagram\n" + times("A->>B: m\n", 110000),
    "sequence-boxes.mmd": "sequenceDiagram\n" + numbered("box\nparticipant p{i}\nend\n", 39000),
    "er-chain.mmd": "erDiagram\n"
        + "".join("E%d {\n%s}\n" % (i, "".join("  int a%d\n" % a for a in range(20))) for i in range(1900))
        + numbered("E{i} ||--o{{ E{j} : r\n", 1899),
    "eventmodel-flows.mmd": "eventmodeling\ntf 1 ui A ->> " + times("1 ", 500000) + "\n",
    "railroad-alternatives.mmd": 'railroad-abnf-beta\nr = "x"' + times(' / "x"', 19999) + "\n",
    "journey-tasks.mmd": "journey\nsection S\n" + times("t: 3: Me\n", 116000),
    "gitgraph-commits.mmd": "gitGraph\n" + times("commit\n", 149700),
    "gitgraph-branches-down.mmd": "gitGraph TB:\n" + "".join(f"branch {letters(i)}\ncommit\n" for i in range(56000)),
    "venn-sets.mmd": "venn-beta\n" + numbered("set s{i}\n", 90000),
    "venn-texts.mmd": "venn-beta\nset A\n" + times("text t\n", 100000),
    "sankey-one-source.mmd": "sankey-beta\n" + numbered("s,t{i},1\n", 90000),
    "railroad-rules.mmd": "railroad-abnf-beta\n" + times("a=b\n", 260000),
    "wardley-repeated-links.mmd": "wardley-beta\ncomponent a [0.5, 0.5]\ncomponent b [0.3, 0.3]\n"
        + times("a -> b\n", 120000),
    "wardley-annotations.mmd": "wardley-beta\n" + numbered("annotation {j},[.5,.5] \"n\"\n", 35000),
    "c4-far-relations.mmd": "C4Context\n" + numbered('System(s{i}, "S")\n', 20000)
        + "".join(f'Rel(s{i}, s{(i * 7919 + 10000) % 20000}, "u")\n' for i in range(20000)),
    "block-one-row.mmd": "block-beta\n" + numbered("a{i} ", 100000) + "\n",
    "architecture-one-side.mmd": "architecture-beta\nservice hub(server)[Hub]\n"
        + numbered("service s{i}(server)[S]\ns{i}:R -- L:hub\n", 20000),
    "gitgraph-megabyte-word.mmd": "gitGraph\n" + "x" * 1000000 + "\n",
}
# Nesting, long names and words, many categories, and the ordinary tall
# diagrams that are drawn whole.
def grid(head, outer, group, group_tail, inner, item, item_tail):
    out = head
    for i in range(outer):
        out += f"{group}{i}{group_tail}\n"
        out += "".join(f"{item}{i}_{j}{item_tail}\n" for j in range(inner))
    return out

sources.update({
    "sequence-rects-10k.mmd": "sequenceDiagram\nA->>B: m\n" + times("rect\n", 10000) + "A->>B: in\n"
        + times("end\n", 10000),
    "sequence-rects-100k.mmd": "sequenceDiagram\nA->>B: m\n" + times("rect\n", 100000) + "A->>B: in\n"
        + times("end\n", 100000),
    "sequence-activations-60k.mmd": "sequenceDiagram\n" + times("A->>+B: m\n", 60000),
    "sequence-activations-100k.mmd": "sequenceDiagram\n" + times("A->>+B: m\n", 100000),
    "zenuml-calls-50k.mmd": "zenuml\n" + times("A.m() {\n", 50000) + times("}\n", 50000),
    "zenuml-calls-100k.mmd": "zenuml\n" + times("A.m() {\n", 100000) + times("}\n", 100000),
    "timeline-section-900k.mmd": "timeline\nsection " + "x" * 900000 + "\n2020 : e\n",
    "timeline-td-section-900k.mmd": "timeline TD\nsection " + "x" * 900000 + "\n2020 : e\n",
    "timeline-section-232.mmd": "timeline\nsection " + "x" * 232 + "\n2020 : e\n2021 : f\n",
    "timeline-td-periods.mmd": "timeline TD\n" + times("a\n", 500000),
    "kanban-cards.mmd": "kanban\ncol\n" + times("  a\n", 262000),
    "xychart-60-months.mmd": "xychart-beta\nx-axis [" + ", ".join(f"M{i}" for i in range(60)) + "]\nbar ["
        + ", ".join(str(10 + i % 7) for i in range(60)) + "]\n",
    "xychart-365-days.mmd": "xychart-beta\nx-axis [" + ", ".join(f"d{i}" for i in range(365)) + "]\nline ["
        + ", ".join(str(10 + i * 7 % 13) for i in range(365)) + "]\n",
    "treeview-30x10.mmd": grid("treeView-beta\nroot\n", 30, "  folder", "", 10, "    file", ""),
    "timeline-td-90-releases.mmd": grid("timeline TD\n", 90, "v", " : fix : feature : docs", 0, "", ""),
    "kanban-6x54.mmd": grid("kanban\n", 6, "  col", "", 54, "    card", ""),
    "mindmap-8x40.mmd": grid("mindmap\n  root\n", 8, "    topic", "", 40, "      idea", ""),
    "gantt-35x10.mmd": grid("gantt\ndateFormat YYYY-MM-DD\n", 35, "section s", "", 10, "task", " : 2024-01-01, 3d"),
})
# Sources that ran for seconds or drew a scene no page shows: links and
# edges among a few hundred nodes, clusters, parallel transitions, unions,
# Wardley marks, a chart's points and axes, a railroad sequence, loops
# round many messages, and one long text in a label.
import random
rng = random.Random(1)
MB = (1 << 20) - 64
def fill(head, statement):
    out, i = [head], 0
    size = len(head)
    while True:
        line = statement(i)
        if size + len(line) > MB:
            return "".join(out)
        out.append(line)
        size += len(line)
        i += 1
blocks = "block-beta\ncolumns 15\n" + numbered("b{i}\n", 300)
services = "architecture-beta\n" + numbered("service s{i}(server)[S{i}]\n", 300)
members = "stateDiagram-v2\nstate C {\n" + numbered("m{i} --> m{j}\n", 50) + "}\n"
sources.update({
    "block-labelled-links.mmd": fill(blocks, lambda i: f'b{rng.randrange(300)} -- "l{i}" --> b{rng.randrange(300)}\n'),
    "block-links.mmd": fill(blocks, lambda i: f"b{rng.randrange(300)} --> b{rng.randrange(300)}\n"),
    "architecture-labelled-edges.mmd": fill(services, lambda i: f"s{rng.randrange(300)}:R -[e{i}]- L:s{rng.randrange(300)}\n"),
    "state-composite-transitions.mmd": fill(members, lambda i: f"C --> m{i % 50}\n"),
    "state-composites.mmd": fill("stateDiagram-v2\n", lambda i: f"state S{i} {{\na{i} --> b{i}\n}}\n"),
    "er-subgraphs.mmd": fill("erDiagram\n", lambda i: f"subgraph g{i}\nA{i} ||--o{{ B{i} : r\nend\n"),
    "class-namespaces.mmd": fill("classDiagram\n", lambda i: f"namespace N{i} {{\nclass A{i}\nclass B{i}\n}}\nA{i} --> B{i}\n"),
    "state-parallel.mmd": fill("stateDiagram-v2\n", lambda i: "A --> B\n"),
    "requirement-relations.mmd": "requirementDiagram\n" + numbered("requirement r{i} {{\nid: {i}\ntext: t\n}}\n", 40)
        + "".join(f"r{rng.randrange(40)} - satisfies -> r{rng.randrange(40)}\n" for _ in range(20000)),
    "venn-unions.mmd": fill("venn-beta\nset A\nset B\nset C\n", lambda i: 'union A,B["x"]\n'),
    "wardley-components.mmd": fill("wardley-beta\n", lambda i: f"component c{i} [0.5, 0.5]\n"),
    "wardley-notes.mmd": fill("wardley-beta\n", lambda i: f'note "n{i}" [0.5, 0.5]\n'),
    "wardley-evolves.mmd": fill("wardley-beta\ncomponent A [0.5, 0.5]\n", lambda i: "evolve A 0.9\n"),
    "wardley-stages.mmd": "wardley-beta\nevolution " + "->".join(letters(i) for i in range(150000)) + "\n",
    "xychart-lines.mmd": "xychart-beta\n" + "".join("line [" + ",".join(str((i + j) % 10) for j in range(5000)) + "]\n" for i in range(60)),
    "radar-axes.mmd": "radar-beta\naxis " + ",".join(letters(i) for i in range(140000)) + "\ncurve c{1}\n",
    "railroad-sequence.mmd": "railroad-beta\nr ::= " + " ".join("'a'" for _ in range(250000)) + "\n",
    "sequence-loops.mmd": "sequenceDiagram\n" + numbered("participant p{i}\n", 50) + "loop l\n" * 64
        + "".join(f"p{rng.randrange(50)}->>p{rng.randrange(50)}: m{i}\n" for i in range(2900)) + "end\n" * 64,
    "class-long-member.mmd": "classDiagram\nclass A {\n+" + "x" * 200000 + "\n}\n",
    "sequence-long-note.mmd": "sequenceDiagram\nA->>B: m\nNote over A: " + "word " * 200000 + "\n",
    "journey-long-task.mmd": "journey\nsection S\n" + "y" * 250000 + ": 3: Me\n",
    "gantt-long-task.mmd": "gantt\ndateFormat YYYY-MM-DD\nsection S\n" + "word " * 100000 + " :2024-01-01, 3d\n",
    "mindmap-deep.mmd": "mindmap\n" + "".join(" " * i + f"n{i}\n" for i in range(1400)),
    # Rows whose columns stand further apart than their own width: long
    # messages between neighbours, long section names, one long list of causes.
    "sequence-long-messages.mmd": "sequenceDiagram\n" + numbered("participant p{i}\n", 30)
        + numbered("p{i}->>p{j}: " + "a long message " * 12 + "\n", 29),
    "timeline-long-sections.mmd": "timeline\n" + numbered("section A rather long section name number {i}\np : e\n", 60),
    "ishikawa-long-list.mmd": "ishikawa-beta\nEffect\n  c\n" + times("    cause\n", 240) + numbered("  c{i}\n", 49),
})
for name, text in sources.items():
    assert len(text.encode()) <= 1 << 20, name
    open(f"{out}/{name}", "w").write(text)

block = ""
while len(block) < 1200000:
    block += "A->>B: hello there\n"
open(f"{out}/page-huge-block.md", "w").write(
    "# A page\n\nBefore the diagram.\n\n```mermaid\nsequenceDiagram\n" + block
    + "```\n\n## After\n\nText after the huge block stays on the page.\n")
PY

printf "%-28s %9s %7s %8s %s\n" source bytes cpu_s peak_MB result
run() {  # NAME FILE [ulimit -v KB]
  local name=$1 file=$2 cap=${3:-unlimited}
  local image="$work/${name%.*}.png"
  rm -f "$image"
  local status=0
  (ulimit -v "$cap" && /usr/bin/time -f "%U %S %M" -o "$work/time" timeout 300 \
     "$program" --snapshot "$image" "$file") >/dev/null 2>"$work/err" || status=$?
  local result=ok
  if [ "$status" -ne 0 ] || [ ! -s "$image" ]; then result="FAILED ($(head -c 120 "$work/err" | tr '\n' ' '))"; fi
  tail -1 "$work/time" | awk -v name="$name" -v bytes="$(stat -c %s "$file")" -v result="$result" '
    { cpu = $1 + $2; mb = $3 / 1024
      if (result == "ok" && (cpu >= 3 || mb >= 1000)) result = "OVER (3 s, 1 GB)"
      printf "%-28s %9d %7.2f %8.0f %s\n", name, bytes, cpu, mb, result }'
}
for file in "$work"/*.mmd "$work"/*.md; do
  run "$(basename "$file")" "$file"
done
run "timeline-periods.mmd@2GB" "$work/timeline-periods.mmd" 2000000

# Every statement form of every kind at the full sizes: repeated to the
# limit, nested as deep as it nests, and a 900 KB text in each text slot.
echo
"$build/tools/lumard-diagram-check" --limits --preview "$program" --out "$work/limits" || true
