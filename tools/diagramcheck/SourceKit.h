// What every source generator draws from: a seeded random stream that gives
// the same numbers on every machine, and labels of every length a diagram
// meets (one letter, words, long sentences, one very long word, line
// breaks, words of other scripts and emoji).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lumard::diagramcheck {

class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t next();
  // 0 ... n-1 (0 when n is 0).
  size_t below(size_t n) { return n == 0 ? 0 : size_t(next() % n); }
  int between(int low, int high) { return low + int(below(size_t(high - low + 1))); }
  bool chance(double p) { return double(next() >> 11) * 0x1.0p-53 < p; }
  template <class T>
  const T &pick(const std::vector<T> &from) {
    return from[below(from.size())];
  }

 private:
  uint64_t state_;
};

// A text of the source a reader must find in the scene (or in its
// description, counted by a "more" line), and what it is when the kind's
// rules treat it apart (an exception of the checker names the role).
struct Element {
  std::string text;
  std::string role;  // empty for an ordinary element
  // A link's label: the texts shown by the two things it joins, so a
  // reader's "which line is this label's" has an answer; empty elsewhere
  // or where an end shows no text of its own.
  std::string from{}, to{};
  // A point's name: the point's place as the source gives it (a quadrant
  // point's x and y, a map component's visibility and evolution), so its
  // dot can be told from the others.
  std::optional<std::pair<double, double>> at{};
};

// A value a chart shows over its bar: the bar of the `series`th bar series
// in the `category`th category (both from 0).
struct DataLabel {
  std::string value;
  int category = 0, series = 0;
};

// A generated diagram: its source and its elements.
struct Generated {
  std::string source;
  std::vector<Element> elements;
  std::vector<DataLabel> dataLabels{};  // where the chart labels its bars
};

// Keeps the data labels a reader can tie to one bar: a value the chart
// shows twice (by two bars, or a bar and a line's point), or one as round
// as an axis tick, is no one bar's. `shown` counts each value written.
void keepOwnDataLabels(Generated &g, const std::map<std::string, int> &shown);

// Writes a source line by line and notes its elements.
struct SourceWriter {
  Generated g;
  // The line indented by two spaces per depth.
  void line(const std::string &text, int depth = 1) { g.source += std::string(size_t(2 * depth), ' ') + text + "\n"; }
  // Notes `text` as an element and gives it back for the source.
  std::string name(const std::string &text, const std::string &role = {}) {
    g.elements.push_back({text, role, {}, {}});
    return text;
  }
  // Notes what the thing with identifier `id` shows, for the links to it.
  std::string shows(const std::string &id, const std::string &text) {
    shown[id] = text;
    return text;
  }
  // Notes `text` as the label of a link from `from` to `to` (identifiers)
  // and gives it back for the source.
  std::string linkLabel(const std::string &text, const std::string &from, const std::string &to) {
    const auto shownBy = [&](const std::string &id) {
      const auto it = shown.find(id);
      return it == shown.end() ? std::string() : it->second;
    };
    g.elements.push_back({text, {}, shownBy(from), shownBy(to)});
    return text;
  }
  // Notes the place "[x, y]" the last line gives as its last element's.
  void notePointPlace() {
    const size_t open = g.source.rfind('[');
    g.elements.back().at = std::pair{std::stod(g.source.substr(open + 1)), std::stod(g.source.substr(g.source.find(',', open) + 1))};
  }
  std::map<std::string, std::string> shown;  // identifier -> the text it shows
};

inline std::string quoted(const std::string &s) { return "\"" + s + "\""; }

struct Labels {
  bool lineBreaks = true;  // may hold "<br>"
  bool longWord = true;    // may be one very long word
  bool sentences = true;   // may be a long sentence
  bool nonAscii = true;    // may hold CJK, Hangul, accented, right-to-left or emoji words
};

// A label of one to many words, the `n`th of its diagram: distinct labels
// keep a number, so a lost one can be told apart.
std::string label(Rng &rng, int n, Labels kinds = {});
// A short name made of letters and digits only, usable as an identifier.
std::string ident(int n);
// The count of elements a diagram of this size has: 2 to 40, most small.
int elementCount(Rng &rng);
// The depth of an indented outline's next line: one deeper (up to
// `deepest`) after a line that opens, else now and then back to some
// shallower depth (down to `top`).
int nextDepth(Rng &rng, int depth, bool opens, int top, int deepest);

}  // namespace lumard::diagramcheck
