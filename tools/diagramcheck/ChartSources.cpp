// Generators of the charts (pie, quadrant, XY, Sankey, radar, treemap,
// Venn, packet) and the outlines (mind map, Ishikawa, railroad, info).
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Sources.h"

namespace lumard::diagramcheck {

namespace {

using Out = SourceWriter;

// Appends the number's digits as they are: 7 gives 0.7 and 42 gives 0.42. The result stays
// strictly between 0 and 1.
std::string fraction(Rng &rng) { return "0." + std::to_string(rng.between(1, 99)); }

// Label options shared by most generators here; places that need others pass their own set.
const Labels noBreaks{false, true, true};

}  // namespace

Generated pieSource(Rng &rng) {
  Out out;
  out.g.source = std::string("pie") + (rng.chance(0.3) ? " showData" : "") + "\n";
  // The title is written without out.name(), which is what records a text in the elements of the
  // result, so titles are not among them.
  if (rng.chance(0.5)) out.line("title " + label(rng, 999, {false, false, true}));
  const int n = elementCount(rng);
  // About one slice in five gets a value of 1 to 3 next to others of up to 5000, which yields very
  // thin slices.
  for (int i = 0; i < n; ++i)
    out.line(quoted(out.name(label(rng, i, noBreaks))) + " : " + std::to_string(rng.chance(0.2) ? rng.between(1, 3) : rng.between(1, 5000)));
  return out.g;
}

Generated quadrantSource(Rng &rng) {
  Out out;
  out.g.source = "quadrantChart\n";
  if (rng.chance(0.5)) out.line("title " + label(rng, 999, {false, false, true}));
  if (rng.chance(0.7)) out.line("x-axis " + out.name(label(rng, 100, noBreaks)) + " --> " + out.name(label(rng, 101, noBreaks)));
  if (rng.chance(0.7)) out.line("y-axis " + out.name(label(rng, 102, noBreaks)) + " --> " + out.name(label(rng, 103, noBreaks)));
  // Each quadrant's title is optional on its own, so a chart may name some quadrants and not
  // others.
  for (int q = 1; q <= 4; ++q)
    if (rng.chance(0.6)) out.line("quadrant-" + std::to_string(q) + " " + out.name(label(rng, 110 + q, noBreaks)));
  const int n = elementCount(rng);
  // Now and then a crowd: every point within 0.1 of one spot.
  const bool crowd = rng.chance(0.3);
  // The spot is drawn even when there is no crowd, and is then unused.
  const double cx = rng.between(5, 95) / 100.0, cy = rng.between(5, 95) / 100.0;
  // Shifts the centre by up to 0.1 either way and clamps to the chart's range: 0.95 + 0.08 = 1.03
  // becomes 1.
  const auto near = [&](double c) { return std::to_string(std::clamp(c + rng.between(-100, 100) / 1000.0, 0.0, 1.0)); };
  for (int i = 0; i < n; ++i) {
    out.line(out.name(label(rng, i, {false, true, true})) + ": [" + (crowd ? near(cx) : fraction(rng)) + ", " +
             (crowd ? near(cy) : fraction(rng)) + "]");
    out.notePointPlace();
  }
  return out.g;
}

Generated xychartSource(Rng &rng) {
  Out out;
  // Data labels on a good share: over bars side by side, and over as many
  // bars as a page shows.
  const bool labelled = rng.chance(0.4);
  // The configuration block has to open the source, so the header is appended after it. Without
  // labels the source starts empty and the header comes first.
  out.g.source = labelled ? "---\nconfig:\n  xyChart:\n    showDataLabel: true\n---\n" : "";
  out.g.source += std::string("xychart-beta") + (rng.chance(0.3) ? " horizontal" : "") + "\n";
  if (rng.chance(0.5)) out.line("title " + quoted(label(rng, 999, {false, false, true})));
  // The crowded case of 40 to 70 categories comes up only with data labels on, in about one of
  // five such charts.
  const int n = labelled && rng.chance(0.2) ? rng.between(40, 70) : elementCount(rng);
  std::string axis = "x-axis " + (rng.chance(0.5) ? quoted(out.name(label(rng, 100, noBreaks))) + " " : std::string()) + "[";
  for (int i = 0; i < n; ++i) axis += (i ? ", " : "") + quoted(out.name(label(rng, i, {false, true, false})));
  out.line(axis + "]");
  if (rng.chance(0.5)) out.line("y-axis " + quoted(out.name(label(rng, 101, noBreaks))) + " 0 --> " + std::to_string(rng.between(10, 100000)));
  // When bars is 2, the first two series are forced to be bars, so that bars standing side by side
  // are certain to occur. The other one to three series are bars or lines at random.
  const int others = rng.between(1, 3), bars = labelled && rng.chance(0.5) ? 2 : 0;
  std::map<std::string, int> shown;
  for (int s = 0, barSeries = 0; s < others + bars; ++s) {
    const bool bar = s < bars || rng.chance(0.5);
    std::string series = bar ? "bar [" : "line [";
    for (int i = 0; i < n; ++i) {
      const std::string value = std::to_string(rng.between(0, 10000));
      series += (i ? ", " : "") + value;
      // Counts the values of lines as well as bars, so a number that occurs more than once in the
      // chart can be told from a unique one.
      ++shown[value];
      // Recorded as value, category and position among the bar series.
      if (bar && labelled) out.g.dataLabels.push_back({value, i, barSeries});
    }
    // Adds 1 for a bar and 0 for a line, so the series bar, line, bar give their bars the
    // positions 0 and 1.
    barSeries += bar;
    out.line(series + "]");
  }
  // Has to follow the loop, because the counts are complete only once every series is written.
  keepOwnDataLabels(out.g, shown);
  return out.g;
}

Generated sankeySource(Rng &rng) {
  Out out;
  out.g.source = "sankey-beta\n\n";
  // At least two nodes, or there would be no target left to draw for a source.
  const int nodes = rng.between(2, 20), links = elementCount(rng);
  std::vector<std::string> names;
  // Names are made for all nodes but not recorded yet, because a node that no link mentions does
  // not appear in the source.
  for (int i = 0; i < nodes; ++i) names.push_back(label(rng, i, {false, true, true}));
  std::vector<bool> used(size_t(nodes), false);
  for (int k = 0; k < links; ++k) {
    // Sources before targets: no cycles.
    const int a = int(rng.below(size_t(nodes - 1)));
    // Picks from the nodes after a. With 5 nodes and a = 2 the offset is 0 or 1, so b is 3 or 4.
    // The same pair may come up again in a later link.
    const int b = a + 1 + int(rng.below(size_t(nodes - a - 1)));
    used[size_t(a)] = used[size_t(b)] = true;
    out.line(names[size_t(a)] + "," + names[size_t(b)] + "," + std::to_string(rng.between(1, 5000)), 0);
  }
  // Records each node that is used once, however many links it has.
  for (int i = 0; i < nodes; ++i)
    if (used[size_t(i)]) out.name(names[size_t(i)]);
  return out.g;
}

Generated radarSource(Rng &rng) {
  Out out;
  out.g.source = "radar-beta\n";
  const int axes = rng.between(3, 12), curves = rng.between(1, 6);
  std::string line = "axis ";
  // Axes get the ids a0, a1 and so on, with the label in brackets; only the label is recorded as
  // an element.
  for (int a = 0; a < axes; ++a) line += (a ? ", " : "") + std::string("a") + std::to_string(a) + "[" + quoted(out.name(label(rng, a, noBreaks))) + "]";
  out.line(line);
  for (int c = 0; c < curves; ++c) {
    std::string curve = "curve c" + std::to_string(c) + "[" + quoted(out.name(label(rng, 100 + c, noBreaks))) + "]{";
    // One value per axis, in axis order, so each curve's list is as long as the axis list. Values
    // stay within 0 to 100, which keeps them inside the optional "max 100" below.
    for (int a = 0; a < axes; ++a) curve += (a ? ", " : "") + std::to_string(rng.between(0, 100));
    out.line(curve + "}");
  }
  if (rng.chance(0.5)) out.line("max 100");
  if (rng.chance(0.3)) out.line("graticule polygon");
  return out.g;
}

Generated treemapSource(Rng &rng) {
  Out out;
  out.g.source = "treemap-beta\n";
  const int n = elementCount(rng);
  int depth = 0;
  for (int i = 0; i < n; ++i) {
    // The last line is never a group, since nothing could follow beneath it, and neither is a line
    // at depth 3, the deepest allowed.
    const bool group = i + 1 < n && depth < 3 && rng.chance(0.3);
    const std::string name = quoted(out.name(label(rng, i, noBreaks)));
    // Only leaves carry a value; a group is written as a bare name.
    out.line(group ? name : name + ": " + std::to_string(rng.between(1, 1000)), depth);
    depth = nextDepth(rng, depth, group, 0, 3);
  }
  return out.g;
}

namespace {

// A hub set sharing a union with each of three to eight partners: the
// partners must ring the hub, each overlapping it and none another.
void vennHub(Rng &rng, Out &out) {
  const Labels short_{false, false, false};
  const int partners = rng.between(3, 8);
  // The hub must be recorded first and the partners right after it: the unions below look up the
  // hub as element 0 and partner p as element p. This also needs the element list to be empty on
  // entry.
  out.line("set H[" + quoted(out.name(label(rng, 0, short_))) + "]");
  for (int p = 1; p <= partners; ++p) out.line("set P" + std::to_string(p) + "[" + quoted(out.name(label(rng, p, short_))) + "]");
  for (int p = 1; p <= partners; ++p) {
    const std::string union_ = label(rng, 10 + p, short_);
    out.line("union H,P" + std::to_string(p) + "[" + quoted(out.name(union_)) + "]");
    // Its sets, by the names they show.
    out.g.elements.back().from = out.g.elements[0].text;
    out.g.elements.back().to = out.g.elements[size_t(p)].text;
  }
}

}  // namespace

Generated vennSource(Rng &rng) {
  Out out;
  out.g.source = "venn-beta\n";
  if (rng.chance(0.5)) out.line("title " + quoted(label(rng, 999, {false, false, true})));
  if (rng.chance(0.3)) {
    // The list is still empty here even with a title, because titles are not recorded.
    vennHub(rng, out);
    return out.g;
  }
  const int sets = rng.between(1, 7);
  // These sets have no bracketed label, so the name serves both as id and as shown text. About one
  // in five ends in a long unbroken word, to strain the fitting of text in a circle.
  for (int s = 0; s < sets; ++s) out.line("set " + out.name("S" + std::to_string(s) + (rng.chance(0.2) ? "Interoperabilityconsiderations" : "")));
  // Visits each pair once, with a before b. A single set gives no unions.
  for (int a = 0; a < sets; ++a)
    for (int b = a + 1; b < sets; ++b)
      if (rng.chance(0.5)) {
        // Copies, not references: out.name() below adds to the list, which may move its elements.
        // The first elements are the sets in order, so a and b index them directly.
        const std::string first = out.g.elements[size_t(a)].text, second = out.g.elements[size_t(b)].text;
        // The label number 10 * a + b is different for each pair, since b is at most 6: the pair 1
        // and 3 gives 13.
        out.line("union " + first + "," + second + "[" + quoted(out.name(label(rng, 10 * a + b, noBreaks))) + "]");
        out.g.elements.back().from = first;
        out.g.elements.back().to = second;
      }
  return out.g;
}

Generated packetSource(Rng &rng) {
  Out out;
  out.g.source = "packet-beta\n";
  const int n = elementCount(rng);
  int bit = 0;
  for (int i = 0; i < n; ++i) {
    const int width = rng.chance(0.3) ? 1 : rng.between(2, 40);
    // A field of one bit is written as a single number, a wider one as an inclusive range. At bit
    // 5, a width of 1 gives "5" and a width of 8 gives "5-12", after which the next field starts
    // at 13. Fields therefore follow each other without gaps or overlaps.
    out.line((width == 1 ? std::to_string(bit) : std::to_string(bit) + "-" + std::to_string(bit + width - 1)) + ": " +
             quoted(out.name(label(rng, i, noBreaks))));
    bit += width;
  }
  return out.g;
}

Generated mindmapSource(Rng &rng) {
  Out out;
  out.g.source = "mindmap\n";
  // Opening and closing marks by shape; the last two pairs are deliberately turned outward.
  static const std::vector<std::pair<std::string, std::string>> shapes = {{"[", "]"}, {"(", ")"}, {"((", "))"}, {"{{", "}}"}, {")", "("}, {"))", "(("}};
  const int n = elementCount(rng);
  out.line("root((" + out.name(label(rng, 0, noBreaks)) + "))");
  // Depth starts at 2 and nextDepth() is given 2 as its lower bound, so later nodes stay beneath
  // the root.
  int depth = 2;
  for (int i = 1; i < n; ++i) {
    const auto &shape = rng.pick(shapes);
    // Half the nodes have an id and a shape, the others are bare text. Either way exactly one name
    // is recorded.
    out.line(rng.chance(0.5) ? ident(i) + shape.first + out.name(label(rng, i, noBreaks)) + shape.second : out.name(label(rng, i, noBreaks)), depth);
    // The icon line goes one level deeper than the node it follows, and leaves depth itself
    // unchanged.
    if (rng.chance(0.1)) out.line("::icon(fa fa-book)", depth + 1);
    depth = nextDepth(rng, depth, rng.chance(0.4), 2, 6);
  }
  return out.g;
}

Generated ishikawaSource(Rng &rng) {
  Out out;
  out.g.source = "ishikawa-beta\n";
  out.line(out.name(label(rng, 0, noBreaks)));
  const int n = elementCount(rng);
  int depth = 1;
  for (int i = 1; i < n; ++i) {
    // Depth runs from 1 to 3 and is written one level deeper, which keeps these lines beneath the
    // first one.
    out.line(out.name(label(rng, i, noBreaks)), depth + 1);
    depth = nextDepth(rng, depth, rng.chance(0.4), 1, 3);
  }
  return out.g;
}

Generated railroadSource(Rng &rng) {
  Out out;
  out.g.source = "railroad-beta\n";
  if (rng.chance(0.5)) out.line("title " + label(rng, 999, {false, false, true}));
  const int rules = rng.between(1, 6);
  // Shared by all rules through the lambda's capture, so each label in the grammar gets its own
  // number.
  int k = 0;
  // A random expression of the combinators, nested a few deep.
  std::function<std::string(int)> expression = [&](int depth) -> std::string {
    // Past depth 2 only the two leaf forms remain, which ends the recursion. With up to four parts
    // on each of the levels 0, 1 and 2, a rule has at most 4 * 4 * 4 = 64 leaves. A call that
    // starts at depth 2 nests one combinator at most, which keeps the rules of the large grammar
    // small.
    const size_t choice = depth > 2 ? rng.below(2) : rng.below(6);
    // Drawn for combinators too, although only the leaf forms write and record it.
    const std::string text = label(rng, k++, {false, true, true});
    switch (choice) {
      case 0: return "terminal(" + quoted(out.name(text)) + ")";
      case 1: return "nonterminal(" + quoted(out.name(text)) + ")";
      default: break;
    }
    static const std::vector<std::string> many = {"sequence", "choice"};
    static const std::vector<std::string> one = {"optional", "zeroOrMore", "oneOrMore"};
    // Choices 2 and 3 take a list of one to four parts; 4 and 5 wrap a single expression.
    if (choice < 4) {
      std::string out_ = rng.pick(many) + "(";
      const int parts = rng.between(1, 4);
      for (int p = 0; p < parts; ++p) out_ += (p ? ", " : "") + expression(depth + 1);
      return out_ + ")";
    }
    return rng.pick(one) + "(" + expression(depth + 1) + ")";
  };
  for (int r = 0; r < rules; ++r) out.line(out.name("rule" + std::to_string(r)) + " = " + expression(0) + " ;");
  // Now and then a grammar of hundreds of rules, drawn as rows.
  if (rng.chance(0.05))
    for (int r = rules, end = rules + rng.between(200, 400); r < end; ++r)
      out.line(out.name("rule" + std::to_string(r)) + " = " + expression(2) + " ;");
  return out.g;
}

// Has no labels to draw, so the result's element list stays empty.
Generated infoSource(Rng &rng) {
  Out out;
  out.g.source = std::string("info") + (rng.chance(0.5) ? " showInfo" : "") + "\n";
  return out.g;
}

}  // namespace lumard::diagramcheck
