#!/usr/bin/env python3
"""Compares the LaTeX translator with pandoc over a corpus (bench/latex_corpus.sh).

    bench/latex_pandoc_compare.py CORPUS [BUILD_DIR] [--no-snapshots]

For every document that `pandoc -f latex` converts, the translator (latex2md)
must exit with status 0 and the preview (lumard-preview --snapshot) must
draw it. The structure of both outputs is then compared: headings by level,
list items, tables and their cells, display formulas and citations (pandoc's
Cite keys against the translator's links to "#cite-" anchors, resolved or
not). pandoc's side is read from its JSON tree; the translator's Markdown is
read line by line. Prints one line per document that differs and a summary.
Not run by CTest.
"""
import collections
import json
import os
import re
import subprocess
import sys
import tempfile


def pandoc_structure(tree):
    counts = collections.Counter()

    def walk(node, in_table=False):
        if isinstance(node, list):
            for child in node:
                walk(child, in_table)
            return
        if not isinstance(node, dict):
            return
        kind = node.get("t")
        content = node.get("c")
        if kind == "Header":
            counts["h%d" % content[0]] += 1
        elif kind in ("BulletList", "OrderedList"):
            items = content if kind == "BulletList" else content[1]
            counts["items"] += len(items)
        elif kind == "DefinitionList":
            counts["items"] += len(content)
        elif kind == "Table":
            counts["tables"] += 1
            counts["cells"] += count_cells(content)
        elif kind == "Math" and content[0]["t"] == "DisplayMath":
            counts["display_math"] += 1
        elif kind == "Cite":
            counts["citations"] += len(content[0])
        walk(content, in_table)

    walk(tree.get("blocks", []))
    return relative_levels(counts)


def relative_levels(counts):
    # pandoc makes \section level 1; the translator starts below a title.
    # Levels are compared from each side's highest heading.
    levels = sorted(int(k[1]) for k in counts if re.fullmatch(r"h\d", k) and counts[k])
    if levels and levels[0] > 1:
        shift = levels[0] - 1
        for level in levels:
            counts["h%d" % (level - shift)] = counts.pop("h%d" % level)
    return counts


def count_cells(table):
    # pandoc 2.10+: [attr, caption, colspecs, head, bodies, foot]; cells are
    # lists [attr, align, rowspan, colspan, blocks].
    cells = 0

    def rows_of(section_rows):
        nonlocal cells
        for row in section_rows:
            cells += sum(1 for cell in row[1] if cell[4])

    head, bodies, foot = table[3], table[4], table[5]
    rows_of(head[1])
    for body in bodies:
        rows_of(body[2])
        rows_of(body[3])
    rows_of(foot[1])
    return cells


FENCE = re.compile(r"^\s*(`{3,}|~{3,})")
HEADING = re.compile(r"^(#{1,6}) ")
ITEM = re.compile(r"^\s*(?:>\s*)*(?:[-*+]|\d+[.)]) ")
TABLE_ROW = re.compile(r"^\s*(?:>\s*)*\|.*\|\s*$")
ALIGN_ROW = re.compile(r"^\s*(?:>\s*)*\|(\s*:?-+:?\s*\|)+\s*$")
CITE = re.compile(r"\]\(<#cite-[^>]*>\)")
UNRESOLVED = re.compile(r"\\\[(?:[^\]]*?)\?(?:[^\[]*?)\\\]")


def lumard_structure(markdown):
    counts = collections.Counter()
    fence = None
    previous_row = None
    title = markdown.startswith('<div align="center">')
    for line in markdown.splitlines():
        # The title block's heading is pandoc's metadata, not a header.
        if title:
            title = line != "</div>"
            continue
        m = FENCE.match(line)
        if fence:
            if m and m.group(1)[0] == fence[0] and len(m.group(1)) >= len(fence):
                fence = None
            continue
        if m:
            fence = m.group(1)
            if line.strip().startswith(fence + "math"):
                counts["display_math"] += 1
            continue
        h = HEADING.match(line)
        if h:
            counts["h%d" % len(h.group(1))] += 1
        if ITEM.match(line):
            counts["items"] += 1
        if ALIGN_ROW.match(line):
            counts["tables"] += 1
            counts["cells"] += cell_count(previous_row)
        elif TABLE_ROW.match(line) and previous_row is not None and counts["tables"]:
            counts["cells"] += cell_count(line)
        previous_row = line if TABLE_ROW.match(line) else None
        counts["citations"] += len(CITE.findall(line))
        counts["citations"] += sum(m.count("?") for m in UNRESOLVED.findall(line))
    return relative_levels(counts)


def cell_count(row):
    if not row:
        return 0
    cells = re.split(r"(?<!\\)\|", row.strip())
    return sum(1 for c in cells[1:-1] if c.strip())


def run(command, cwd, timeout=120):
    try:
        return subprocess.run(command, cwd=cwd, capture_output=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    snapshots = "--no-snapshots" not in sys.argv
    corpus = args[0]
    build = args[1] if len(args) > 1 else "build"
    latex2md = os.path.abspath(os.path.join(build, "host", "latex2md"))
    preview = os.path.abspath(os.path.join(build, "host", "lumard-preview"))
    keys = ["h1", "h2", "h3", "h4", "h5", "h6", "items", "tables", "cells", "display_math", "citations"]
    totals = {"documents": 0, "pandoc_ok": 0, "translated": 0, "previewed": 0, "same": 0}
    differences = collections.Counter()
    failures = []
    png = os.path.join(tempfile.mkdtemp(), "page.png")
    for name in sorted(os.listdir(corpus)):
        folder = os.path.join(corpus, name)
        if not os.path.isfile(os.path.join(folder, "main.tex")):
            continue
        totals["documents"] += 1
        theirs = run(["pandoc", "-f", "latex", "-t", "json", "main.tex"], folder)
        if theirs is None or theirs.returncode != 0:
            continue
        totals["pandoc_ok"] += 1
        ours = run([latex2md, "main.tex"], folder)
        if ours is None or ours.returncode != 0:
            failures.append("%s: latex2md %s" % (name, "timed out" if ours is None else ours.returncode))
            continue
        totals["translated"] += 1
        if snapshots:
            shot = run([preview, "--snapshot", png, "main.tex"], folder)
            if shot is None or shot.returncode != 0:
                failures.append("%s: preview %s" % (name, "timed out" if shot is None else shot.returncode))
            else:
                totals["previewed"] += 1
        a = pandoc_structure(json.loads(theirs.stdout))
        b = lumard_structure(ours.stdout.decode("utf-8", "replace"))
        diff = {k: (a[k], b[k]) for k in keys if a[k] != b[k]}
        if not diff:
            totals["same"] += 1
            continue
        for k in diff:
            differences[k] += 1
        print("%-40s %s" % (name, " ".join("%s=%d/%d" % (k, p, l) for k, (p, l) in diff.items())))
    print()
    print("pandoc/lumard counts above. Summary:", json.dumps(totals))
    print("documents differing per kind:", dict(differences))
    for f in failures:
        print("FAILED", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
