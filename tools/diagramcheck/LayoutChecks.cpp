#include "LayoutChecks.h"

#include "CheckParts.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdio>
#include <map>
#include <optional>

#include "engine/diagram/render/DiagramRenderer.h"
#include "platform/unicode/Utf.h"

namespace lumard::diagramcheck {

namespace {

using graphics::Point;
using graphics::Rect;
using K = DiagramSource::Kind;

const std::vector<KindRules> &rulesTable() {
  // edges: the kinds whose lines join boxes, with heads at their ends; in
  // the others an unfilled path between two filled shapes is a grid line,
  // an axis or a ribbon's edge.
  // scrolls: the kinds that grow down as they gain elements.
  static const std::vector<KindRules> table = {
      {K::flowchart, true, true},     {K::sequence, true, true},   {K::classDiagram, true, true},
      {K::state, true, true},         {K::er, true, true},         {K::journey, false, false},
      {K::gantt, false, true},        {K::pie, false, false},      {K::quadrant, false, false},
      {K::requirement, true, true},   {K::gitgraph, true, true, true}, {K::c4, true, true},
      {K::mindmap, true, true},       {K::timeline, false, true},  {K::zenuml, true, true},
      {K::sankey, false, true},       {K::xychart, false, false},  {K::block, true, true},
      {K::packet, false, true},       {K::kanban, false, true},    {K::architecture, true, true},
      {K::radar, false, false},       {K::treemap, false, false},  {K::venn, false, false},
      {K::ishikawa, true, true},      {K::usecase, true, true},    {K::swimlane, true, true},
      {K::agentflow, true, true},     {K::eventmodeling, true, true}, {K::wardley, true, false},
      {K::cynefin, true, false},      {K::treeview, false, true},  {K::railroad, true, true},
      {K::info, false, false},
  };
  return table;
}

// Whether an opaque filled shape hides part of a box: some point of the
// box, a hair inside it, lies within the shape's outline.
bool hides(const SceneItem &shape, const Rect &box) {
  if (!overlaps(shape.box, box, hair)) return false;
  const Rect common = shape.box.intersection(box).insetBy(hair / 2, hair / 2);
  for (int i = 0; i <= 4; ++i)
    for (int j = 0; j <= 2; ++j)
      if (encloses(shape.segments, {common.minX() + common.width() * i / 4, common.minY() + common.height() * j / 2}))
        return true;
  return false;
}

void textChecks(K kind, const SceneReading &read, std::vector<Finding> &out) {
  std::vector<const SceneItem *> texts;
  for (const SceneItem &item : read.items)
    if (item.role == Role::text) texts.push_back(&item);
  for (size_t i = 0; i < texts.size(); ++i)
    for (size_t j = i + 1; j < texts.size(); ++j)
      if (overlaps(texts[i]->box, texts[j]->box, hair) &&
          !excepted(kind, Invariant::textOverText, {read, texts[i], texts[j]}))
        out.push_back({Invariant::textOverText, quote(*texts[i]) + " " + where(texts[i]->box) + " meets " +
                                                    quote(*texts[j]) + " " + where(texts[j]->box)});
  for (const SceneItem *text : texts)
    for (const SceneItem &shape : read.items)
      if (shape.index > text->index && isShape(shape.role) && shape.opaque && hides(shape, text->box) &&
          !excepted(kind, Invariant::textUnderShape, {read, text, &shape}))
        out.push_back({Invariant::textUnderShape,
                       quote(*text) + " " + where(text->box) + " under shape " + where(shape.box)});
}

// Runs of white space as one space and line breaks as spaces: a label
// keeps its words wherever it wraps.
std::string words(std::string text) {
  for (const char *br : {"<br/>", "<br />", "<br>"})
    for (size_t at = 0; (at = text.find(br, at)) != std::string::npos;) text.replace(at, std::string(br).size(), " ");
  std::string out;
  for (char c : text) {
    const bool blank = c == ' ' || c == '\n' || c == '\t';
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// A label as read from the scene: the lines of one text drawn one under
// the other, their characters without spaces, and where a space or a line
// break stood before each character.
struct LabelRun {
  std::u32string chars;
  std::vector<bool> breakBefore;
  std::vector<const SceneItem *> lines;
  std::vector<uint32_t> lineOf;  // of each character, into `lines`
};

// A line's height to a reader is at least its font's capitals' (about 0.7
// of its size): a line of small letters without ascenders ("one") has
// shorter ink, not a wider gap after it.
double lineHeight(const SceneItem &text) { return std::max(text.box.height(), 0.7 * text.fontSize); }

bool continues(const SceneItem &above, const SceneItem &below) {
  const double gap = below.box.minY() - above.box.maxY();
  return below.box.minY() > above.box.minY() + hair && gap <= 1.6 * std::max(lineHeight(above), lineHeight(below)) &&
         overlaps(above.box.insetBy(0, -gap - hair), below.box, 0);
}

bool blank(char32_t c) { return c == ' ' || c == '\t' || c == '\n'; }

// Text lines in drawing order: a label's lines follow one another.
std::vector<LabelRun> labelRuns(const SceneReading &read) {
  std::vector<LabelRun> out;
  const SceneItem *last = nullptr;
  for (const SceneItem &item : read.items) {
    if (item.role != Role::text) continue;
    if (!last || !continues(*last, item)) out.emplace_back();
    LabelRun &run = out.back();
    run.lines.push_back(&item);
    bool gap = true;
    for (char32_t c : unicode::decodeUtf8Scalars(item.text)) {
      if (blank(c)) {
        gap = true;
        continue;
      }
      run.chars += c;
      run.breakBefore.push_back(gap);
      run.lineOf.push_back(uint32_t(run.lines.size() - 1));
      gap = false;
    }
    last = &item;
  }
  return out;
}

std::u32string unspaced(const std::string &text) {
  std::u32string out;
  for (char32_t c : unicode::decodeUtf8Scalars(text))
    if (!blank(c)) out += c;
  return out;
}

// Letters and digits of any script stand inside words.
bool wordChar(char32_t c) { return c > 0x7F || std::isalnum(int(c)) != 0; }

// Whether place `at` of a label falls inside a run of '?' (glyphs read back
// as no one character: a ligature, a right-to-left word's shaped letters)
// within one word: such a run stands for those characters together, so a
// name matches all of it or none.
bool insideUnread(const LabelRun &run, size_t at) {
  return at > 0 && at < run.chars.size() && run.chars[at - 1] == U'?' && run.chars[at] == U'?' &&
         !run.breakBefore[at];
}

// Where a label shows `name` (without spaces) as words of its own: the
// first character's place; none where it does not. A '?' of the label
// stands for any character, and the match neither starts nor ends inside
// a word of the label or a run of '?'.
std::optional<size_t> foundAt(const LabelRun &run, const std::u32string &name, size_t from = 0) {
  if (name.empty()) return 0;
  const std::u32string &text = run.chars;
  for (size_t at = from; at + name.size() <= text.size(); ++at) {
    // A one-character name is found only as itself: a '?' is no sign of it.
    size_t i = 0;
    while (i < name.size() && (text[at + i] == name[i] || (text[at + i] == U'?' && name.size() > 1))) ++i;
    if (i != name.size()) continue;
    const size_t end = at + name.size();
    const bool starts = at == 0 || run.breakBefore[at] || !wordChar(text[at - 1]) || !wordChar(name.front());
    const bool ends = end == text.size() || run.breakBefore[end] || !wordChar(text[end]) || !wordChar(name.back());
    if (starts && ends && !insideUnread(run, at) && !insideUnread(run, end)) return at;
  }
  return std::nullopt;
}

bool shows(const LabelRun &run, const std::u32string &name) { return foundAt(run, name).has_value(); }

// How many times a label shows `name`, apart.
size_t timesShown(const LabelRun &run, const std::u32string &name) {
  if (name.empty()) return 1;
  size_t times = 0;
  for (std::optional<size_t> at = foundAt(run, name); at; at = foundAt(run, name, *at + name.size())) ++times;
  return times;
}

// Where a label shows `name` cut short, at or after `from`: its first
// characters (at least four) from the start of a word, ended by "…". Gives
// the place past the "…", or 0 where it shows none.
size_t showsCut(const LabelRun &run, const std::u32string &name, size_t from) {
  constexpr size_t kLeast = 4;
  const std::u32string &text = run.chars;
  for (size_t at = from; at < text.size(); ++at) {
    if ((at > 0 && !run.breakBefore[at] && wordChar(text[at - 1])) || insideUnread(run, at)) continue;
    size_t i = 0;
    while (at + i < text.size() && i < name.size() && (text[at + i] == name[i] || text[at + i] == U'?')) ++i;
    if (i >= std::min(kLeast, name.size()) && at + i < text.size() && text[at + i] == U'\u2026') return at + i + 1;
  }
  return 0;
}

// The count a "... and N more ..." line gives, 0 for another text.
size_t moreCount(const std::string &text) {
  const size_t and_ = text.find("and ");
  const size_t more = text.find(" more");
  if (and_ == std::string::npos || more == std::string::npos || more < and_) return 0;
  size_t n = 0;
  for (size_t i = and_ + 4; i < more; ++i)
    if (std::isdigit(static_cast<unsigned char>(text[i]))) n = n * 10 + size_t(text[i] - '0');
  return n;
}

void elementChecks(K kind, const DiagramScene &scene, const SceneReading &read, const Generated &generated,
                   std::vector<Finding> &out) {
  const std::vector<LabelRun> runs = labelRuns(read);
  // Where each label's next cut name may start: names cut alike and drawn
  // one under the other in turn (staggered axis names) read as one label.
  std::vector<size_t> cutFrom(runs.size(), 0);
  size_t counted = 0;
  for (const DiagramScene::Label &label : scene.labels) counted += moreCount(unicode::encodeUtf8(label.text));
  const std::string described = words(unicode::encodeUtf8(scene.description));
  std::vector<const Element *> missing;
  // Times the labels show each name taken by elements of that name so far:
  // two elements of one name (a category and an axis titled alike) need
  // it shown twice.
  std::map<std::u32string, size_t> taken;
  for (const Element &element : generated.elements) {
    const std::string name = words(element.text);
    const std::u32string bare = unspaced(name);
    size_t showing = 0;
    for (const LabelRun &r : runs) showing += timesShown(r, bare);
    if (taken[bare] < showing) {
      ++taken[bare];
      continue;
    }
    if (excepted(kind, Invariant::elementLost, {read, nullptr, nullptr, &element})) continue;
    const bool isDescribed = described.find(name) != std::string::npos;
    // A name cut short in the picture is drawn while the description has
    // it whole; a cut label stands for one name only (the first it fits, in
    // the source's order), as names sharing their first letters are cut
    // alike.
    if (isDescribed) {
      size_t r = 0, past = 0;
      while (r < runs.size() && !(past = showsCut(runs[r], bare, cutFrom[r]))) ++r;
      if (r < runs.size()) {
        cutFrom[r] = past;
        continue;
      }
    }
    if (counted > 0 && isDescribed) {
      missing.push_back(&element);
      continue;
    }
    out.push_back({Invariant::elementLost, "\"" + name.substr(0, 60) + "\" is " +
                                              (isDescribed ? "described, not drawn, with no \"more\" line"
                                                           : "neither drawn nor described")});
  }
  // A "more" line counts exactly the elements it stands for.
  if (!missing.empty() && missing.size() != counted)
    out.push_back({Invariant::elementLost, std::to_string(missing.size()) + " elements left out, \"more\" lines count " +
                                              std::to_string(counted) + ", first \"" +
                                              words(missing.front()->text).substr(0, 60) + "\""});
}

}  // namespace

std::vector<const SceneItem *> shownBy(const SceneReading &read, const std::string &text) {
  const std::u32string bare = unspaced(words(text));
  const std::vector<LabelRun> runs = labelRuns(read);
  const LabelRun *found = nullptr;
  for (const LabelRun &run : runs) {
    if (!shows(run, bare)) continue;
    if (found) return {};
    found = &run;
  }
  return found ? found->lines : std::vector<const SceneItem *>{};
}

std::vector<const SceneItem *> linesShowing(const SceneReading &read, const std::string &text) {
  const std::u32string bare = unspaced(words(text));
  const std::vector<LabelRun> runs = labelRuns(read);
  std::optional<std::pair<const LabelRun *, size_t>> found;
  for (const LabelRun &run : runs) {
    const std::optional<size_t> at = foundAt(run, bare);
    if (!at) continue;
    if (found) return {};
    found = {&run, *at};
  }
  if (!found) return {};
  const auto &[run, at] = *found;
  if (bare.empty() || run->lineOf.empty()) return run->lines;
  return {run->lines.begin() + run->lineOf[at], run->lines.begin() + run->lineOf[at + bare.size() - 1] + 1};
}

double gapBetween(const Rect &a, const Rect &b) {
  const double dx = std::max({0.0, a.minX() - b.maxX(), b.minX() - a.maxX()});
  const double dy = std::max({0.0, a.minY() - b.maxY(), b.minY() - a.maxY()});
  return std::hypot(dx, dy);
}

bool overlaps(const Rect &a, const Rect &b, double by) {
  const double w = std::min(a.maxX(), b.maxX()) - std::max(a.minX(), b.minX());
  const double h = std::min(a.maxY(), b.maxY()) - std::max(a.minY(), b.minY());
  return w > by && h > by;
}

bool partOf(const Rect &inner, const Rect &outer) {
  return inner.minX() >= outer.minX() - hair && inner.maxX() <= outer.maxX() + hair &&
         inner.minY() >= outer.minY() - hair && inner.maxY() <= outer.maxY() + hair;
}

bool small(const Rect &box) { return std::max(box.width(), box.height()) <= arrowheadSide; }

bool isShape(Role r) { return r == Role::node || r == Role::container || r == Role::labelBox || r == Role::arrowhead; }

bool excepted(K kind, Invariant invariant, const Case &c) {
  for (const Exception &e : exceptions())
    if (e.kind == kind && e.invariant == invariant && e.applies(c)) return true;
  return false;
}

std::string where(const Rect &r) {
  char out[96];
  std::snprintf(out, sizeof out, "(%.0f, %.0f, %.0f x %.0f)", r.minX(), r.minY(), r.width(), r.height());
  return out;
}

std::string quote(const SceneItem &text) { return "\"" + text.text.substr(0, 40) + "\""; }

std::string_view invariantName(Invariant invariant) {
  static const char *names[invariantCount] = {
      "source read",  "text over text", "text under shape", "edge through node", "arrowhead covered",
      "element lost", "too large",      "line through text", "edge end away",    "edges together",
      "heads meet",   "label away",     "text too small",    "low contrast"};
  return names[int(invariant)];
}

const KindRules &rulesOf(K kind) {
  for (const KindRules &rules : rulesTable())
    if (rules.kind == kind) return rules;
  static const KindRules none{K::unknown, false, true};
  return none;
}

bool hasRole(const Case &c, std::string_view role) { return c.element && c.element->role == role; }
bool emptySubgraph(const Case &c) { return hasRole(c, "empty subgraph title"); }

// A participant's lifeline: in a sequence every upright straight line is
// one (messages run across, frames and boxes are closed outlines), down
// from its header whatever its symbol, to its footer or the diagram's end.
bool lifeline(const Case &c) {
  return c.a && c.a->role == Role::edge && c.a->box.width() <= 1 && c.a->box.height() > arrowheadSide;
}

// A highlight: a translucent fill without an outline, laid under the rows
// it marks (a rect's tint, or that tint again under a text's backing).
bool highlight(const Case &c) { return c.b && c.b->paint && !c.b->stroked && !c.b->opaque; }

// A line between a fragment's branches: level, from one side of the
// fragment's frame to the other. It ends on the frame, at no node.
bool branchSeparator(const Case &c) {
  if (!c.a || c.a->box.height() > hair) return false;
  return std::any_of(c.scene.items.begin(), c.scene.items.end(), [&](const SceneItem &frame) {
    return &frame != c.a && frame.stroked && !frame.paint && std::abs(frame.box.minX() - c.a->box.minX()) <= hair &&
           std::abs(frame.box.maxX() - c.a->box.maxX()) <= hair && frame.box.minY() < c.a->box.minY() &&
           frame.box.maxY() > c.a->box.maxY();
  });
}

// A participant's figure drawn inside the translucent box that groups it:
// its strokes, read as a line, lie wholly inside the box, a ground.
bool insideGroupBox(const Case &c) { return c.a && c.b && !c.b->opaque && partOf(c.a->box, c.b->box); }

// A narrow filled and outlined rectangle at least as high as the
// shortest bar (a triangle head has three sides).
bool isBar(const SceneItem &item) {
  return item.paint && item.stroked && item.box.width() <= 12 && item.box.height() >= 7.5 && item.segments.size() >= 4;
}

// An activation bar: a narrow upright box that a lifeline runs through
// from end to end, or that stands on such a bar beside it and within its
// height (a nested activation). It belongs to its lifeline, which a
// message may cross.
bool onLifeline(const SceneReading &scene, const SceneItem *bar) {
  if (!bar || !isBar(*bar)) return false;
  for (size_t depth = 0; bar && depth <= 64; ++depth) {
    const Rect &box = bar->box;
    const auto on = [&](const SceneItem &line) {
      return line.stroked && !line.paint && line.box.width() <= 1 && line.box.minX() > box.minX() + hair &&
             line.box.maxX() < box.maxX() - hair && line.box.minY() <= box.minY() + hair &&
             line.box.maxY() >= box.maxY() - hair;
    };
    if (std::any_of(scene.items.begin(), scene.items.end(), on)) return true;
    const SceneItem *under = nullptr;
    for (const SceneItem &other : scene.items)
      if (&other != bar && isBar(other) && other.box.minX() < box.minX() && other.box.maxX() > box.minX() &&
          other.box.minY() <= box.minY() + hair && other.box.maxY() >= box.maxY() - hair)
        under = &other;
    bar = under;
  }
  return false;
}
bool barOnLifeline(const Case &c) { return onLifeline(c.scene, c.b); }

// A call's head on the short activation bar it opens: a bar only as high
// as a head is read as a mark, not a node, so the end is measured to the
// bar under it instead.
bool headOnShortBar(const Case &c) {
  if (!c.a) return false;
  for (const SceneItem &head : c.scene.items) {
    if (head.role != Role::arrowhead || head.headOf != c.a->index) continue;
    for (const SceneItem &bar : c.scene.items)
      if (bar.paint && bar.stroked && bar.box.width() <= 12 && bar.box.height() < arrowheadSide &&
          bar.index != head.index && overlaps(bar.box.insetBy(-endTouch, -endTouch), head.box, 0) &&
          std::any_of(head.segments.begin(), head.segments.end(), [&](const Segment &s) {
            return distance(s.from, bar.box) <= hair || distance(s.to, bar.box) <= hair;
          }))
        return true;
  }
  return false;
}

// A short activation bar near a lifeline's end is read as that line's
// head; the head of the call it starts with meets it there, its tip on
// the bar's side.
bool barAsHead(const Case &c) {
  if (!c.a || !c.b) return false;
  for (const auto &[bar, head] : {std::pair{c.a, c.b}, std::pair{c.b, c.a}})
    if (onLifeline(c.scene, bar) && !isBar(*head) &&
        (std::abs(head->box.maxX() - bar->box.minX()) <= hair || std::abs(head->box.minX() - bar->box.maxX()) <= hair))
      return true;
  return false;
}

// An autonumber's mark: a filled mark without an outline, no higher than
// a three-digit circle, centred on its message's start or on the lifeline
// that start stands on.
bool numberMark(const Case &c) {
  if (!c.a || !c.b || !c.b->paint || c.b->stroked || c.b->box.height() > 32 || c.a->segments.empty()) return false;
  const Point centre{c.b->box.midX(), c.b->box.midY()};
  if (c.a->box.width() <= 1) return std::abs(c.a->box.midX() - centre.x) <= hair;
  // A destroyed participant's lifeline ends where its last message leaves,
  // and the reading joins the two into one line: the start is then a corner.
  for (const Segment &s : c.a->segments)
    for (const Point p : {s.from, s.to})
      if (std::hypot(p.x - centre.x, p.y - centre.y) <= endTouch) return true;
  return false;
}

// A message's head drawn with strokes (a cross, an open chevron): read
// alone it is a short line of two strokes, no line between nodes.
bool strokedHead(const Case &c) {
  return c.a && c.a->box.width() <= 12 && c.a->box.height() <= 12 && c.a->segments.size() == 2;
}

// A message's label stands over its arrow, a fragment's text under its
// frame's top or a branch's separator: lines along the label, within one
// of its lines. A sequence's arrows run between lifelines, not nodes, so
// they are not read as edges; a lifeline crossing the label is no line of it.
bool overItsLine(const Case &c) {
  if (!c.a || !c.b) return false;
  const Rect &paper = c.b->box;
  for (const SceneItem &item : c.scene.items) {
    if (!item.stroked || item.role == Role::arrowhead || !overlaps(item.box.insetBy(0, -c.a->box.height()), paper, 0))
      continue;
    for (const Segment &s : item.segments) {
      const double dx = std::abs(s.to.x - s.from.x), dy = std::abs(s.to.y - s.from.y);
      if (dy <= dx / 2 && std::max(s.from.x, s.to.x) > paper.minX() && std::min(s.from.x, s.to.x) < paper.maxX() &&
          distance(s, paper) <= c.a->box.height() + hair)
        return true;
    }
  }
  return false;
}

// A map component's circle: round, 12 across, its ring 6 from its centre.
constexpr double componentRing = 6;
bool componentCircle(const SceneItem &s) {
  return std::abs(s.box.width() - 2 * componentRing) <= hair && std::abs(s.box.height() - 2 * componentRing) <= hair &&
         s.segments.size() >= 8;
}

// Two component circles whose rims meet or overlap, the one not drawn over
// the other: each stands at its own coordinates, which lie less than a
// circle apart.
bool componentsTouching(const Case &c) {
  if (!c.a || !c.b) return false;
  if (!componentCircle(*c.a) || !componentCircle(*c.b)) return false;
  const double apart = std::hypot(c.a->box.midX() - c.b->box.midX(), c.a->box.midY() - c.b->box.midY());
  return apart > 2 && apart < 12 + hair;
}

// The ends of an edge drawn as one straight line: every point of its path
// lies on the line from its start to its end.
std::optional<Segment> straightLine(const SceneItem &edge) {
  if (edge.segments.empty()) return std::nullopt;
  const Segment whole{edge.segments.front().from, edge.segments.back().to};
  if (std::hypot(whole.to.x - whole.from.x, whole.to.y - whole.from.y) <= hair) return std::nullopt;
  for (const Segment &s : edge.segments)
    if (distance(s.from, whole) > 0.5 || distance(s.to, whole) > 0.5) return std::nullopt;
  return whole;
}

// The centre of the component circle whose ring an end stands on.
std::optional<Point> ringAt(const SceneReading &read, Point end) {
  std::optional<Point> out;
  double nearest = componentRing + hair;
  for (const SceneItem &item : read.items)
    if (componentCircle(item))
      if (const double d = std::hypot(item.box.midX() - end.x, item.box.midY() - end.y); d <= nearest) {
        nearest = d;
        out = Point{item.box.midX(), item.box.midY()};
      }
  return out;
}

bool properlyCross(const Segment &l, const Segment &m) {
  const auto side = [](Point p, Point q, Point r) { return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x); };
  return side(l.from, l.to, m.from) * side(l.from, l.to, m.to) < 0 &&
         side(m.from, m.to, l.from) * side(m.from, m.to, l.to) < 0;
}

// Two map links, each one straight line between the rings of two of four
// different components (or one an evolve arrow, from its component along
// its row to its evolved place), that cross at a slant too shallow to read
// apart near the crossing. A map aims each line at its circles' centres, which
// stand at the source's coordinates, so the slant is the source's. The
// layout may move an end round its ring, across its line, which uncrosses
// the two only where the other line runs through that end's circle (the
// end then moves to the rim beyond it); past the ring, parting them would
// drive the other line through the circle, which reads worse than the
// crossing. So every circle standing clear of the other line, the
// crossing is the source's.
constexpr double evolveHeadRoom = 8;
bool fixedCrossing(const Case &c) {
  if (!c.a || !c.b) return false;
  const std::optional<Segment> a = straightLine(*c.a), b = straightLine(*c.b);
  if (!a || !b || !properlyCross(*a, *b)) return false;
  // An evolve arrow runs from its component's centre to a head's length
  // short of its evolved place's circle: its far end counts at the circle
  // that lies that far on along it.
  std::vector<Point> centres;
  for (const auto &[line, end] : {std::pair{*a, a->from}, std::pair{*a, a->to}, std::pair{*b, b->from}, std::pair{*b, b->to}}) {
    const Point other = end.x == line.from.x && end.y == line.from.y ? line.to : line.from;
    const double length = std::hypot(end.x - other.x, end.y - other.y);
    const Point on{end.x + (end.x - other.x) / length * evolveHeadRoom, end.y + (end.y - other.y) / length * evolveHeadRoom};
    const bool alongRow = std::abs(end.y - other.y) <= hair;
    if (std::optional<Point> centre = ringAt(c.scene, end); centre || (alongRow && (centre = ringAt(c.scene, on))))
      centres.push_back(*centre);
  }
  if (centres.size() != 4) return false;
  for (size_t i = 0; i < 4; ++i)
    for (size_t j = i + 1; j < 4; ++j)
      if (std::hypot(centres[i].x - centres[j].x, centres[i].y - centres[j].y) <= hair) return false;
  const Segment ca{centres[0], centres[1]}, cb{centres[2], centres[3]};
  const double off = componentRing;
  return properlyCross(ca, cb) && distance(cb.from, ca) > off && distance(cb.to, ca) > off &&
         distance(ca.from, cb) > off && distance(ca.to, cb) > off;
}

// A map link short enough to be read as a head: one straight unfilled
// line from one component's ring to another's. A map draws no head of a
// lone line (a flow's heads are filled triangles), so it is a link between
// two near circles, ending at both.
bool shortLink(const Case &c) {
  for (const SceneItem *item : {c.a, c.b}) {
    if (!item || item->paint || !item->stroked) continue;
    const std::optional<Segment> line = straightLine(*item);
    if (!line) continue;
    const std::optional<Point> from = ringAt(c.scene, line->from), to = ringAt(c.scene, line->to);
    if (from && to && std::hypot(from->x - to->x, from->y - to->y) > hair) return true;
  }
  return false;
}

// A text's backing: paper under a text that a stroked line crosses, so the
// line breaks round its letters.
bool crossedBacking(const Case &c) {
  if (!c.a || !c.b) return false;
  const Rect &paper = c.b->box;
  return std::any_of(c.scene.items.begin(), c.scene.items.end(), [&](const SceneItem &item) {
    return item.stroked && item.role != Role::arrowhead && item.index < c.b->index && overlaps(item.box, paper, 0) &&
           std::any_of(item.segments.begin(), item.segments.end(),
                       [&](const Segment &s) { return distance(s, paper) <= hair; });
  });
}

// A line with an end inside the region: a Cynefin transition runs between
// its domains' centres.
bool endInsideRegion(const Case &c) {
  if (!c.a || !c.b || c.a->segments.empty() || c.b->segments.empty()) return false;
  const Point ends[] = {c.a->segments.front().from, c.a->segments.back().to};
  return std::any_of(std::begin(ends), std::end(ends),
                     [&](Point p) { return c.b->box.contains(p) && encloses(c.b->segments, p); });
}

// Two lines leaving one point or meeting at one: the branches of a
// railroad choice.
bool oneSplit(const Case &c) {
  if (!c.a || !c.b || c.a->segments.empty() || c.b->segments.empty()) return false;
  // The branches' paths start and end at one point exactly.
  const auto same = [](Point p, Point q) { return std::hypot(p.x - q.x, p.y - q.y) <= 0.05; };
  return same(c.a->segments.front().from, c.b->segments.front().from) ||
         same(c.a->segments.back().to, c.b->segments.back().to);
}

// A line's end by the box on another line of the rail, or on its own
// farther along: a railroad fork or join, where the rail splits into a
// choice's branches or a loop's track, which a row of boxes above may
// stand close over.
bool atFork(const Case &c) {
  if (!c.a || !c.b || c.a->segments.empty()) return false;
  const int end = distance(endPoint(*c.a, 0), c.b->box) <= distance(endPoint(*c.a, 1), c.b->box) ? 0 : 1;
  const Point p = endPoint(*c.a, end);
  const auto same = [](Point u, Point v) { return std::hypot(u.x - v.x, u.y - v.y) <= 0.05; };
  const auto on = [&](const Segment &s) { return distance(p, s) <= 0.5; };
  // The line's own segments more than a hair along from the end; pieces
  // read into it repeat its segments, so those by the end are no other line.
  std::vector<Segment> own = c.a->segments, byEnd;
  if (end == 0) std::reverse(own.begin(), own.end());
  for (double along = 0; !own.empty() && along <= 2; own.pop_back()) {
    along += std::hypot(own.back().to.x - own.back().from.x, own.back().to.y - own.back().from.y);
    byEnd.push_back(own.back());
  }
  if (std::any_of(own.begin(), own.end(), on)) return true;
  const auto repeats = [&](const Segment &s) {
    return std::any_of(byEnd.begin(), byEnd.end(), [&](const Segment &t) {
      return (same(s.from, t.from) && same(s.to, t.to)) || (same(s.from, t.to) && same(s.to, t.from));
    });
  };
  return std::any_of(c.scene.items.begin(), c.scene.items.end(), [&](const SceneItem &line) {
    return &line != c.a && line.stroked && !line.paint &&
           std::any_of(line.segments.begin(), line.segments.end(),
                       [&](const Segment &s) { return on(s) && !repeats(s); });
  });
}

// A line from one region into another that meets it only at a corner, as
// a Cynefin transition between opposite quadrants: no way between them
// keeps off what stands at that corner, the confusion ellipse and the
// corners of the two other quadrants. It crosses a region no deeper than
// half the region's width from the corner: a line across the middle of a
// third quadrant still counts.
bool acrossCorner(const Case &c) {
  if (!c.a || !c.b || c.a->segments.empty()) return false;
  const auto regionsAt = [&](Point p) {
    std::vector<const SceneItem *> out;
    for (const SceneItem &item : c.scene.items)
      if (item.role == Role::node && !small(item.box) && item.box.contains(p) && encloses(item.segments, p))
        out.push_back(&item);
    return out;
  };
  const double reach = std::max(c.b->box.width(), c.b->box.height()) / 2;
  for (const SceneItem *x : regionsAt(c.a->segments.front().from))
    for (const SceneItem *y : regionsAt(c.a->segments.back().to)) {
      const Rect meet = x->box.insetBy(-3, -3).intersection(y->box.insetBy(-3, -3));
      if (x == y || meet.isEmpty() || meet.width() > 8 || meet.height() > 8) continue;
      const Point corner{meet.midX(), meet.midY()};
      if (!c.b->box.insetBy(-4, -4).contains(corner)) continue;
      const std::vector<Point> points = samples(*c.a);
      if (std::all_of(points.begin(), points.end(), [&](Point p) {
            return !(c.b->box.contains(p) && encloses(c.b->segments, p)) ||
                   std::hypot(p.x - corner.x, p.y - corner.y) <= reach;
          }))
        return true;
    }
  return false;
}

const std::vector<Exception> &exceptions() {
  // Few and named: each row says which items and why the kind's rules put
  // them so. A row never stands for a whole invariant of a kind.
  static const std::vector<Exception> table = {
      {K::flowchart, Invariant::elementLost, "the title of a subgraph without members",
       "an empty subgraph is laid out as a 0 x 0 node and no cluster, so nothing of it is drawn", emptySubgraph},
      {K::swimlane, Invariant::elementLost, "the title of a top-level subgraph without members",
       "only a top-level subgraph with members becomes a lane; an empty one is an empty subgraph, not drawn",
       emptySubgraph},
      {K::agentflow, Invariant::elementLost, "the name of a flow without members",
       "a flow is a subgraph of the flowchart family; without members it is not drawn", emptySubgraph},
      {K::block, Invariant::elementLost, "a [\"...\"] label holding <br>",
       "the block parser takes a quoted bracket label as written, decoding only character references, so a "
       "line-break tag stays text",
       [](const Case &c) { return hasRole(c, "quoted label with <br>"); }},
      {K::sequence, Invariant::edgeThroughNode, "a lifeline and the activation bars and notes on it",
       "activations stand on their participant's lifeline and a note over participants spans theirs: the "
       "lifeline runs on under them by the sequence diagram's rules",
       lifeline},
      {K::zenuml, Invariant::edgeThroughNode, "a lifeline and the activation bars and notes on it",
       "as in a sequence diagram, a participant's calls stand on its lifeline", lifeline},
      {K::railroad, Invariant::edgesTogether, "the branches of one choice, down the rail from their split",
       "every branch of a choice or an optional path starts at the split point and turns down one rail at the "
       "split, and comes back up one rail to the join: the branches share those rails by the railroad layout",
       oneSplit},
      {K::railroad, Invariant::edgeEndAway, "a fork or join of the rail under a row of boxes",
       "a choice's branch that forks again (an optional path, a loop) splits from the rail a branch's gap under "
       "the row above: the tracks meet at the fork and run on, no line stops short of a box there",
       atFork},
      {K::sequence, Invariant::edgeThroughNode, "a message across a highlight",
       "a rect's tint is a translucent ground under the rows it marks, not a box of its own", highlight},
      {K::zenuml, Invariant::edgeThroughNode, "a call across a highlight",
       "as in a sequence diagram, a tint lies under the rows it marks", highlight},
      {K::sequence, Invariant::edgeThroughNode, "a message across another participant's activation bar",
       "a bar stands on its participant's lifeline and belongs to it: a message crosses the lifelines between "
       "its ends, bars and all",
       barOnLifeline},
      {K::zenuml, Invariant::edgeThroughNode, "a call across another participant's activation bar",
       "as in a sequence diagram, a call crosses the lifelines between its ends, bars and all", barOnLifeline},
      {K::sequence, Invariant::edgeThroughNode, "a message's autonumber on its start",
       "the number's mark is centred on the point its message leaves, on the lifeline there", numberMark},
      {K::zenuml, Invariant::edgeThroughNode, "a message's autonumber on its start",
       "as in a sequence diagram, the number's mark is centred on its message's start", numberMark},
      {K::sequence, Invariant::edgeEndAway, "a message's autonumber read as the node it ends at",
       "the number's mark is centred on the point its message leaves: it marks the start, the message ends at "
       "a lifeline",
       numberMark},
      {K::sequence, Invariant::labelAway, "a message's label, a fragment's title or branch text",
       "a message runs between lifelines, which are no nodes, so its arrow is read as no edge: the label stands "
       "over its arrow, a fragment's text under its frame's top or its branch's separator",
       overItsLine},
      {K::zenuml, Invariant::labelAway, "a message's label, a fragment's title or branch text",
       "as in a sequence diagram, a label stands over its arrow or under its frame's line", overItsLine},
      {K::sequence, Invariant::edgeEndAway, "a fragment's line between its branches",
       "the line runs across the fragment's frame from side to side: it ends on the frame, at no node",
       branchSeparator},
      {K::sequence, Invariant::edgeEndAway, "a message ending beside a highlight",
       "a tint, or its piece under a label's backing, is ground, no node a message ends at", highlight},
      {K::zenuml, Invariant::edgeEndAway, "a call ending beside a highlight",
       "as in a sequence diagram, a tint is ground, no node a call ends at", highlight},
      {K::sequence, Invariant::edgeThroughNode, "a figure inside the box that groups its participant",
       "an actor's figure is drawn of strokes, read as a line, inside the translucent box around its "
       "participants: the box is their ground, not a node the figure passes",
       insideGroupBox},
      {K::sequence, Invariant::edgeEndAway, "a message's head on the short bar it opens",
       "a bar only as high as a head is read as a mark, not a node: the head touches it", headOnShortBar},
      {K::zenuml, Invariant::edgeEndAway, "a call's head on the short bar it opens",
       "as in a sequence diagram, a call's head touches the short bar it opens", headOnShortBar},
      {K::sequence, Invariant::headsMeet, "an activation bar read as a lifeline's head",
       "a bar as short as a head near the lifeline's end is read as its head; the call into the bar ends on it",
       barAsHead},
      {K::zenuml, Invariant::headsMeet, "an activation bar read as a lifeline's head",
       "as in a sequence diagram, a short bar near a lifeline's end is read as its head", barAsHead},
      {K::sequence, Invariant::edgeEndAway, "a message's head drawn with strokes",
       "a cross or an open head of a message whose arrow runs between lifelines is read alone, as a line of "
       "two strokes: it ends at its lifeline, not at the box it comes near",
       strokedHead},
      {K::zenuml, Invariant::edgeEndAway, "a message's head drawn with strokes",
       "as in a sequence diagram, a head of strokes read alone ends at its lifeline", strokedHead},
      {K::wardley, Invariant::labelAway, "a name's backing where a link crosses it",
       "a map's names stand where the source puts their components; where a link crosses one the name stands on "
       "paper and the line breaks round it; a link to an anchor ends at its name, no outline, so it is read as no "
       "edge and the paper as a label away from every edge",
       crossedBacking},
      {K::wardley, Invariant::headsMeet, "two components' circles less than a circle apart",
       "a map draws each component as a circle 12 across centred on its coordinates, moved only off another's very "
       "place: two the source places nearer than that, yet apart, touch or overlap, and the links ending at them "
       "read them as heads",
       componentsTouching},
      {K::wardley, Invariant::headsMeet, "a short link between two near components",
       "a map draws each link as one straight line from ring to ring and no head of a lone line: a link between "
       "circles a few points apart is short enough to be read as a head, yet it is a line ending at both",
       shortLink},
      {K::wardley, Invariant::edgesTogether, "two links between four components crossing at a shallow slant",
       "a map draws each link as one straight line between the rings of its two components, aimed at their "
       "centres, which stand at the source's coordinates, and each evolve arrow along its component's row to its "
       "evolved place: the lines cross at the slant the source gives them, and "
       "near a shallow crossing they lie within a point or two of one another. Where the other line runs through a "
       "circle, an end moved round that ring parts them, and the pair still counts",
       fixedCrossing},
      {K::cynefin, Invariant::edgeEndAway, "a transition's end inside its domain",
       "a transition runs between its domains' centres, from inside one domain's tile into another's, ending "
       "short of the centre: the tiles are regions, not boxes to end at",
       endInsideRegion},
      {K::cynefin, Invariant::edgeThroughNode, "a transition across the domains it leaves and reaches",
       "a transition starts inside its source domain's tile and ends inside its target's: it crosses those two "
       "regions by the kind's rules, while any other domain it crosses still counts",
       endInsideRegion},
      {K::cynefin, Invariant::edgeThroughNode, "a transition between opposite quadrants at their corner",
       "opposite quadrants meet only at the board's centre, under the confusion ellipse and beside the other two "
       "quadrants' corners: a transition between them crosses those near the centre",
       acrossCorner},
  };
  return table;
}

std::vector<Finding> check(K kind, const DiagramSource &source, const DiagramScene &scene, const Generated &generated,
                           std::vector<Finding> *listed) {
  std::vector<Finding> out;
  if (source.error || source.kind != kind) {
    out.push_back({Invariant::sourceRead, source.error ? source.error->message : "read as another kind"});
    return out;
  }
  const SceneReading read = diagramcheck::read(scene, rulesOf(kind).marksOverEnds);
  textChecks(kind, read, out);
  lineChecks(kind, read, out);
  if (rulesOf(kind).edges) {
    edgeChecks(kind, read, out);
    labelChecks(kind, read, out);
    ownLineChecks(kind, read, generated, out);
  }
  pointChecks(kind, read, generated, out);
  lookChecks(kind, source, scene, read, out, listed);
  elementChecks(kind, scene, read, generated, out);
  const KindRules &rules = rulesOf(kind);
  if (!(scene.size.width <= maxWidth) || !(rules.scrolls || scene.size.height <= maxFixedHeight) ||
      !std::isfinite(scene.size.height)) {
    char size[64];
    std::snprintf(size, sizeof size, "%.0f x %.0f", scene.size.width, scene.size.height);
    out.push_back({Invariant::oversized, size});
  }
  return out;
}

std::vector<Finding> checkGenerated(K kind, const Generated &generated) {
  const DiagramSource source = DiagramSource::parse(generated.source);
  return check(kind, source, DiagramRenderer::scene(source, PageLayoutStyle::readerDefault()), generated);
}

}  // namespace lumard::diagramcheck
