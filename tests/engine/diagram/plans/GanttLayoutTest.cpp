// Gantt charts: each task's dates from its metadata (tags, ids, after and
// until, exclusions, inclusive ends), then the scene: bands, ticks, bars,
// milestones and markers, and the same scene in every time zone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "ChartScenes.h"
#include "DrawingSupport.h"
#include "SceneFingerprint.h"
#include "engine/diagram/SceneChecks.h"
#include "support/Sanitized.h"
#include "engine/diagram/plans/GanttTasks.h"
#include "engine/diagram/plans/PlanLayouts.h"
#include "platform/unicode/Utf.h"

namespace lumard {
namespace {

using graphics::Rect;
using PlanLayouts::Date;
using Role = DiagramRole::Kind;

// The width of a one-line text in the chart's label type.
double lineWidth(const std::string &text) { return test::chartText().small().block(text, false, false).lines[0]->width(); }

DiagramScene ganttOf(const std::string &body) { return test::chartOf(PlanLayouts::gantt, "gantt\n" + body); }

PlanLayouts::GanttPlan planOf(const std::string &body) {
  return PlanLayouts::ganttPlan(DiagramSource::parse("gantt\n" + body));
}

// Every task as "id start end", hours shown, one per line.
std::string dates(const std::string &body) {
  std::string out;
  for (const PlanLayouts::Task &t : planOf(body).tasks)
    out += t.id + " " + PlanLayouts::formatDate(t.start, "%Y-%m-%dT%H") + " " +
           PlanLayouts::formatDate(t.end, "%Y-%m-%dT%H") + "\n";
  return out;
}

struct Case {
  const char *body;
  const char *expected;
};

TEST(GanttLayout, TaskMetadata) {
  const std::vector<Case> cases = {
      {"a : 2024-01-01, 3d\nb : after a, 2d", "task1 2024-01-01T00 2024-01-04T00\ntask2 2024-01-04T00 2024-01-06T00\n"},
      // Only a length: from 1970-01-01; nothing: a point at the previous end.
      {"only : 3d\nnone :", "task1 1970-01-01T00 1970-01-04T00\ntask2 1970-01-04T00 1970-01-04T00\n"},
      // An id and a length, a start and a length; an id whose date is a time.
      {"d : design, 5d\ns : 2024-01-02, 5d\nt : t1, 2024-01-02, 12h",
       "design 1970-01-01T00 1970-01-06T00\ntask2 2024-01-02T00 2024-01-07T00\nt1 2024-01-02T00 2024-01-02T12\n"},
      {"u : 2024-01-02, until nobody\nv : 2024-01-02, 2024-01-01",
       "task1 2024-01-02T00 2024-01-02T00\ntask2 2024-01-02T00 2024-01-02T00\n"},
      {"p : p1, 2024-01-01, 2d\nq : q1, 2024-01-05, 1d\nr : after p1 nobody q1, 1d\nw : 2024-01-01, until q1 p1",
       "p1 2024-01-01T00 2024-01-03T00\nq1 2024-01-05T00 2024-01-06T00\ntask3 2024-01-06T00 2024-01-07T00\n"
       "task4 2024-01-01T00 2024-01-01T00\n"},
      {"m : milestone, m1, 2024-01-05, 0d\nn : after m1, 1d",
       "m1 2024-01-05T00 2024-01-05T00\ntask2 2024-01-05T00 2024-01-06T00\n"},
      // A marker moves no previous end; a later task with the same id wins.
      {"a : x, 2024-01-01, 2d\nv : vert, 2024-01-10, 0d\nb : x, 2024-02-01, 1d\nc : after x, 1d\nd : 1d",
       "x 2024-01-01T00 2024-01-03T00\ntask2 2024-01-10T00 2024-01-10T00\nx 2024-02-01T00 2024-02-02T00\n"
       "task4 2024-02-02T00 2024-02-03T00\ntask5 2024-02-03T00 2024-02-04T00\n"},
      {"dateFormat DD.MM.YYYY HH\na : 05.01.2024 10, 2h", "task1 2024-01-05T10 2024-01-05T12\n"},
      // Ids after "after" and "until" are cut at any white space.
      {"p : p1, 2024-01-01, 2d\nq : q1, 2024-01-05, 1d\nr : after\tp1\tq1, 1d\nw : 2024-01-01, until q1\t p1",
       "p1 2024-01-01T00 2024-01-03T00\nq1 2024-01-05T00 2024-01-06T00\ntask3 2024-01-06T00 2024-01-07T00\n"
       "task4 2024-01-01T00 2024-01-01T00\n"},
      // A stray quote and names like keywords: every task kept.
      {"Design \"v2 : 2024-01-01, 3d\nBuild : 2d\nweekday planning : 1d\nexcludes check : 1d",
       "task1 2024-01-01T00 2024-01-04T00\ntask2 2024-01-04T00 2024-01-06T00\ntask3 2024-01-06T00 2024-01-07T00\n"
       "task4 2024-01-07T00 2024-01-08T00\n"},
  };
  for (const Case &c : cases) EXPECT_EQ(dates(c.body), c.expected) << c.body;
  const PlanLayouts::GanttPlan tagged = planOf("a : crit, done, active, milestone, x, 1d\nb : vert, active, 1d");
  EXPECT_EQ(tagged.tasks[0].tags, PlanLayouts::crit | PlanLayouts::done | PlanLayouts::active | PlanLayouts::milestone);
  EXPECT_EQ(tagged.tasks[0].id, "x");
  EXPECT_EQ(tagged.tasks[1].tags, PlanLayouts::vert | PlanLayouts::active);
}

TEST(GanttLayout, ExcludedDaysAndInclusiveEnds) {
  // 2024-01-06 is a Saturday, 2024-01-01 a Monday.
  const std::vector<Case> cases = {
      {"excludes weekends\ns : 2024-01-06, 1d", "task1 2024-01-06T00 2024-01-09T00\n"},
      {"s : 2024-01-06, 1d", "task1 2024-01-06T00 2024-01-07T00\n"},
      {"excludes weekends\nh : 2024-01-01, 0.5d", "task1 2024-01-01T00 2024-01-02T00\n"},
      {"h : 2024-01-01, 0.5d", "task1 2024-01-01T00 2024-01-01T12\n"},
      {"excludes Weekends\nweekend Friday\ns : 2024-01-05, 1d", "task1 2024-01-05T00 2024-01-08T00\n"},
      {"excludes 2024-01-02, monday\ns : 2024-01-01, 2d", "task1 2024-01-01T00 2024-01-05T00\n"},
      {"excludes weekends\nw : 2024-01-01, 1w\nz : 0d", "task1 2024-01-01T00 2024-01-10T00\ntask2 2024-01-10T00 2024-01-10T00\n"},
      // Hours are no working days; a huge count stops after ten years.
      {"excludes sunday\nh : 2024-01-01, 30h", "task1 2024-01-01T00 2024-01-02T06\n"},
      {"excludes weekends\nh : 2024-01-01, 1e300d", "task1 2024-01-01T00 2033-12-29T00\n"},
      {"dateFormat DD.MM.YYYY\nexcludes 02.01.2024\ns : 01.01.2024, 2d", "task1 2024-01-01T00 2024-01-04T00\n"},
      {"inclusiveEndDates true\na : 2024-01-01, 2024-01-03", "task1 2024-01-01T00 2024-01-04T00\n"},
      // The directive standing alone turns it on, "false" off.
      {"inclusiveEndDates\na : 2024-01-01, 2024-01-03", "task1 2024-01-01T00 2024-01-04T00\n"},
      {"inclusiveEndDates false\na : 2024-01-01, 2024-01-03", "task1 2024-01-01T00 2024-01-03T00\n"},
      {"inclusiveEndDates True\na : 2024-01-01, 2024-01-03", "task1 2024-01-01T00 2024-01-03T00\n"},
  };
  for (const Case &c : cases) EXPECT_EQ(dates(c.body), c.expected) << c.body;
}

// The x positions of the tick lines.
std::vector<double> tickXs(const DiagramScene &scene) {
  std::vector<double> out;
  for (const DiagramShape &s : test::shapesIn(scene, DiagramPaint::faded(DiagramRole::of(Role::edge), 0.25), true))
    out.push_back(s.path->bounds().minX());
  return out;
}

TEST(GanttLayout, TheExampleChart) {
  const DiagramScene s = ganttOf("section S\na : 2024-01-01, 3d\nb : after a, 2d");
  EXPECT_EQ(s.description, u"Gantt chart: a 2024-01-01 to 2024-01-04, b 2024-01-04 to 2024-01-06");
  const double left = test::smallWidth("S", true) + 20;
  // One band behind both rows, the name searchable with it.
  const auto bands = test::shapesIn(s, DiagramPaint::faded(DiagramRole::series(0), 0.12));
  ASSERT_EQ(bands.size(), 1u);
  EXPECT_EQ(bands[0].path->bounds(), (Rect{{0, 26}, {left + 640, 64}}));
  ASSERT_EQ(s.labels.size(), 3u);
  EXPECT_EQ(s.labels[0].text, u"S");
  // 432,000 seconds: ten steps of 43,200 would set the dates 64 points
  // apart, as wide as each, so five steps of a day.
  const std::vector<double> ticks = tickXs(s);
  ASSERT_EQ(ticks.size(), 6u);
  EXPECT_DOUBLE_EQ(ticks[0], left);
  EXPECT_DOUBLE_EQ(ticks[5], left + 640);
  const auto labels = test::linesIn(s, DiagramPaint::of(Role::mutedText));
  ASSERT_EQ(labels.size(), 6u);
  EXPECT_DOUBLE_EQ(labels[0].line->width(), lineWidth("2024-01-01"));
  // Bars: a over the first 3/5 of the axis, its name inside.
  const auto bars = test::shapesIn(s, DiagramPaint::of(DiagramRole::series(0)), true);
  ASSERT_EQ(bars.size(), 2u);
  const Rect a = bars[0].path->bounds();
  EXPECT_DOUBLE_EQ(a.minX(), left);
  EXPECT_NEAR(a.size.width, 384, 1e-9);
  EXPECT_EQ(a.minY(), 31);
  EXPECT_EQ(a.size.height, 22);
  EXPECT_EQ(bars[0].fill, DiagramPaint::faded(DiagramRole::series(0), 0.8));
  EXPECT_NEAR(s.labels[1].frame.size.width, 384, 1e-9);
  EXPECT_EQ(test::linesIn(s, DiagramPaint::contrastingRole(DiagramRole::series(0), 0.8)).size(), 2u);
}

TEST(GanttLayout, BarsMilestonesAndMarkers) {
  const DiagramScene s = ganttOf(
      "section Work\nwide : crit, done, 2024-01-01, 10d\nthin : 2024-01-11, 0d\nsoon : active, 2024-01-12, 1d\n"
      "section Marks\nrelease : vert, 2024-01-05, 0d\nm : milestone, m1, 2024-01-20, 0d\nc : crit, milestone, after m1, 0d");
  // Done and crit: the error colour faded to 0.28, the name in the text colour.
  const auto crit = test::shapesIn(s, DiagramPaint::of(Role::error), true);
  ASSERT_EQ(crit.size(), 2u);  // the bar and the marker
  EXPECT_EQ(crit[0].fill, DiagramPaint::faded(DiagramRole::of(Role::error), 0.28));
  EXPECT_EQ(crit[0].lineWidth, 1);
  // A zero-length bar stays 2 wide; its name goes right of it.
  const auto plain = test::shapesIn(s, DiagramPaint::of(DiagramRole::series(0)), true);
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_NEAR(plain[0].path->bounds().size.width, 2, 1e-9);
  EXPECT_EQ(plain[1].lineWidth, 2);
  EXPECT_EQ(plain[1].fill, DiagramPaint::faded(DiagramRole::series(0), 0.5));
  // The marker: dashed, above all three bar rows and the milestones' two.
  const DiagramShape &marker = crit[1];
  EXPECT_EQ(marker.dash, (std::vector<double>{4, 3}));
  EXPECT_EQ(marker.path->bounds().minY(), 20);
  EXPECT_EQ(marker.path->bounds().maxY(), 26 + 5 * 32);
  // Diamonds 18 across, the crit one in the error colour.
  const auto diamonds = test::shapesIn(s, DiagramPaint::of(Role::nodeStroke));
  ASSERT_EQ(diamonds.size(), 1u);
  EXPECT_EQ(diamonds[0].path->bounds().size, (graphics::Size{18, 18}));
  EXPECT_EQ(diamonds[0].path->bounds().midY(), 26 + 3 * 32 + 16);
  ASSERT_EQ(test::shapesIn(s, DiagramPaint::of(Role::error)).size(), 1u);
  // Labels: both sections, then the five bars; the marker has none.
  ASSERT_EQ(s.labels.size(), 7u);
  EXPECT_EQ(s.labels[1].text, u"Marks");
  EXPECT_EQ(s.labels[1].frame.minY(), 26 + 3 * 32);
  EXPECT_EQ(s.labels[3].frame.size.width, 10);
  EXPECT_EQ(s.labels[6].text, u"c");
  EXPECT_EQ(s.description.find(u"release"), std::u16string::npos);
}

// Markers: names of markers close together stack apart above the chart,
// each over its own line, and a line passes behind every name it meets (a
// bar's, another marker's), never through its letters. Markers from a day
// to a few weeks apart, short and long names, over bars named inside and
// beside.
TEST(GanttLayout, MarkersStandApartAndPassBehindNames) {
  const DiagramPaint red = DiagramPaint::of(Role::error);
  const std::vector<const char *> names = {"Code freeze", "Go/no-go meeting", "GA", "Feature freeze",
                                           "Security review sign-off"};
  for (int days : {19, 40, 120})
    for (int apart : {0, 1, 2, 5, 11}) {
      std::string body = "Build : b, 2024-05-01, 10d\nTest : 6d\nA long name beside a short bar : 1d\nShip : 3d\n";
      for (size_t m = 0; m < names.size(); ++m)
        body += std::string(names[m]) + " : vert, 2024-05-" + (m * apart + 2 < 10 ? "0" : "") +
                std::to_string(std::min<size_t>(m * apart + 2, 28)) + ", 0d\n";
      body += "End : vert, 2024-05-01, " + std::to_string(days) + "d\n";
      SCOPED_TRACE(body);
      const DiagramScene s = ganttOf(body);
      EXPECT_TRUE(test::meetingText(s).empty());
      const std::vector<DiagramShape> lines = test::shapesIn(s, red, true);
      ASSERT_EQ(lines.size(), names.size() + 1);
      std::vector<Rect> texts;
      for (const DiagramTextLine &t : test::linesIn(s, DiagramPaint::of(Role::text))) texts.push_back(test::lineFrame(t));
      for (const DiagramShape &line : lines) {
        const Rect b = line.path->bounds();
        EXPECT_EQ(b.size.width, 0);
        for (const graphics::Point &p : test::pathPoints(*line.path, 64))
          for (const Rect &t : texts) EXPECT_FALSE(t.insetBy(0.5, 0.5).contains(p)) << p.x << " " << p.y;
        // Its own name sits right above its top, centred on it.
        int own = 0;
        for (const Rect &t : texts)
          if (std::abs(t.midX() - b.minX()) < 1e-6 && std::abs(t.maxY() + 4 - b.minY()) < 2) ++own;
        EXPECT_EQ(own, 1) << b.minX();
      }
    }
}

// The tick lines pass behind the task names they cross: beside short bars
// and diamonds, and inside bars, on daily, weekly and monthly ticks.
TEST(GanttLayout, TickLinesPassBehindTaskNames) {
  const DiagramPaint tick = DiagramPaint::faded(DiagramRole::of(Role::edge), 0.25);
  for (const char *interval : {"", "tickInterval 1day\n", "tickInterval 1week\n"}) {
    const std::string body = std::string(interval) +
                             "Design the whole onboarding flow : a, 2024-05-01, 30d\nShort : 1d\n"
                             "A long name beside a short bar : 2d\nReview with every stakeholder : milestone, 0d\n"
                             "Ship : 20d\n";
    SCOPED_TRACE(body);
    const DiagramScene s = ganttOf(body);
    std::vector<Rect> texts;
    for (const DiagramTextLine &t : test::linesIn(s, DiagramPaint::of(Role::text))) texts.push_back(test::lineFrame(t));
    const std::vector<DiagramShape> ticks = test::shapesIn(s, tick, true);
    ASSERT_FALSE(ticks.empty());
    for (const DiagramShape &line : ticks)
      for (const graphics::Point &p : test::pathPoints(*line.path, 64))
        for (const Rect &t : texts) EXPECT_FALSE(t.insetBy(0.5, 0.5).contains(p)) << p.x << " " << p.y;
  }
}

// A name inside a bar reads at 4.5 : 1 on the bar as shown, in every
// state and section tint, on a light and a dark page.
TEST(GanttLayout, NamesInsideBarsReadOnTheirBars) {
  const DiagramScene s = ganttOf("section One\nPlain task name : 2024-01-01, 60d\nActive task name : active, 2024-01-01, 60d\n"
                                 "section Two\nDone task name : done, 2024-01-01, 60d\nCritical task name : crit, 2024-01-01, 60d\n"
                                 "Critical and active : crit, active, 2024-01-01, 60d\n");
  for (const PageColors &colors : {test::lightColors(), test::darkColors()}) {
    int names = 0;
    for (size_t i = 0; i < s.items.size(); ++i) {
      const auto *line = std::get_if<DiagramTextLine>(&s.items[i].payload);
      if (!line) continue;
      const Rect box = *s.items[i].bounds();
      const bool inBar = std::any_of(s.items.begin(), s.items.begin() + long(i), [&](const DiagramItem &item) {
        const auto *bar = std::get_if<DiagramShape>(&item.payload);
        return bar && bar->fill && bar->stroke && bar->path->bounds().contains({box.midX(), box.midY()});
      });
      if (!inBar) continue;
      ++names;
      EXPECT_GE(DiagramPaint::contrast(line->paint.resolve(colors, s.overrides),
                                       test::groundAt(s, i, {box.midX(), box.midY()}, colors)),
                4.5)
          << i << (colors.paper == test::darkColors().paper ? " dark" : " light");
    }
    EXPECT_EQ(names, 5);
  }
}

// A name goes inside its bar on one line, wrapped at the bar's width when
// that is wider than the usual wrap; otherwise beside the bar in the text
// colour. No line painted for the inside of a bar lies outside one.
TEST(GanttLayout, NamesInsideBarsOrBeside) {
  const std::string wide = "A task whose long name fits easily inside its wide bar";
  const std::string wrapped = "A name wider than the wrap but barely narrower than its bar";
  const double wrappedWidth = test::chartText().small(0.85, 1e6).block(wrapped, false, false).size.width;
  // The second bar is a little wider than that name and its margins, the
  // third a little narrower, over a 640-point axis of 64 days: ten points
  // a day.
  const int days = int(std::ceil((wrappedWidth + 12) / 10));
  const DiagramScene s = ganttOf("section S\n" + wide + " : 2024-01-01, 60d\n" + wrapped + " : 2024-01-01, " +
                                 std::to_string(days) + "d\n" + wrapped + " : 2024-01-01, " +
                                 std::to_string(days - 2) + "d\nnarrow bar, long name : 2024-03-01, 4d");
  ASSERT_GT(wrappedWidth, 160);
  const auto bars = test::shapesIn(s, DiagramPaint::of(DiagramRole::series(0)), true);
  ASSERT_EQ(bars.size(), 4u);
  const auto inside = test::linesIn(s, DiagramPaint::contrastingRole(DiagramRole::series(0), 0.8));
  ASSERT_EQ(inside.size(), 2u);  // the first two names, one line each
  for (size_t i = 0; i < inside.size(); ++i) {
    const Rect frame = test::lineFrame(inside[i]), bar = bars[i].path->bounds();
    EXPECT_TRUE(bar.insetBy(3, 0).contains(frame.origin) && bar.insetBy(3, 0).contains({frame.maxX(), frame.maxY()}))
        << i << ": " << frame.minX() << " " << frame.maxX() << " in " << bar.minX() << " " << bar.maxX();
  }
  // The third bar is too narrow by a few points, the fourth far too
  // narrow: both names beside their bars in the text colour, the third's
  // on the right, the fourth's on the left, as its bar ends the axis.
  for (size_t row : {2, 3}) {
    const Rect bar = bars[row].path->bounds();
    int beside = 0;
    for (const DiagramTextLine &t : test::linesIn(s, DiagramPaint::of(Role::text)))
      if (const Rect f = test::lineFrame(t); f.minX() > 100 && f.midY() > bar.minY() - 2 && f.midY() < bar.maxY() + 2) {
        if (row == 2) EXPECT_GE(f.minX(), bar.maxX() + 6 - 1e-9);
        else EXPECT_LE(f.maxX(), bar.minX() - 6 + 1e-9);
        ++beside;
      }
    EXPECT_GE(beside, 1) << row;
  }
}

// A name of several lines beside its bar or milestone makes its row taller
// rather than running into the rows around it or the tick labels below;
// rows of one-line names stay 32 high.
TEST(GanttLayout, RowsHoldTheNamesBesideTheirBars) {
  const std::string longName = "review cache fetch review client ledger merge ledger fetch client token payment route 6";
  const struct {
    const char *what;
    std::string body;
    bool grows;
  } cases[] = {
      {"one-line names", "section S\na : 2024-05-10, 7d\nb : 2024-05-17, 2d", false},
      {"a long name on the last row", "section S\na : t0, 2024-05-10, 90d\n" + longName + " : after t0, 12d", true},
      {"a long name between rows", "section S\na : t0, 2024-05-10, 7d\n" + longName + " : 2024-05-10, 3d\nc : 2024-05-11, 90d",
       true},
      {"a long milestone", "section S\na : t0, 2024-05-10, 90d\n" + longName + " :milestone, after t0, 0d\nc : 2024-05-11, 2d",
       true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const DiagramScene s = ganttOf(c.body);
    EXPECT_TRUE(test::meetingLineFrames(s).empty());
    EXPECT_TRUE(test::coveredText(s).empty());
    const Rect band = test::shapesIn(s, DiagramPaint::faded(DiagramRole::series(0), 0.12)).at(0).path->bounds();
    const size_t rows = size_t(std::count(c.body.begin(), c.body.end(), '\n'));
    EXPECT_EQ(band.height() > 32.0 * double(rows) + 1e-9, c.grows) << band.height();
  }
}

TEST(GanttLayout, TickSteps) {
  struct Step {
    const char *interval;
    double seconds;
  };
  // Over 2024-01-01 to 2024-07-19: 200 days, automatically calendar
  // months, the first 31 days long; any unit but the fixed ones counts as
  // months. Three days or twelve hours would need more than 60 lines: six
  // days, the least multiple, and a week, an automatic step that is one.
  const std::vector<Step> steps = {
      {"1week", 604800},  {"1month", 2678400}, {"2fortnights", 5184000}, {"week", 2678400},
      {"0day", 2678400},  {"0.5day", 2678400}, {"1 week", 2678400},      {"3day", 518400},
      {"12hours", 604800}, {"", 2678400},
  };
  for (const Step &step : steps) {
    const DiagramScene s = ganttOf(std::string("tickInterval ") + step.interval + "\na : 2024-01-01, 200d");
    const std::vector<double> ticks = tickXs(s);
    ASSERT_GE(ticks.size(), 2u) << step.interval;
    EXPECT_NEAR((ticks[1] - ticks[0]) / 640 * 200 * 86400, step.seconds, 1e-3) << step.interval;
    EXPECT_LE(ticks.size(), 60u);
  }
  // Four hundred digits: no step at all, so the automatic one.
  const DiagramScene huge = ganttOf("tickInterval " + std::string(400, '9') + "day\na : 2024-01-01, 200d");
  EXPECT_EQ(tickXs(huge), tickXs(ganttOf("a : 2024-01-01, 200d")));
  EXPECT_TRUE(test::finitePaths(huge));
  // One hour: every 900 seconds (300 would give twelve), as hours.
  const DiagramScene hour = ganttOf("dateFormat YYYY-MM-DD HH:mm\na : 2024-01-01 10:00, 1h");
  ASSERT_EQ(tickXs(hour).size(), 5u);
  EXPECT_DOUBLE_EQ(test::linesIn(hour, DiagramPaint::of(Role::mutedText))[0].line->width(), lineWidth("10:00"));
}

// The dates of the tick lines, on a chart whose axis starts at x 20 (no
// sections).
std::vector<Date> tickDates(const DiagramScene &scene, Date first, double span) {
  std::vector<Date> out;
  for (double x : tickXs(scene)) out.push_back(first + (x - 20) / 640 * span);
  return out;
}

int weekdayOf(Date date) { return int((std::llround(date / 86400) + 4) % 7); }  // 0 Sunday

// Month and year steps go by the calendar, written or automatic: ticks on
// the 1st of a month (quarters in January, April, July, October) and on
// 1 January, every month once, labelled with their own dates.
TEST(GanttLayout, CalendarTicks) {
  struct Chart {
    const char *start;
    std::vector<const char *> lengths;  // one task after another
    const char *interval, *format;
    std::vector<const char *> labels, dates;
  };
  const std::vector<Chart> charts = {
      {"2021-01-01", {"60d", "150d", "90d", "60d"}, "1month", "%b",
       {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
       {"2021-01-01", "2021-02-01", "2021-03-01", "2021-04-01", "2021-05-01", "2021-06-01", "2021-07-01",
        "2021-08-01", "2021-09-01", "2021-10-01", "2021-11-01", "2021-12-01"}},
      {"2032-11-15", {"40d", "80d", "30d"}, "1month", "%B",
       {"December", "January", "February", "March", "April"},
       {"2032-12-01", "2033-01-01", "2033-02-01", "2033-03-01", "2033-04-01"}},
      {"2024-01-31", {"120d"}, "1month", "%d %b", {"01 Feb", "01 Mar", "01 Apr", "01 May"},
       {"2024-02-01", "2024-03-01", "2024-04-01", "2024-05-01"}},
      {"2024-01-01", {"200d"}, "2month", "%b", {"Jan", "Mar", "May", "Jul"},
       {"2024-01-01", "2024-03-01", "2024-05-01", "2024-07-01"}},
      // Automatic steps: a year's plan by quarters, half a year by months,
      // six years by years, each on its first day.
      {"2024-01-01", {"60d", "150d", "90d", "60d"}, "", "",
       {"2024-01-01", "2024-04-01", "2024-07-01", "2024-10-01"},
       {"2024-01-01", "2024-04-01", "2024-07-01", "2024-10-01"}},
      {"2024-01-01", {"182d"}, "", "%b",
       {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul"},
       {"2024-01-01", "2024-02-01", "2024-03-01", "2024-04-01", "2024-05-01", "2024-06-01", "2024-07-01"}},
      {"2012-03-01", {"2200d"}, "", "%Y", {"2013", "2014", "2015", "2016", "2017", "2018"},
       {"2013-01-01", "2014-01-01", "2015-01-01", "2016-01-01", "2017-01-01", "2018-01-01"}},
  };
  for (const Chart &c : charts) {
    std::string body;
    if (*c.interval) body += std::string("tickInterval ") + c.interval + "\n";
    if (*c.format) body += std::string("axisFormat ") + c.format + "\n";
    for (size_t t = 0; t < c.lengths.size(); ++t)
      body += "t" + std::to_string(t) + " : " + (t == 0 ? std::string(c.start) + ", " : "") + c.lengths[t] + "\n";
    SCOPED_TRACE(body);
    const PlanLayouts::GanttPlan plan = planOf(body);
    const Date first = plan.tasks.front().start;
    const DiagramScene s = ganttOf(body);
    std::vector<std::string> dates;
    for (Date d : tickDates(s, first, plan.tasks.back().end - first))
      dates.push_back(PlanLayouts::formatDate(std::round(d), "%Y-%m-%d %H:%M"));
    std::vector<std::string> expected;
    for (const char *d : c.dates) expected.push_back(std::string(d) + " 00:00");
    EXPECT_EQ(dates, expected);
    const std::vector<DiagramTextLine> labels = test::linesIn(s, DiagramPaint::of(Role::mutedText));
    ASSERT_EQ(labels.size(), c.labels.size());
    for (size_t n = 0; n < labels.size(); ++n) {
      EXPECT_DOUBLE_EQ(labels[n].line->width(), lineWidth(c.labels[n])) << c.labels[n];
      if (n < c.dates.size())
        EXPECT_EQ(PlanLayouts::formatDate(*PlanLayouts::parseDate(c.dates[n], "YYYY-MM-DD"), *c.format ? c.format : "%Y-%m-%d"),
                  c.labels[n]);
    }
  }
}

const DiagramScene::Label *labelOf(const DiagramScene &s, std::u16string_view text) {
  for (const DiagramScene::Label &l : s.labels)
    if (l.text == text) return &l;
  return nullptr;
}

// Charts a reader can trust: no two text lines meet, every task is named
// in the description, the tick lines reach across the whole axis, and what
// each chart adds.
TEST(GanttLayout, ChartsReadClean) {
  using Check = std::function<void(const DiagramScene &, const PlanLayouts::GanttPlan &)>;
  struct Chart {
    const char *body;
    Check check;
  };
  const DiagramPaint muted = DiagramPaint::of(Role::mutedText);
  auto labelled = [&](size_t least) {
    return [=](const DiagramScene &s, const PlanLayouts::GanttPlan &) {
      EXPECT_GE(test::linesIn(s, muted).size(), least);
    };
  };
  // Lines on every written step, labels on every k-th.
  auto everyStep = [&](size_t lines) {
    return [=](const DiagramScene &s, const PlanLayouts::GanttPlan &) {
      EXPECT_EQ(tickXs(s).size(), lines);
      EXPECT_LT(test::linesIn(s, muted).size(), lines);
      EXPECT_GE(test::linesIn(s, muted).size(), 3u);
    };
  };
  auto onWeekday = [](int weekday) {
    return [=](const DiagramScene &s, const PlanLayouts::GanttPlan &plan) {
      const double span = plan.tasks.back().end - plan.tasks.front().start;
      for (Date d : tickDates(s, plan.tasks.front().start, span)) {
        EXPECT_EQ(weekdayOf(d), weekday) << PlanLayouts::formatDate(d, "%Y-%m-%d %H:%M");
        EXPECT_NEAR(std::remainder(d, 86400), 0, 1);
      }
    };
  };
  auto describes = [](std::u16string text) {
    return [=](const DiagramScene &s, const PlanLayouts::GanttPlan &) { EXPECT_EQ(s.description, text); };
  };
  // The last task's name inside the axis, beside its bar or diamond.
  auto besideWithin = [](std::u16string name) {
    return [=](const DiagramScene &s, const PlanLayouts::GanttPlan &) {
      const DiagramScene::Label *bar = labelOf(s, name);
      ASSERT_NE(bar, nullptr);
      int found = 0;
      for (const DiagramTextLine &t : test::linesIn(s, DiagramPaint::of(Role::text)))
        if (const Rect f = test::lineFrame(t); f.midY() > bar->frame.minY() && f.midY() < bar->frame.maxY()) {
          EXPECT_GE(f.minX(), 20);
          EXPECT_LE(f.maxX(), 20 + 640);
          EXPECT_LE(f.maxX(), bar->frame.minX());
          ++found;
        }
      EXPECT_GE(found, 1);
    };
  };
  const std::vector<Chart> charts = {
      {"dateFormat YYYY-MM-DD\nOne : 2024-01-01, 4d\nTwo : 6d", labelled(3)},
      {"One : 2024-01-01, 1d\nTwo : 9d", labelled(3)},
      {"axisFormat %A %d %B %Y\nOne : 2024-01-01, 30d", labelled(2)},
      {"tickInterval 1day\nsprint : 2024-01-01, 19d", everyStep(20)},
      {"tickInterval 1week\nquarter : 2024-01-07, 91d", everyStep(14)},
      {"weekday monday\ntickInterval 1week\na : 2024-01-03, 40d", onWeekday(1)},
      {"tickInterval 1week\na : 2024-01-03, 40d", onWeekday(0)},
      {"weekday Friday\na : 2024-01-03, 50d", onWeekday(5)},
      {"weekday saturday\ntickInterval 2week\na : 2024-01-03, 90d", onWeekday(6)},
      {"tickInterval 1hour\na : 2024-01-01, 70d",
       [](const DiagramScene &s, const PlanLayouts::GanttPlan &) {
         const std::vector<double> x = tickXs(s);
         ASSERT_GE(x.size(), 20u);
         EXPECT_LE(x.size(), 60u);
         EXPECT_NEAR(std::remainder((x[1] - x[0]) / 640 * 70 * 24, 1), 0, 1e-6);  // whole hours
       }},
      {"tickInterval 1millisecond\na : 2024-01-01, 100y", labelled(2)},
      {"a : 1900-01-01, 2024-01-01", labelled(2)},
      {"dateFormat YYYY-MM-DD HH:mm\nexcludes 2024-01-02 00:00\na : 2024-01-01 00:00, 3d",
       describes(u"Gantt chart: a 2024-01-01 to 2024-01-05")},
      {"Fit 3\" pipe : p1, 2024-01-01, 2d\nFit 4\" pipe : p2, after p1, 1d\nTest : after p2, 1d",
       describes(u"Gantt chart: Fit 3\" pipe 2024-01-01 to 2024-01-03, Fit 4\" pipe 2024-01-03 to 2024-01-04, "
                 u"Test 2024-01-04 to 2024-01-05")},
      {"section Requirements gathering and stakeholder alignment\nGather : 2024-01-01, 3d\nsection Build\nCode : 2d",
       [](const DiagramScene &s, const PlanLayouts::GanttPlan &) {
         const DiagramScene::Label *long_ = labelOf(s, u"Requirements gathering and stakeholder alignment");
         const DiagramScene::Label *build = labelOf(s, u"Build"), *code = labelOf(s, u"Code");
         ASSERT_TRUE(long_ && build && code);
         EXPECT_GT(long_->frame.size.height, 32);
         EXPECT_EQ(build->frame.minY(), long_->frame.maxY());
         EXPECT_TRUE(build->frame.contains({code->frame.midX(), code->frame.midY()}));
         auto within = [](const Rect &band, const Rect &f) {
           return band.contains({f.midX(), f.minY()}) && band.contains({f.midX(), f.maxY()});
         };
         for (const DiagramTextLine &t : test::linesIn(s, DiagramPaint::of(Role::text)))
           if (const Rect f = test::lineFrame(t); f.minX() < 10)  // a section's name
             EXPECT_TRUE(within(long_->frame, f) || within(build->frame, f)) << f.minY() << " " << f.maxY();
       }},
      {"First : 2024-01-01, 20d\nA much longer name than its bar : 2d", besideWithin(u"A much longer name than its bar")},
      {"a : 2024-01-01, 10d\nRelease candidate sign-off : milestone, 2024-01-11, 0d",
       besideWithin(u"Release candidate sign-off")},
  };
  for (const Chart &c : charts) {
    SCOPED_TRACE(c.body);
    const DiagramScene s = ganttOf(c.body);
    const PlanLayouts::GanttPlan plan = planOf(c.body);
    EXPECT_TRUE(test::meetingText(s).empty());
    for (const PlanLayouts::Task &t : plan.tasks)
      EXPECT_NE(s.description.find(unicode::decodeUtf8(t.name)), std::u16string::npos) << t.name;
    const std::vector<double> x = tickXs(s);
    ASSERT_GE(x.size(), 2u);
    double left = 20;  // the axis starts right of the bands' names
    for (const DiagramScene::Label &l : s.labels)
      if (l.frame.minX() == 0) left = l.frame.maxX() - 640;
    const double pitch = x[1] - x[0];
    EXPECT_LE(x.front() - left, pitch + 1e-6);
    EXPECT_LE(left + 640 - x.back(), pitch + 1e-6);
    c.check(s, plan);
  }
}

// Nearby charts: spans from an hour to decades, written and automatic
// steps, short and long labels; tick labels never meet, and the tick lines
// reach across the whole axis.
TEST(GanttLayout, TickLabelsApartOverManySpans) {
  const std::vector<std::string> spans =
      test::sanitized() ? std::vector<std::string>{"6h", "19d", "3y"}
                        : std::vector<std::string>{"1h", "6h", "1d", "3d", "10d", "19d", "45d", "91d", "200d", "400d",
                                                   "3y", "30y"};
  for (const std::string &span : spans)
    for (const char *interval : {"", "1day", "1week", "1hour", "15minute", "1month"})
      for (const char *format : {"", "%d %b", "%A %d %B %Y"}) {
        std::string body = "dateFormat YYYY-MM-DD HH:mm\n";
        if (*interval) body += std::string("tickInterval ") + interval + "\n";
        if (*format) body += std::string("axisFormat ") + format + "\n";
        body += "a : 2024-01-03 07:00, " + span;
        SCOPED_TRACE(body);
        const DiagramScene s = ganttOf(body);
        EXPECT_TRUE(test::meetingText(s).empty());
        const std::vector<double> x = tickXs(s);
        EXPECT_LE(x.size(), 60u);
        if (x.size() < 2 && *interval) continue;  // a written step longer than the chart
        ASSERT_GE(x.size(), 2u);
        EXPECT_LE(x.front() - 20, x[1] - x[0] + 1e-6);
        EXPECT_LE(20 + 640 - x.back(), x[1] - x[0] + 1e-6);
      }
}

TEST(GanttLayout, SectionsWithoutBarsAndEmptyCharts) {
  const DiagramScene marks = ganttOf("a : 2024-01-01, 1d\nsection A much longer name\nv : vert, 2024-01-01, 0d");
  EXPECT_TRUE(test::shapesIn(marks, DiagramPaint::faded(DiagramRole::series(0), 0.12)).empty());
  const auto bar = test::shapesIn(marks, DiagramPaint::of(DiagramRole::series(0)), true);
  ASSERT_EQ(bar.size(), 1u);
  EXPECT_EQ(bar[0].path->bounds().minX(), test::smallWidth("A much longer name", true) + 20);
  EXPECT_EQ(marks.labels.size(), 1u);

  for (const char *body : {"dateFormat YYYY\nsection A\nsection B", "", "title T\nexcludes weekends"}) {
    const DiagramScene empty = ganttOf(body);
    EXPECT_TRUE(empty.items.empty()) << body;
    EXPECT_TRUE(empty.labels.empty());
    EXPECT_EQ(empty.description, u"");
    EXPECT_EQ(empty.size, (graphics::Size{0, 0}));
  }
}

TEST(GanttLayout, TheSameSceneInEveryTimeZone) {
  const std::string chart =
      "gantt\ndateFormat YYYY-MM-DD HH:mm\naxisFormat %d %H:%M %a\nexcludes weekends, 2024-03-11\n"
      "section A\na : 2024-03-08 23:30, 3d\nb : after a, 1w\nm : milestone, 2024-03-31 01:30, 0d\nv : vert, 2024-03-20, 0d";
  const char *saved = std::getenv("TZ");
  const std::string before = saved ? saved : "";
  std::vector<std::string> scenes;
  for (const char *zone : {"Pacific/Kiritimati", "America/Adak", "Europe/London"}) {
    setenv("TZ", zone, 1);
    tzset();
    scenes.push_back(test::fingerprint(DiagramRenderer::scene(DiagramSource::parse(chart), test::readerStyle())));
  }
  if (saved) setenv("TZ", before.c_str(), 1);
  else unsetenv("TZ");
  tzset();
  EXPECT_EQ(scenes[0], scenes[1]);
  EXPECT_EQ(scenes[0], scenes[2]);
  EXPECT_NE(scenes[0].find("a 2024-03-08 to 2024-03-13"), std::string::npos);
}

// Charts with tasks after others and exclusions, and a journey, made on
// several threads at once: the layouts keep no state between calls.
TEST(GanttLayout, ScenesFromThreads) {
  test::expectEqualScenesFromThreads(
      DiagramSource::parse("gantt\nexcludes weekends\nsection S\na : a1, 2024-01-06, 3d\nb : after a1, 1w\n"
                           "m : milestone, 2024-01-20, 0d\nv : vert, 2024-01-10, 0d"),
      test::readerStyle());
  test::expectEqualScenesFromThreads(
      DiagramSource::parse("journey\nsection S\nTea: 5: Me, Cat\nWork: 1: Boss"), test::readerStyle());
}

}  // namespace
}  // namespace lumard
