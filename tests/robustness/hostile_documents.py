#!/usr/bin/env python3
"""Writes hostile documents a user may really open (a minified file, a
generated table, a log, a diagram that fans out) into a folder, one .md
or .tex file each.

    hostile_documents.py FOLDER SCALE

SCALE 1 gives the full sizes the benchmark measures; the robustness test
uses a small fraction so that each document takes seconds."""
import sys

folder, scale = sys.argv[1], float(sys.argv[2])


def n(full):
    return max(1, int(full * scale))


def write(name, text, extension="md"):
    with open(f"{folder}/{name}.{extension}", "w", encoding="utf-8") as f:
        f.write(text)


write("long-line", "a" * n(8_000_000) + "\n")
write("emphasis-pairs", "*a" * n(1_000_000) + "\n")
write("open-brackets", "[" * n(1_000_000) + "\n")
columns, rows = max(2, int(2_000 * min(1.0, 5 * scale))), n(200)
header = "|" + "|".join(f" h{c} " for c in range(columns)) + "|\n"
rule = "|" + "|".join("---" for _ in range(columns)) + "|\n"
body = "".join("|" + "|".join(f" c{r}.{c} " for c in range(columns)) + "|\n" for r in range(rows))
write("wide-table", header + rule + body)
columns = 64  # the widest table Markdown makes; more are a paragraph
header = "|" + "|".join(f" h{c} " for c in range(columns)) + "|\n"
rule = "|" + "|".join("---" for _ in range(columns)) + "|\n"
body = "".join("|" + "|".join(f" c{r}.{c} " for c in range(columns)) + "|\n" for r in range(n(10_000)))
write("long-table", header + rule + body)
# One table of a million rows, and a million headings: the page's records
# of rows, headings and blocks must stay small and a band of the page cost
# only what it shows.
write("million-rows", "|a|b|\n|-|-|\n" + "|x|y|\n" * n(1_000_000))
write("headings", "# h\n" * n(2_000_000))
write("nested-quotes", ">" * n(100_000) + " a\n")
words = ["lorem", "ipsum", "dolor", "sit", "amet", "consectetur", "adipiscing", "elit"]
paragraph = " ".join(words[i * 7 % len(words)] for i in range(n(4_000_000) // 6))
write("long-paragraph", paragraph + "\n")
write("cjk-line", "漢字仮名交じり文" * n(250_000) + "\n")
write("emoji-line", "😀👍🏽🇫🇷" * n(200_000) + "\n")
write("nested-lists", "- " * n(100_000) + "item\n")  # each item one list deeper
write("many-links", " ".join(f"[l{i}](https://example.com/{i})" for i in range(n(100_000))) + "\n")
write("only-pipes", "|" * n(8 * 1024 * 1024 - 1) + "\n")
# LaTeX: a file holding one huge definition, included on every line, and
# merged cells that make a short source into a huge table.
write("y", "\\def\\big{" + "a" * n(8 * 1024 * 1024 - 20) + "}\n", "tex")
write("include-bomb", "\\input{y}\n" * n(700_000), "tex")
# One grapheme cluster without end: a letter under thousands of combining
# marks in every place text is shaped, and emoji joined by zero-width joiners.
marks = "a" + "\u0301" * n(30_000)
write("combining-marks", f"{marks}\n\n# {marks}\n\n```\n{marks}\n```\n\n| h |\n|-|\n| {marks} |\n\n"
      f"```mermaid\nflowchart LR\n  A[\"{marks}\"]\n```\n")
write("combining-marks-tex", f"{marks}\n", "tex")
write("combining-marks-long", "a" + "\u0301" * n(3_000_000) + "\n")
write("zwj-chain", "\u200d".join(["\U0001F469"] * n(100_000)) + "\n")
# Minified code on one line, dense in tokens, in fences of several languages.
write("code-json", "```json\n" + "1," * n(4_000_000) + "\n```\n")
write("code-css", "```css\n" + "a{" * n(4_000_000) + "\n```\n")
write("code-html", "```html\n" + "<a " * n(2_700_000) + "\n```\n")
write("code-ruby", "```ruby\n" + "%w(" * n(2_000_000) + "\n```\n")
# Display formulas of millions of cells, colours and scripts.
write("formula-matrix", "$$\\begin{matrix}" + ("&" * n(8_000) + "\\\\") * n(990) + "\\end{matrix}$$\n")
write("formula-colors", "$$" + "\\color{red}x" * n(690_000) + "$$\n")
write("formula-scripts", "$$" + "x_{a}^{b}" * n(900_000) + "$$\n")

# A paragraph of a million formulas, alike and distinct. The alike ones
# keep enough pieces at any scale to take the walk that huge paragraphs take.
write("formulas-alike", "$x$ " * max(n(1_987_500), 100_000) + "\n")
write("formulas-distinct", "".join(f"$x_{{{i}}}$ " for i in range(n(600_000))) + "\n")
# Labels each referred to, footnotes, and inputs of files that are not there.
write("labels", "".join(f"\\section{{s}}\\label{{l{i}}}\\ref{{l{i}}}\n" for i in range(n(150_000))), "tex")
write("footnotes", "a\\footnote{f}\n" * n(500_000), "tex")
# Footnote marks with no space between them: one word as wide as the page
# is long, and as many notes.
write("footnote-marks", "\\footnote{n}" * n(500_000) + "\n", "tex")
write("missing-inputs", "".join(f"\\input{{missing{i}}}\n" for i in range(n(200_000))), "tex")
write("merged-cells", "\\begin{tabular}{c}\n" + "\\multicolumn{1000}{c}{x}\\\\\n" * n(80_000) + "\\end{tabular}\n", "tex")


# Diagrams that ask for far more than their bytes, at full size whatever the
# scale: a few kilobytes of node groups joined by one link make a million
# edges. Each must end quickly with the "too large" box.
def fan_out(count):
    sources = "&".join(f"a{i}" for i in range(count))
    targets = "&".join(f"b{i}" for i in range(count))
    return f"```mermaid\nflowchart LR\n{sources} --> {targets}\n```\n"


write("fan-out-1000", fan_out(1_000))
# Pages of several diagrams at the size limit: the page lays out what its
# budget holds and what a screen reaches, whatever each kind bounds itself.
def page_of(kind, statements, count=7):
    return "".join(f"# Diagram {k}\n\n```mermaid\n{kind}\n{statements}```\n\n" for k in range(count))


write("er-diagrams", page_of("erDiagram", "A ||--o{ B : has\n" * n(55_000)))
write("block-diagrams", page_of("block-beta", "".join(f'  b{i}["block {i}"]\n' for i in range(n(44_000)))))
write("fan-out-50000", fan_out(50_000))
