#include "engine/diagram/timeline/TimelineLayout.h"

#include <algorithm>
#include <map>
#include <vector>

#include "engine/diagram/common/DiagramBudget.h"
#include "engine/diagram/common/SceneParts.h"
#include "platform/unicode/Utf.h"

namespace lumard::TimelineLayout {

namespace {

using graphics::Path;
using graphics::Point;
using graphics::Rect;
using Role = DiagramRole::Kind;
using SceneParts::shape;

enum : uint8_t { kOptions = 0, kSection = 1, kPeriod = 2, kEvent = 3 };

constexpr double kBoxWidth = 170, kEventWidth = 150, kGap = 16, kAxisX = 200, kEventX = 224;
// Room kept between a label and its box's sides; a section band's name
// keeps as much on each side.
constexpr double kInset = 8, kBandInset = 12;
// The widest a band's name runs on one line: two periods side by side.
constexpr double kBandLine = 2 * kBoxWidth + kGap;

struct Period {
  DiagramText::Block label;
  std::vector<DiagramText::Block> events;
  DiagramRole color = DiagramRole::series(0);
  int section = -1;  // position among the sections
  // A section without periods keeps one period's room, so its band shows.
  bool slot = false;
};

// The element lists read once: periods with their events (indexed by
// period, not searched per period) and the sections' names. Only the
// periods and events within the budget are typeset; every one has its
// description entry.
struct Model {
  bool vertical = false;
  std::vector<Period> periods;
  std::vector<std::u16string> entries;  // by period
  std::vector<std::string> sections;
  size_t periodsLeftOut = 0, eventsLeftOut = 0, sectionsLeftOut = 0;
  double boxHeight = 20;
  // The widest line of a section's name, the band widening to it: two
  // periods' width in a row a page shows at its size; one period's in a
  // longer row, which the page shrinks already, so that a long name wraps
  // onto more lines there rather than shrink every text further.
  double bandLine = kBandLine;
};

// The row of periods side by side: a section's band is as wide as its
// periods, or as its name on one line up to `Model::bandLine`, the
// periods then padded out to it.
class PeriodRow {
 public:
  // The axis runs 10 past the row's ends.
  PeriodRow(const Model &m, const DiagramText &text) : m_(m), text_(text), row_(20 - kGap) {}

  // Whether one more period of `section` (or none, -1) fits; past the
  // row's end nothing is typeset.
  bool take(int section) {
    if (m_.vertical) return true;
    if (row_.leftOut() > 0) return false;
    if (section < 0) return row_.take(kBoxWidth + kGap);
    const size_t s = size_t(section);
    if (s >= need_.size()) need_.resize(s + 1, -1), periods_.resize(s + 1, 0);
    if (need_[s] < 0) {
      DiagramText line = text_;
      line.maxWidth = m_.bandLine - 2 * kBandInset;
      need_[s] = DiagramBudget::linesAtMost(line, unicode::decodeUtf8(m_.sections[s]), true, 1).size.width +
                 2 * kBandInset;
    }
    if (!row_.take(width(s, periods_[s] + 1) - width(s, periods_[s]))) return false;
    ++periods_[s];
    return true;
  }

 private:
  // The room of `n` periods of section `s`, padded out to its name.
  double width(size_t s, size_t n) const {
    if (n == 0) return 0;
    const double span = double(n) * (kBoxWidth + kGap);
    return span + std::max(0.0, need_[s] - (span - kGap));
  }

  const Model &m_;
  const DiagramText &text_;
  DiagramBudget::ColumnRow row_;
  std::vector<double> need_;
  std::vector<size_t> periods_;
};

// An empty slot for every section without periods, where its periods
// would stand: after those of the sections before it. Slots take from the
// same allowance as periods.
void addSlots(Model &m, const std::vector<bool> &hasPeriods, DiagramBudget::Allowance &boxesLeft, PeriodRow &row) {
  auto at = m.periods.begin();
  for (size_t section = 0; section < hasPeriods.size(); ++section) {
    if (hasPeriods[section]) continue;
    if (!row.take(int(section)) || !boxesLeft.take()) {
      ++m.sectionsLeftOut;
      continue;
    }
    at = std::find_if(at, m.periods.end(), [&](const Period &p) { return p.section > int(section); });
    Period slot;
    slot.section = int(section);
    slot.slot = true;
    at = m.periods.insert(at, std::move(slot)) + 1;
  }
}

Model read(const DiagramSource &source, const DiagramText &text) {
  Model m;
  const auto &elements = source.elements;
  const auto options = std::find_if(elements.begin(), elements.end(), [](const auto &e) { return e.kind == kOptions; });
  m.vertical = options != elements.end() && options->extra == 1;
  const auto periods = std::count_if(elements.begin(), elements.end(), [](const auto &e) { return e.kind == kPeriod; });
  if (double(periods) * (kBoxWidth + kGap) - kGap > DiagramBudget::readableWidth) m.bandLine = kBoxWidth;
  const auto wrapped = [&](double width) {
    DiagramText copy = text;
    copy.maxWidth = width;
    return copy;
  };
  const DiagramText boxes = wrapped(150);
  // Horizontal event boxes are only 150 wide: their text keeps an inset.
  const DiagramText events = m.vertical ? boxes : wrapped(kEventWidth - 2 * kInset);
  std::vector<int> sectionAt(elements.size(), -1), periodAt(elements.size(), -1);
  // Stacked one under another, periods only make the timeline taller.
  DiagramBudget::Allowance boxesLeft(m.vertical ? DiagramBudget::rows : DiagramBudget::elements);
  // Side by side, periods also stop at the row's bounds.
  PeriodRow row(m, text);
  std::vector<bool> hasEvents;          // by period
  std::vector<bool> hasPeriods;         // by section
  for (size_t i = 0; i < elements.size(); ++i) {
    const LumardDiagramElement &e = elements[i];
    if (e.kind == kSection) {
      sectionAt[i] = int(m.sections.size());
      m.sections.push_back(source.text(e.label));
      hasPeriods.push_back(false);
    } else if (e.kind == kPeriod) {
      periodAt[i] = int(m.entries.size());
      m.entries.push_back(DiagramText::plain(source.text(e.label)));
      hasEvents.push_back(false);
      const int section = e.parent < elements.size() ? sectionAt[e.parent] : -1;
      if (section >= 0) hasPeriods[size_t(section)] = true;
      if (!row.take(section) || !boxesLeft.take()) {
        ++m.periodsLeftOut;
        continue;
      }
      Period p;
      p.label = boxes.block(source.text(e.label), false, true);
      p.section = section;
      p.color = DiagramRole::series(p.section >= 0 ? p.section : periodAt[i]);
      m.periods.push_back(std::move(p));
    } else if (e.kind == kEvent && e.parent < elements.size() && periodAt[e.parent] >= 0) {
      const size_t period = size_t(periodAt[e.parent]);
      m.entries[period] += (hasEvents[period] ? u", " : u": ") + DiagramText::plain(source.text(e.label));
      hasEvents[period] = true;
      if (period >= m.periods.size() || !boxesLeft.take()) {
        ++m.eventsLeftOut;
        continue;
      }
      m.periods[period].events.push_back(events.block(source.text(e.label), false, false));
    }
  }
  // A section whose periods are all left out has no band: it is counted.
  std::vector<bool> drawn(m.sections.size(), false);
  for (const Period &p : m.periods)
    if (p.section >= 0) drawn[size_t(p.section)] = true;
  for (size_t section = 0; section < m.sections.size(); ++section)
    m.sectionsLeftOut += hasPeriods[section] && !drawn[section];
  addSlots(m, hasPeriods, boxesLeft, row);
  // Once there are sections, a period outside them is neutral: a section's
  // colour on it would file it under that section.
  if (!m.sections.empty())
    for (Period &p : m.periods)
      if (p.section < 0) p.color = DiagramRole::of(Role::edge);
  if (!m.periods.empty()) {
    double tallest = 0;
    for (const Period &p : m.periods) tallest = std::max(tallest, p.label.size.height);
    m.boxHeight = tallest + 20;
  }
  return m;
}

// Draws one period after another and keeps what both arrangements share.
class Drawing {
 public:
  Drawing(const Model &model, const DiagramText &text) : m_(model), text_(text) {}

  void box(const Rect &r, double radius, DiagramPaint fill, DiagramRole color, double width,
           const DiagramText::Block &label) {
    add(shape(Path::roundedRect(r, radius, radius), fill, DiagramPaint::of(color), width));
    for (DiagramItem &item : label.items({r.midX(), r.midY()}, DiagramPaint::of(Role::text))) add(std::move(item));
    scene.labels.push_back({label.plain, r});
  }
  void dot(Point c, DiagramRole color) {
    add(shape(Path::ellipse({{c.x - 5, c.y - 5}, {10, 10}}), DiagramPaint::of(color), std::nullopt, 0));
  }
  void widen(const Period &p, double from, double to) {
    if (p.section < 0) return;
    auto [it, fresh] = ranges.try_emplace(p.section, from, to);
    if (!fresh) it->second = {std::min(it->second.first, from), std::max(it->second.second, to)};
  }
  void add(DiagramItem item) { scene.items.push_back(std::move(item)); }
  // A section's name, wrapped by `typesetter` and cut after `lines` lines.
  DiagramText::Block sectionName(const DiagramText &typesetter, size_t section,
                                 size_t lines = DiagramBudget::nameLines) const {
    return DiagramBudget::linesAtMost(typesetter, unicode::decodeUtf8(m_.sections[section]), true, lines);
  }
  // The whole name, which the band's label keeps to be found and copied.
  std::u16string wholeName(size_t section) const { return DiagramText::plain(m_.sections[section]); }
  // A horizontal band's name stays on one line up to `Model::bandLine`,
  // the band widening to it; a longer one wraps within its periods' width
  // (or that line's) and the bands grow taller instead, so one long name
  // cannot stretch the whole timeline.
  std::vector<DiagramText::Block> bandNames() const {
    std::vector<double> span(m_.sections.size(), 0);
    for (const Period &p : m_.periods)
      if (p.section >= 0) span[size_t(p.section)] += kBoxWidth + kGap;
    std::vector<DiagramText::Block> out;
    out.reserve(m_.sections.size());
    DiagramText line = text_;
    for (size_t i = 0; i < m_.sections.size(); ++i) {
      line.maxWidth = std::max(span[i] - kGap, m_.bandLine) - 2 * kBandInset;
      out.push_back(sectionName(line, i));
    }
    return out;
  }
  // The band's height: one line of the name with room above and below, or
  // as many lines as the tallest name has.
  double bandHeight(const std::vector<DiagramText::Block> &names) const {
    if (m_.sections.empty()) return 0;
    double tallest = 0;
    for (const DiagramText::Block &name : names) tallest = std::max(tallest, name.size.height);
    return std::max(1.2 * (text_.font.ascent() + text_.font.descent()), tallest) + 16;
  }

  // Puts the stems (latest first, as each went in front of all before it)
  // and then the axis in front of every item, in one move.
  void finish(const DiagramSource &source, std::vector<DiagramItem> stems, DiagramItem axis) {
    std::vector<DiagramItem> items;
    items.reserve(scene.items.size() + stems.size() + 1);
    items.push_back(std::move(axis));
    for (auto it = stems.rbegin(); it != stems.rend(); ++it) items.push_back(std::move(*it));
    for (DiagramItem &item : scene.items) items.push_back(std::move(item));
    scene.items = std::move(items);
    scene.description = SceneParts::description(u"Timeline", source, m_.entries, u"; ");
    DiagramBudget::addMoreLine(scene, text_, m_.periodsLeftOut, u"period", u"periods");
    DiagramBudget::addMoreLine(scene, text_, m_.eventsLeftOut, u"event", u"events");
    DiagramBudget::addMoreLine(scene, text_, m_.sectionsLeftOut, u"section", u"sections");
  }

  DiagramScene scene;
  std::map<int, std::pair<double, double>> ranges;  // by section position

 private:
  const Model &m_;
  const DiagramText &text_;
};

// Room added before and after each period so that every section's periods,
// centred, span at least its band's name (a section's periods follow each
// other).
struct Padding {
  std::vector<double> before, after;
};

Padding bandPadding(const Model &m, const std::vector<DiagramText::Block> &names) {
  Padding pad{std::vector<double>(m.periods.size(), 0), std::vector<double>(m.periods.size(), 0)};
  for (size_t first = 0; first < m.periods.size();) {
    size_t last = first;
    while (last + 1 < m.periods.size() && m.periods[last + 1].section == m.periods[first].section) ++last;
    if (const int section = m.periods[first].section; section >= 0) {
      const double span = double(last - first + 1) * (kBoxWidth + kGap) - kGap;
      const double need = names[size_t(section)].size.width + 2 * kBandInset;
      if (need > span) pad.before[first] = pad.after[last] = (need - span) / 2;
    }
    first = last + 1;
  }
  return pad;
}

DiagramScene horizontal(const DiagramSource &source, const Model &m, const DiagramText &text) {
  Drawing d(m, text);
  const std::vector<DiagramText::Block> names = d.bandNames();
  const double band = d.bandHeight(names);
  const double l = m.boxHeight, axis = band + l + 24, top = band + 4;
  double x = 0, height = axis;
  std::vector<DiagramItem> stems;
  const Padding pad = bandPadding(m, names);
  for (size_t i = 0; i < m.periods.size(); ++i) {
    const Period &p = m.periods[i];
    x += pad.before[i];
    if (p.slot) {
      d.widen(p, x - pad.before[i], x + kBoxWidth + pad.after[i]);
      x += kBoxWidth + kGap + pad.after[i];
      continue;
    }
    d.box({{x, top}, {kBoxWidth, l}}, 6, DiagramPaint::of(Role::nodeFill), p.color, 2, p.label);
    double y = axis + 20, bottom = 0;
    for (const DiagramText::Block &event : p.events) {
      const Rect r{{x + 10, y}, {kEventWidth, event.size.height + 14}};
      d.box(r, 5, DiagramPaint::of(Role::labelBackground), p.color, 1, event);
      bottom = r.maxY();
      y = bottom + 10;
    }
    const double centre = x + kBoxWidth / 2;
    stems.push_back(shape(SceneParts::segment({centre, top + l}, {centre, std::max(axis + 12, bottom)}), std::nullopt,
                          DiagramPaint::of(p.color), 1.5, {4, 3}));
    d.dot({centre, axis}, p.color);
    d.widen(p, x - pad.before[i], x + kBoxWidth + pad.after[i]);
    height = std::max(height, p.events.empty() ? axis + 20 : bottom + 10);
    x += kBoxWidth + kGap + pad.after[i];
  }
  const double end = x - kGap;
  d.scene.size = {std::max(end, 1.0), height};
  for (const auto &[section, range] : d.ranges) {
    const Rect r{{range.first, 0}, {range.second - range.first, band - 4}};
    const DiagramRole color = DiagramRole::series(section);
    d.add(shape(Path::roundedRect(r, 5, 5), DiagramPaint::of(color), std::nullopt, 0));
    const DiagramText::Block &name = names[size_t(section)];
    for (DiagramItem &item : name.items({r.midX(), r.midY()}, DiagramPaint::contrastingRole(color)))
      d.add(std::move(item));
    d.scene.labels.push_back({d.wholeName(size_t(section)), r});
  }
  d.finish(source, std::move(stems),
           shape(SceneParts::segment({-10, axis}, {std::max(end, 0.0) + 10, axis}), std::nullopt,
                 DiagramPaint::of(Role::edge), 2));
  return std::move(d.scene);
}

// A vertical period's row: its box, or its events when they stand taller.
double rowHeight(const Period &p, double boxHeight) {
  double events = 0;
  for (const DiagramText::Block &event : p.events) events += event.size.height + 24;
  return p.slot ? boxHeight : std::max(boxHeight, events);
}

// Room added before and after each vertical period so that every section's
// rows, with half the gap on each side, are as tall as its name beside
// them: the name keeps all its lines and meets no other section's name.
Padding namePadding(const Model &m, const std::vector<DiagramText::Block> &names) {
  Padding pad{std::vector<double>(m.periods.size(), 0), std::vector<double>(m.periods.size(), 0)};
  for (size_t first = 0; first < m.periods.size();) {
    size_t last = first;
    double span = rowHeight(m.periods[first], m.boxHeight);
    while (last + 1 < m.periods.size() && m.periods[last + 1].section == m.periods[first].section)
      span += kGap + rowHeight(m.periods[++last], m.boxHeight);
    if (const int section = m.periods[first].section; section >= 0) {
      const double need = names[size_t(section)].size.height - kGap;
      if (need > span) pad.before[first] = pad.after[last] = (need - span) / 2;
    }
    first = last + 1;
  }
  return pad;
}

DiagramScene vertical(const DiagramSource &source, const Model &m, const DiagramText &text) {
  Drawing d(m, text);
  const double l = m.boxHeight;
  std::vector<DiagramText::Block> names;
  names.reserve(m.sections.size());
  for (size_t i = 0; i < m.sections.size(); ++i) names.push_back(d.sectionName(text, i));
  const Padding pad = namePadding(m, names);
  double y = 0;
  for (size_t i = 0; i < m.periods.size(); ++i) {
    const Period &p = m.periods[i];
    y += pad.before[i];
    if (p.slot) {
      d.widen(p, y - pad.before[i], y + l + pad.after[i]);
      y += l + kGap + pad.after[i];
      continue;
    }
    d.box({{0, y}, {kBoxWidth, l}}, 6, DiagramPaint::of(Role::nodeFill), p.color, 2, p.label);
    d.dot({kAxisX, y + l / 2}, p.color);
    double at = y;
    for (const DiagramText::Block &event : p.events) {
      const Rect r{{kEventX, at}, {kBoxWidth, event.size.height + 14}};
      d.box(r, 5, DiagramPaint::of(Role::labelBackground), p.color, 1, event);
      at = r.maxY() + 10;
    }
    const double row = rowHeight(p, l);
    d.widen(p, y - pad.before[i], y + row + pad.after[i]);
    y += row + kGap + pad.after[i];
  }
  const double end = y - kGap;
  d.scene.size = {kEventX + kBoxWidth, std::max(end, 1.0)};
  for (const auto &[section, range] : d.ranges) {
    // Beside its band a name has the band's height, and half the gaps
    // around it (the band grew to that), so that it meets no other
    // section's name.
    const DiagramText::Block &name = names[size_t(section)];
    // The band is as wide as one line is tall, however many lines the name
    // beside it wraps to.
    const double nw = name.size.width, nh = name.lineHeight;
    const Rect band{{-20 - nh, range.first}, {nh + 12, range.second - range.first}};
    d.add(shape(Path::roundedRect(band, 5, 5), DiagramPaint::of(DiagramRole::series(section)), std::nullopt, 0));
    for (DiagramItem &item :
         name.items({-20 - nh - nw / 2 - 8, (range.first + range.second) / 2}, DiagramPaint::of(Role::text)))
      d.add(std::move(item));
    d.scene.labels.push_back({d.wholeName(size_t(section)), band});
  }
  d.finish(source, {},
           shape(SceneParts::segment({kAxisX, -10}, {kAxisX, std::max(end, 0.0) + 10}), std::nullopt,
                 DiagramPaint::of(Role::edge), 2));
  return std::move(d.scene);
}

}  // namespace

DiagramScene scene(const DiagramSource &source, const DiagramText &text) {
  const Model m = read(source, text);
  return m.vertical ? vertical(source, m, text) : horizontal(source, m, text);
}

}  // namespace lumard::TimelineLayout
