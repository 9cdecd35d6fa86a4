// Gantt charts: one 32-point row per bar task on a 640-point time axis that
// starts right of the section names, bands behind each section's rows, date
// ticks below the rows and dashed markers across them.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "engine/diagram/common/DiagramBudget.h"
#include "engine/diagram/common/GraphDrawing.h"
#include "engine/diagram/common/SceneParts.h"
#include "engine/diagram/plans/GanttTasks.h"
#include "engine/diagram/plans/GanttTicks.h"
#include "engine/diagram/plans/PlanLayouts.h"
#include "platform/unicode/Utf.h"

namespace lumard::PlanLayouts {

namespace {

using graphics::Path;
using graphics::Point;
using graphics::Rect;
using GraphDrawing::Canvas;
using Role = DiagramRole::Kind;

constexpr double kTop = 26;     // the first row's top
constexpr double kRow = 32;
constexpr double kBar = 22;     // bar height, 5 below the row top
constexpr double kAxis = 640;   // width of the time axis
constexpr double kDay = 86400;
constexpr size_t kMaxTickLabel = 100;  // bytes: a tick label longer than this is cut
constexpr double kNamePad = 4;         // a section name's least room above and below it in its band
constexpr double kMarkerNames = 16;    // the bottom of the lowest marker names
constexpr double kMarkerRise = 4;      // from a marker's name down to its line
constexpr double kMarkerGap = 8;       // least room between two marker names side by side

class GanttDrawing {
 public:
  GanttDrawing(const GanttPlan &plan, const DiagramSource &source, const DiagramText &text)
      : plan_(plan), source_(source), small_(text.small(0.85, 160)), canvas_{scene_} {}

  DiagramScene draw() {
    // The time axis spans the tasks drawn, the first ones within the budget.
    const size_t drawn = std::min(plan_.tasks.size(), DiagramBudget::rows);
    std::vector<const Task *> allBars;
    for (const Task &t : plan_.tasks)
      if (!t.has(vert)) allBars.push_back(&t);
    for (size_t i = 0; i < drawn; ++i)
      if (!plan_.tasks[i].has(vert)) bars_.push_back(&plan_.tasks[i]);
    first_ = plan_.tasks.front().start;
    double last = first_;
    for (size_t i = 0; i < drawn; ++i) {
      first_ = std::min(first_, plan_.tasks[i].start);
      last = std::max(last, plan_.tasks[i].end);
    }
    if (!(last > first_)) last = first_ + kDay;
    span_ = last - first_;
    for (uint32_t section : plan_.sections)
      names_.push_back(small_.block(source_.text(source_.elements[section].label), false, true));
    for (const DiagramText::Block &name : names_) left_ = std::max(left_, name.size.width + 20);
    for (const Task *t : bars_) barNames_.push_back(barName(*t));
    placeRows();

    bands();
    ticks();
    std::u16string description = u"Gantt chart: ";
    for (size_t r = 0; r < allBars.size(); ++r) {
      if (r < bars_.size()) bar(*bars_[r], r);
      if (r > 0) description += u", ";
      description += unicode::decodeUtf8(allBars[r]->name + " " + formatDate(allBars[r]->start, "%Y-%m-%d") +
                                         " to " + formatDate(allBars[r]->end, "%Y-%m-%d"));
    }
    markers(drawn);
    scene_.description = std::move(description);
    scene_.size = {1, 1};
    DiagramBudget::addMoreLine(scene_, small_, plan_.tasks.size() - drawn, u"task", u"tasks",
                               {{0, 0}, {left_ + kAxis, bottom_ + 30}});
    return std::move(scene_);
  }

 private:
  double x(Date t) const { return left_ + (t - first_) / span_ * kAxis; }

  // A section's rows, and the room added above and below them when its
  // name is taller than they are.
  struct SectionRows {
    size_t first, last;
    double pad = 0;
  };

  // Rows are 32 high, one after another, except that a row whose name
  // beside its bar is taller grows to hold it, and each section's band
  // grows to hold its name: its rows then get the room above and below,
  // split evenly. A section's bar tasks follow one another in element order.
  void placeRows() {
    for (const BarName &name : barNames_)
      heights_.push_back(name.inside ? kRow : std::max(kRow, name.block.size.height));
    for (size_t r = 0; r < bars_.size(); ++r)
      if (const auto s = bars_[r]->section) {
        auto [it, fresh] = rows_.try_emplace(*s, SectionRows{r, r});
        it->second.last = r;
      }
    std::vector<double> room(bars_.size() + 1, 0);  // before each row, and after the last
    for (size_t p = 0; p < plan_.sections.size(); ++p)
      if (const auto found = rows_.find(plan_.sections[p]); found != rows_.end()) {
        SectionRows &rows = found->second;
        double rowsHeight = 0;
        for (size_t r = rows.first; r <= rows.last; ++r) rowsHeight += heights_[r];
        rows.pad = std::max(0.0, (names_[p].size.height + 2 * kNamePad - rowsHeight) / 2);
        room[rows.first] += rows.pad;
        room[rows.last + 1] += rows.pad;
      }
    double y = kTop;
    for (size_t r = 0; r < bars_.size(); ++r) {
      y += room[r];
      tops_.push_back(y);
      y += heights_[r];
    }
    bottom_ = y + room.back();
  }

  // One band per section over the rows of its bar tasks.
  void bands() {
    for (size_t p = 0; p < plan_.sections.size(); ++p) {
      const auto found = rows_.find(plan_.sections[p]);
      if (found == rows_.end()) continue;
      const SectionRows &rows = found->second;
      const double top = tops_[rows.first] - rows.pad;
      const Rect band{{0, top}, {left_ + kAxis, tops_[rows.last] + heights_[rows.last] + rows.pad - top}};
      canvas_.shape(Path::rect(band), DiagramPaint::faded(DiagramRole::series(int(p)), 0.12), std::nullopt, 0);
      const DiagramText::Block &name = names_[p];
      canvas_.add(name.leftItems({6, band.midY() - name.size.height / 2}, DiagramPaint::of(Role::text)));
      canvas_.label(name.plain, band);
    }
  }

  void ticks() {
    const std::string format = plan_.axisFormat.value_or(span_ < 2 * kDay ? "%H:%M" : "%Y-%m-%d");
    // Each label cut before it is typeset, and each distinct one typeset once.
    std::unordered_map<std::string, DiagramText::Block> typeset;
    auto label = [&](Date tick) -> const DiagramText::Block & {
      std::string text = formatDate(tick, format, kMaxTickLabel);
      auto found = typeset.find(text);
      if (found == typeset.end()) found = typeset.emplace(text, small_.block(text, false, false)).first;
      return found->second;
    };
    std::vector<Rect> names;
    for (size_t row = 0; row < bars_.size(); ++row) names.push_back(nameFrame(*bars_[row], row));
    const GanttTicks t = ganttTicks(plan_.tickInterval, plan_.weekday, first_, span_, kAxis,
                                    [&](Date tick) { return label(tick).size.width; });
    for (size_t n = 0; n < t.dates.size(); ++n) {
      const Date tick = t.dates[n];
      const double at = x(tick);
      // Behind the task names it crosses, as the markers' lines pass.
      canvas_.shape(lineBehind(at, kTop, names), std::nullopt, DiagramPaint::faded(DiagramRole::of(Role::edge), 0.25), 1);
      if (n % t.every != 0) continue;
      const DiagramText::Block &block = label(tick);
      canvas_.add(block.items({at, bottom_ + 6 + block.size.height / 2}, DiagramPaint::of(Role::mutedText)));
    }
  }

  // A task's name, and whether it goes inside its bar.
  struct BarName {
    DiagramText::Block block;
    bool inside = false;
  };
  BarName barName(const Task &t) const {
    const double x1 = x(t.start), w = std::max(x(t.end), x1 + 2) - x1;
    BarName out{small_.block(t.name, false, false)};
    out.inside = !t.has(milestone) && fitsInside(t.name, out.block, w);
    return out;
  }

  void bar(const Task &t, size_t row) {
    const double x1 = x(t.start), x2 = std::max(x(t.end), x1 + 2), w = x2 - x1;
    // The bar in the middle of its row, 5 below the top of a usual one.
    const double top = tops_[row] + (heights_[row] - kRow) / 2 + 5, middle = top + kBar / 2;
    const DiagramText::Block &name = barNames_[row].block;
    const DiagramPaint text = DiagramPaint::of(Role::text);
    if (t.has(milestone)) {
      const double cx = (x1 + x2) / 2;
      Path diamond;
      diamond.addLines({{cx, middle - 9}, {cx + 9, middle}, {cx, middle + 9}, {cx - 9, middle}});
      diamond.closeSubpath();
      canvas_.shape(std::move(diamond), DiagramPaint::of(t.has(crit) ? Role::error : Role::nodeStroke),
                    std::nullopt, 0);
      canvas_.add(beside(name, cx - 14, cx + 14, middle));
    } else {
      const DiagramRole color = t.has(crit) ? DiagramRole::of(Role::error) : DiagramRole::series(0);
      const double fade = t.has(done) ? 0.28 : t.has(active) ? 0.5 : 0.8;
      // The faded fill stands on paper, not on the section's tint or the
      // tick lines: it shows one colour in every section, and its name's
      // ink is chosen on that colour.
      const Path frame = Path::roundedRect(Rect{{x1, top}, {w, kBar}}, 3, 3);
      canvas_.shape(frame, DiagramPaint::of(Role::labelBackground), std::nullopt, 0);
      canvas_.shape(frame, DiagramPaint::faded(color, fade), DiagramPaint::of(color), t.has(active) ? 2 : 1);
      // The name's ink is chosen on the fill as shown, faded over the page:
      // the text colour where it reads, else black or white.
      if (barNames_[row].inside)
        canvas_.add(name.items({x1 + w / 2, middle}, DiagramPaint::contrastingRole(color, fade)));
      else
        canvas_.add(beside(name, x1 - 6, x2 + 6, middle));
    }
    canvas_.label(name.plain, Rect{{x1, top}, {std::max(w, 10.0), kBar}});
  }

  // Whether the name goes inside a bar `w` wide: on one line narrower than
  // the bar. A name wrapped at the usual width is set again at the bar's
  // width when the bar is wider; one that does not fit goes beside the bar.
  bool fitsInside(const std::string &text, DiagramText::Block &name, double w) const {
    auto fits = [&](const DiagramText::Block &b) { return b.lines.size() <= 1 && b.size.width < w - 8; };
    if (fits(name)) return true;
    if (name.lines.size() < 2 || w - 8 <= small_.maxWidth) return false;
    DiagramText wide = small_;
    wide.maxWidth = w - 8;
    DiagramText::Block block = wide.block(text, false, false);
    if (!fits(block)) return false;
    name = std::move(block);
    return true;
  }

  // A name beside its bar or diamond, centred on the row's middle, its
  // lines flush left so a wrapped name reads from its start: right of it,
  // ending at `after`, or left, ending at `before`, when the axis has no
  // room on the right but has on the left.
  std::vector<DiagramItem> beside(const DiagramText::Block &name, double before, double after, double middle) const {
    const double width = name.size.width;
    const bool left = after + width > left_ + kAxis && before - width >= left_;
    return name.leftItems({left ? before - width : after, middle - name.size.height / 2}, DiagramPaint::of(Role::text));
  }

  // Where a bar row's task name stands: inside its bar, or beside the bar
  // or diamond as `beside` sets it.
  Rect nameFrame(const Task &t, size_t row) const {
    const double x1 = x(t.start), x2 = std::max(x(t.end), x1 + 2), w = x2 - x1;
    const double middle = tops_[row] + (heights_[row] - kRow) / 2 + 5 + kBar / 2;
    const graphics::Size size = barNames_[row].block.size;
    if (barNames_[row].inside) return {{x1 + w / 2 - size.width / 2, middle - size.height / 2}, size};
    const bool diamond = t.has(milestone);
    const double before = diamond ? (x1 + x2) / 2 - 14 : x1 - 6, after = diamond ? (x1 + x2) / 2 + 14 : x2 + 6;
    const bool left = after + size.width > left_ + kAxis && before - size.width >= left_;
    return {{left ? before - size.width : after, middle - size.height / 2}, size};
  }

  // The markers among the first `drawn` tasks: names above the chart, side
  // by side where they have room and stacked upwards where they would meet,
  // each line running up to its own name and passing behind every text it
  // crosses, as if under the text's backing.
  void markers(size_t drawn) {
    struct Marker {
      double at;
      DiagramText::Block name;
      size_t level = 0;
    };
    std::vector<Marker> all;
    for (size_t i = 0; i < drawn; ++i)
      if (plan_.tasks[i].has(vert)) all.push_back({x(plan_.tasks[i].start), small_.block(plan_.tasks[i].name, false, false)});
    if (all.empty()) return;
    // Each name on the lowest level whose names, taken from the left, end
    // before it begins.
    std::vector<size_t> order(all.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return all[a].at < all[b].at; });
    std::vector<double> levelEnds;
    double tallest = 0;
    for (size_t i : order) {
      Marker &m = all[i];
      const double half = m.name.size.width / 2;
      while (m.level < levelEnds.size() && levelEnds[m.level] + kMarkerGap > m.at - half) ++m.level;
      if (m.level == levelEnds.size()) levelEnds.push_back(0);
      levelEnds[m.level] = m.at + half;
      tallest = std::max(tallest, m.name.size.height);
    }
    // Stacked names stand apart enough that each line shows below its own
    // name before it passes behind the next one down.
    auto nameBottom = [&](const Marker &m) { return kMarkerNames - double(m.level) * (tallest + 3 * kMarkerRise); };
    std::vector<Rect> texts;
    for (const DiagramItem &item : scene_.items)
      if (std::holds_alternative<DiagramTextLine>(item.payload))
        if (const std::optional<Rect> r = item.bounds()) texts.push_back(*r);
    for (const Marker &m : all) {
      const double bottom = nameBottom(m);
      texts.push_back(Rect{{m.at - m.name.size.width / 2, bottom - m.name.size.height}, m.name.size});
    }
    for (const Marker &m : all)
      canvas_.shape(lineBehind(m.at, nameBottom(m) + kMarkerRise, texts), std::nullopt,
                    DiagramPaint::of(Role::error), 1.5, {4, 3});
    for (const Marker &m : all)
      canvas_.add(m.name.items({m.at, nameBottom(m) - m.name.size.height / 2}, DiagramPaint::of(Role::text)));
  }

  // A marker's line at `at` from `top` down to the chart's bottom, left out
  // where it would cross one of `texts`.
  Path lineBehind(double at, double top, const std::vector<Rect> &texts) const {
    std::vector<std::pair<double, double>> gaps;
    for (const Rect &r : texts)
      if (at > r.minX() - 2 && at < r.maxX() + 2 && r.maxY() > top && r.minY() < bottom_)
        gaps.emplace_back(r.minY() - 1, r.maxY() + 1);
    std::sort(gaps.begin(), gaps.end());
    Path path;
    double y = top;
    for (const auto &[from, to] : gaps) {
      if (from > y) SceneParts::segment(path, {at, y}, {at, from});
      y = std::max(y, to);
    }
    if (y < bottom_) SceneParts::segment(path, {at, y}, {at, bottom_});
    return path;
  }

  const GanttPlan &plan_;
  const DiagramSource &source_;
  const DiagramText small_;
  DiagramScene scene_;
  Canvas canvas_;
  std::vector<const Task *> bars_;
  std::unordered_map<uint32_t, SectionRows> rows_;  // by section element
  std::vector<double> tops_, heights_;              // by bar row
  std::vector<BarName> barNames_;                   // by bar row
  std::vector<DiagramText::Block> names_;  // by section position
  double left_ = 20, first_ = 0, span_ = kDay, bottom_ = kTop;
};

}  // namespace

DiagramScene gantt(const DiagramSource &source, const DiagramText &text) {
  const GanttPlan plan = ganttPlan(source);
  if (plan.tasks.empty()) return DiagramScene({0, 0});
  return GanttDrawing(plan, source, text).draw();
}

}  // namespace lumard::PlanLayouts
