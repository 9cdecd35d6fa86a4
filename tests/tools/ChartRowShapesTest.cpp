// Shapes of charts and plans that readers met drawn badly, each generated
// in a few dozen variants: the layout checker finds nothing on any of
// them. Calendar ticks and close markers of a plan, values past a float's
// digits shown as written, data labels and long category names of an XY
// chart, wide and crowded Sankey diagrams, crowded quadrant points, many
// series of a radar or XY chart, and treemaps read on both pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "diagramcheck/LayoutChecks.h"
#include "tools/ShapeVariants.h"
#include "diagramcheck/SourceKit.h"
#include "engine/diagram/figures/FigureLayouts.h"
#include "engine/style/FontCatalog.h"

namespace lumard::diagramcheck {
namespace {

constexpr int variants = 36;

const std::vector<std::string> words = {"Wireless", "Document", "Scanner", "Printer", "Router",  "Camera",
                                        "Portable", "Compact",  "Office",  "Monitor", "Keyboard", "Tablet"};

// Two or three words of the list, numbered so that names stay distinct.
std::string product(Rng &rng, int n) {
  std::string out = rng.pick(words) + " " + rng.pick(words);
  if (rng.chance(0.4)) out += " " + rng.pick(words);
  return out + " " + std::to_string(n);
}

std::string twoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

std::string date(int year, int month, int day) {
  return std::to_string(year) + "-" + twoDigits(month) + "-" + twoDigits(day);
}

// A plan of weeks to years with month or year ticks (written or chosen),
// in any of the usual month and year formats.
Generated ganttCalendar(Rng &rng) {
  static const std::vector<std::string> formats = {"%b", "%B", "%Y", "%b %Y", "%m/%Y", "%Y-%m-%d", ""};
  static const std::vector<std::string> intervals = {"1month", "2month", "3month", "6month", "12month", "1week", ""};
  SourceWriter out;
  out.g.source = "gantt\n";
  out.line("dateFormat YYYY-MM-DD");
  const std::string format = rng.pick(formats), interval = rng.pick(intervals);
  if (!format.empty()) out.line("axisFormat " + format);
  if (!interval.empty()) out.line("tickInterval " + interval);
  const int tasks = rng.between(2, 6);
  // Lengths from a week to a year and a half each: plans of weeks to years.
  const int longest = rng.pick(std::vector<int>{10, 60, 200, 540});
  out.line("section " + out.name("Plan"));
  out.line(out.name("First task") + " : a0, " + date(rng.between(2015, 2035), rng.between(1, 12), rng.between(1, 28)) +
               ", " + std::to_string(rng.between(7, longest)) + "d",
           2);
  for (int t = 1; t < tasks; ++t)
    out.line(out.name("Task " + std::to_string(t)) + " : " + std::to_string(rng.between(7, longest)) + "d", 2);
  return out.g;
}

// Marker lines a day or two apart, and over bars, on plans of days to
// months: their names stack apart and stand clear of the bars' names.
Generated ganttMarkers(Rng &rng) {
  static const std::vector<std::string> markerNames = {"Code freeze", "Go/no-go meeting", "Feature freeze", "Launch",
                                                       "Review", "Audit"};
  SourceWriter out;
  out.g.source = "gantt\n";
  out.line("dateFormat YYYY-MM-DD");
  const int days = rng.pick(std::vector<int>{19, 30, 60, 120});
  out.line("section " + out.name("Work"));
  const int bars = rng.between(1, 4);
  for (int b = 0; b < bars; ++b)
    out.line(out.name(std::string(b % 2 ? "Build" : "Test") + " " + std::to_string(b)) + " : b" + std::to_string(b) +
                 ", 2024-03-" + twoDigits(rng.between(1, 10)) + ", " + std::to_string(rng.between(3, days)) + "d",
             2);
  // Markers a day or two apart (now and then on one day), from the first
  // day of the plan on.
  const int markers = rng.between(2, 6);
  int day = rng.between(1, 12);
  for (int m = 0; m < markers; ++m) {
    std::string name = markerNames[size_t(m)];
    if (rng.chance(0.3)) name += " of the " + rng.pick(words) + " team";
    out.line(out.name(name) + " : vert, v" + std::to_string(m) + ", 2024-03-" + twoDigits(day) + ", 0d", 2);
    day = std::min(28, day + rng.between(0, 3));
  }
  return out.g;
}

// Values past a float's 24 bits, shown beside their names: a pie with
// `showData`, a Sankey diagram with `showValues` and a treemap.
Generated exactValues(Rng &rng) {
  SourceWriter out;
  const int n = rng.between(2, 6);
  const auto big = [&] { return std::to_string(rng.between(100000000, 999999999)) + std::to_string(rng.between(0, 9)); };
  switch (rng.below(3)) {
    case 0:
      out.g.source = "pie showData\n";
      // Now and then a dozen slices or more.
      for (int i = 0, slices = n + (rng.chance(0.3) ? rng.between(4, 10) : 0); i < slices; ++i) {
        const std::string value = big();
        out.line(quoted(out.name("Part " + std::to_string(i))) + " : " + out.name(value));
      }
      break;
    case 1: {
      out.g.source = "---\nconfig:\n  sankey:\n    showValues: true\n---\nsankey\n";
      out.name("Budget");
      for (int i = 0; i < n; ++i) {
        const std::string value = big();
        // A target of one flow shows that flow's value as its total.
        out.line("Budget," + out.name("Item " + std::to_string(i)) + "," + out.name(value), 0);
      }
      break;
    }
    default:
      out.g.source = "treemap-beta\n";
      out.line(quoted(out.name("All")), 0);
      for (int i = 0; i < n; ++i) {
        // Leaves of like size, each tile wide enough for its value.
        const std::string value = std::to_string(rng.between(100000000, 199999999)) + "7";
        out.line(quoted(out.name("Leaf " + std::to_string(i))) + ": " + out.name(value));
      }
  }
  return out.g;
}

std::string xyHeader(bool labels) {
  return labels ? "---\nconfig:\n  xyChart:\n    showDataLabel: true\n---\nxychart-beta" : "xychart-beta";
}

std::string series(Rng &rng, const std::string &kind, int n, int low, int high) {
  std::string out = kind + " [";
  for (int i = 0; i < n; ++i) out += (i ? ", " : "") + std::to_string(rng.between(low, high));
  return out + "]";
}

// 12 to 80 bars with data labels of four digits, one or two bar series
// and now and then a line, across or on their side.
Generated xyLabels(Rng &rng) {
  SourceWriter out;
  out.g.source = xyHeader(true) + (rng.chance(0.3) ? " horizontal" : "") + "\n";
  if (rng.chance(0.3)) out.line("title \"" + product(rng, 99) + "\"");
  const int n = rng.chance(0.5) ? 12 : rng.between(12, 80);
  static const std::vector<std::string> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const bool monthly = rng.chance(0.5);
  std::string axis = "x-axis [";
  for (int i = 0; i < n; ++i)
    axis += (i ? ", " : "") +
            quoted(out.name(monthly ? months[size_t(i % 12)] + " " + std::to_string(2020 + i / 12) : "m" + std::to_string(i)));
  out.line(axis + "]");
  // Values of four digits close together (all the bars tall), or of up to
  // seven digits.
  const int high = rng.pick(std::vector<int>{1239, 99999, 1234567}), low = rng.chance(0.5) ? high - high / 30 : 10;
  out.line(series(rng, "bar", n, low, high));
  if (rng.chance(0.5)) out.line(series(rng, "bar", n, 10, high));
  if (rng.chance(0.5)) out.line(series(rng, "line", n, 10, high));
  return out.g;
}

// Three or four bar series side by side, their four-digit labels wider
// than a bar: each label must read as its own bar's, never over a taller
// neighbour's end.
Generated xyBarsSideBySide(Rng &rng) {
  SourceWriter out;
  out.g.source = xyHeader(true) + (rng.chance(0.3) ? " horizontal" : "") + "\n";
  const int n = rng.between(8, 24), count = rng.between(3, 4);
  std::string axis = "x-axis [";
  for (int i = 0; i < n; ++i) axis += (i ? ", " : "") + quoted(out.name("c" + std::to_string(i)));
  out.line(axis + "]");
  std::map<std::string, int> shown;
  for (int s = 0; s < count; ++s) {
    std::string line = "bar [";
    for (int i = 0; i < n; ++i) {
      const std::string value = std::to_string(rng.between(1000, 9999));
      line += (i ? ", " : "") + value;
      ++shown[value];
      out.g.dataLabels.push_back({value, i, s});
    }
    out.line(line + "]");
  }
  keepOwnDataLabels(out.g, shown);
  return out.g;
}

// Bar series among line series, a line first, on a range that may cut
// the bars short or leave them a few points high; two to seventy
// categories, so that bars stand thinner than their labels and a label
// sits flush with its bar's side, and line labels' backings fall on bars.
Generated xyBarsAmongLines(Rng &rng) {
  SourceWriter out;
  out.g.source = xyHeader(true) + (rng.chance(0.3) ? " horizontal" : "") + "\n";
  const bool dense = rng.chance(0.6);
  const int n = dense ? rng.between(40, 70) : rng.between(2, 6);
  std::string axis = "x-axis [";
  for (int i = 0; i < n; ++i) axis += (i ? ", " : "") + quoted(out.name("c" + std::to_string(i)));
  out.line(axis + "]");
  if (const int top = rng.pick(std::vector<int>{0, 3000, 70000}); top) out.line("y-axis 0 --> " + std::to_string(top));
  std::map<std::string, int> shown;
  const int count = dense ? 5 : rng.between(2, 5);
  for (int s = 0, bars = 0; s < count; ++s) {
    const bool bar = s > 0 && (s == 1 || rng.chance(0.7));
    std::string line = bar ? "bar [" : "line [";
    for (int i = 0; i < n; ++i) {
      const std::string value = std::to_string(rng.between(100, 9999));
      line += (i ? ", " : "") + value;
      ++shown[value];
      if (bar) out.g.dataLabels.push_back({value, i, bars});
    }
    bars += bar;
    out.line(line + "]");
  }
  keepOwnDataLabels(out.g, shown);
  return out.g;
}

// Ten to forty long product names as categories: each shown whole, broken
// between words, or cut whole words first.
Generated xyCategories(Rng &rng) {
  SourceWriter out;
  out.g.source = xyHeader(rng.chance(0.3)) + (rng.chance(0.3) ? " horizontal" : "") + "\n";
  const int n = rng.between(10, 40);
  // Now and then one long word each, alike in their first letters, as
  // machine-made names are: cut alike, each still counted.
  const bool oneWord = rng.chance(0.3);
  std::string axis = "x-axis [";
  for (int i = 0; i < n; ++i)
    axis += (i ? ", " : "") +
            quoted(out.name(oneWord && rng.chance(0.6) ? "Interoperabilityconsiderations" + std::to_string(i) + "withoutspaces"
                                                       : product(rng, i)));
  out.line(axis + "]");
  out.line(series(rng, "bar", n, 0, 5000));
  if (rng.chance(0.4)) out.line(series(rng, "line", n, 0, 5000));
  return out.g;
}

// Nine to sixteen series: each its own colour, the chart still clean.
Generated xySeries(Rng &rng) {
  SourceWriter out;
  out.g.source = xyHeader(false) + "\n";
  const int n = rng.between(3, 12), count = rng.between(9, 16);
  std::string axis = "x-axis [";
  for (int i = 0; i < n; ++i) axis += (i ? ", " : "") + out.name("q" + std::to_string(i));
  out.line(axis + "]");
  for (int s = 0; s < count; ++s) out.line(series(rng, rng.chance(0.5) ? "bar" : "line", n, 0, 900));
  return out.g;
}

// Flows through three to nine columns, big ribbons beside small flows that
// leave a column early and join again later.
Generated sankeyColumns(Rng &rng) {
  SourceWriter out;
  out.g.source = rng.chance(0.3) ? "---\nconfig:\n  sankey:\n    showValues: true\n---\nsankey-beta\n\n" : "sankey-beta\n\n";
  const int columns = rng.between(3, 9);
  std::vector<std::vector<std::string>> names(static_cast<size_t>(columns));
  int id = 0;
  for (int c = 0; c < columns; ++c)
    for (int r = rng.between(1, 4); r > 0; --r) names[size_t(c)].push_back(product(rng, id++));
  std::set<std::string> used;
  const auto flow = [&](const std::string &from, const std::string &to, int value) {
    out.line(from + "," + to + "," + std::to_string(value), 0);
    used.insert(from), used.insert(to);
  };
  for (int c = 0; c + 1 < columns; ++c) {
    const std::vector<std::string> &here = names[size_t(c)], &next = names[size_t(c) + 1];
    for (size_t r = 0; r < std::max(here.size(), next.size()); ++r) {
      flow(here[r % here.size()], next[r % next.size()], rng.between(50, 1000));
      // A small side flow, perhaps skipping a column.
      if (rng.chance(0.5))
        flow(here[r % here.size()], rng.pick(names[size_t(std::min(columns - 1, c + rng.between(1, 2)))]),
             rng.between(1, 10));
    }
  }
  for (const std::string &name : used) out.name(name);
  return out.g;
}

// A chain of flows with one back to an earlier node: the loop is said at
// the line that closes it, never drawn as if it ran one way.
Generated sankeyLoop(Rng &rng) {
  SourceWriter out;
  out.g.source = "sankey-beta\n";
  const int chain = rng.between(2, 7), back = rng.between(0, chain - 2);
  for (int i = 0; i < chain; ++i)
    out.line("N" + std::to_string(i) + ",N" + std::to_string(i + 1) + "," + std::to_string(rng.between(5, 100)), 0);
  out.line("N" + std::to_string(chain) + ",N" + std::to_string(back) + "," + std::to_string(rng.between(1, 5)), 0);
  return out.g;
}

// Two to twelve points within a small square, with long names.
Generated quadrantCrowd(Rng &rng) {
  SourceWriter out;
  out.g.source = "quadrantChart\n";
  if (rng.chance(0.5)) out.line("x-axis " + out.name("Low reach") + " --> " + out.name("High reach"));
  if (rng.chance(0.5)) out.line("y-axis " + out.name("Low effort") + " --> " + out.name("High effort"));
  // Points anywhere, or crowded under a quadrant's title; quadrant names of
  // a word or of a sentence that wraps down among the points (always so
  // over a crowd under its title).
  const bool underTitle = rng.chance(0.5);
  const int cx = underTitle ? rng.pick(std::vector<int>{25, 75}) : rng.between(10, 90),
            cy = underTitle ? rng.pick(std::vector<int>{35, 85}) : rng.between(10, 90), spread = rng.between(2, 10);
  const int crowded = cy > 50 ? (cx > 50 ? 1 : 2) : (cx > 50 ? 4 : 3);
  for (int q = 1; q <= 4; ++q) {
    const bool long_ = underTitle && q == crowded;
    if (!long_ && !rng.chance(0.6)) continue;
    std::string name = "Quadrant " + std::to_string(q);
    for (int w = long_ || rng.chance(0.5) ? rng.between(long_ ? 8 : 4, 16) : 0; w > 0; --w) name += " " + rng.pick(words);
    out.line("quadrant-" + std::to_string(q) + " " + out.name(name));
  }
  const int n = rng.between(2, 12);
  const auto near = [&](int c) {
    const int v = std::max(0, std::min(100, c + rng.between(-spread, spread)));
    return std::to_string(v / 100) + "." + twoDigits(v % 100);
  };
  for (int i = 0; i < n; ++i)
    out.line(out.name(rng.chance(0.5) ? product(rng, i) : "P" + std::to_string(i)) + ": [" + near(cx) + ", " +
             near(cy) + "]");
  return out.g;
}

// A throng: fourteen to twenty-eight points within a few dozen points of
// one spot, more than the places around it hold, each checked beside its
// own dot or at the end of its leader; now and then just over the middle,
// a long title of the quadrant below it under it.
Generated quadrantThrong(Rng &rng) {
  SourceWriter out;
  out.g.source = "quadrantChart\n";
  if (rng.chance(0.5)) out.line("x-axis " + out.name("Low reach") + " --> " + out.name("High reach"));
  if (rng.chance(0.5)) out.line("y-axis " + out.name("Low effort") + " --> " + out.name("High effort"));
  const bool overTitle = rng.chance(0.5);
  const int cx = rng.between(15, 85), cy = overTitle ? rng.between(58, 64) : rng.between(15, 85),
            spread = rng.between(4, 8);
  if (overTitle) {
    std::string name = "Quadrant " + std::to_string(cx > 50 ? 4 : 3);
    for (int w = rng.between(4, 10); w > 0; --w) name += " " + rng.pick(words);
    out.line("quadrant-" + std::to_string(cx > 50 ? 4 : 3) + " " + out.name(name));
  }
  const int n = rng.between(14, 28);
  for (int i = 0; i < n; ++i) {
    const auto near = [&](int c) {
      const int v = std::max(0, std::min(1000, 10 * c + rng.between(-10 * spread, 10 * spread)));
      return std::to_string(v / 1000) + "." + std::string(v % 1000 < 100 ? "0" : "") +
             std::string(v % 1000 < 10 ? "0" : "") + std::to_string(v % 1000);
    };
    out.line(out.name(rng.chance(0.5) ? product(rng, i) : "P" + std::to_string(i)) + ": [" + near(cx) + ", " +
             near(cy) + "]");
    out.notePointPlace();
  }
  return out.g;
}

// Nine to sixteen curves over three to ten axes, or curves and no axis.
Generated radarSeries(Rng &rng) {
  SourceWriter out;
  out.g.source = "radar-beta\n";
  if (rng.chance(0.3)) out.line("title " + product(rng, 99));
  const int axes = rng.chance(0.3) ? 0 : rng.between(3, 16);
  const int curves = axes == 0 ? rng.between(1, 16) : rng.between(9, 16);
  const bool longNames = rng.chance(0.4);
  std::string line = "axis ";
  for (int a = 0; a < axes; ++a)
    line += (a ? ", " : "") + std::string("a") + std::to_string(a) + "[\"" +
            out.name(longNames ? product(rng, a) : "Axis " + std::to_string(a)) + "\"]";
  if (axes) out.line(line);
  for (int c = 0; c < curves; ++c) {
    std::string curve = "curve c" + std::to_string(c) + "[\"" +
                        out.name(longNames ? product(rng, 100 + c) : "Series " + std::to_string(c)) + "\"]{";
    for (int a = 0; a < std::max(axes, 3); ++a) curve += (a ? ", " : "") + std::to_string(rng.between(0, 100));
    out.line(curve + "}");
  }
  return out.g;
}

// Sections and leaves of every depth and size; the checker reads each
// text on the light page and the dark one.
Generated treemapPages(Rng &rng) {
  SourceWriter out;
  out.g.source = "treemap-beta\n";
  const int sections = rng.between(1, 5);
  for (int s = 0; s < sections; ++s) {
    out.line(quoted(out.name("Section " + std::to_string(s))), 0);
    // Now and then a group inside the section, its leaves a level deeper.
    const bool nested = rng.chance(0.4);
    if (nested) out.line(quoted(out.name("Group " + std::to_string(s))));
    const int leaves = rng.between(1, 6);
    for (int l = 0; l < leaves; ++l)
      out.line(quoted(out.name("Leaf " + std::to_string(s) + "." + std::to_string(l))) + ": " +
                   std::to_string(rng.between(200, 1000)),
               nested ? 2 : 1);
  }
  return out.g;
}

TEST(ChartRowShapes, TheCheckerFindsNothingOnAnyVariant) {
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  using K = DiagramSource::Kind;
  expectNoFinding({{"gantt calendar ticks", K::gantt, ganttCalendar},
                   {"gantt markers", K::gantt, ganttMarkers},
                   {"exact values", K::unknown, exactValues},
                   {"xy data labels", K::xychart, xyLabels},
                   {"xy long categories", K::xychart, xyCategories},
                   {"xy many series", K::xychart, xySeries},
                   {"xy bars side by side", K::xychart, xyBarsSideBySide},
                   {"xy bars among lines", K::xychart, xyBarsAmongLines},
                   {"sankey columns", K::sankey, sankeyColumns},
                   {"quadrant crowd", K::quadrant, quadrantCrowd},
                   {"quadrant throng", K::quadrant, quadrantThrong},
                   {"radar many series", K::radar, radarSeries},
                   {"treemap pages", K::treemap, treemapPages}},
                  variants, 0xc4a70000ull);
}

TEST(ChartRowShapes, ASankeyLoopIsAnErrorAtItsClosingLine) {
  for (int n = 0; n < variants; ++n) {
    Rng rng(0xc4a70000ull + uint64_t(n));
    const Generated g = sankeyLoop(rng);
    const std::optional<DiagramSource::Error> error = FigureLayouts::sankeyCycle(DiagramSource::parse(g.source));
    ASSERT_TRUE(error) << g.source;
    EXPECT_EQ(error->line, int(std::count(g.source.begin(), g.source.end(), '\n'))) << g.source;
    EXPECT_NE(error->message.find("closes a loop"), std::string::npos) << error->message;
  }
}

}  // namespace
}  // namespace lumard::diagramcheck
