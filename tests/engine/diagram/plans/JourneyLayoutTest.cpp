// User journeys: cards, faces by score, the actor legend and its dots,
// section bands, and the description with the scores as written.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ChartScenes.h"
#include "engine/diagram/SceneChecks.h"
#include "engine/diagram/common/DiagramBudget.h"
#include "engine/diagram/plans/PlanLayouts.h"

namespace lumard {
namespace {

using graphics::Point;
using graphics::Rect;
using Role = DiagramRole::Kind;

DiagramScene journeyOf(const std::string &body) { return test::chartOf(PlanLayouts::journey, "journey\n" + body); }

// The heads' centres and the mouths' control points, task by task.
std::vector<Point> heads(const DiagramScene &s) {
  std::vector<Point> out;
  for (const DiagramShape &head : test::shapesIn(s, DiagramPaint::of(Role::nodeFill)))
    out.push_back({head.path->bounds().midX(), head.path->bounds().midY()});
  return out;
}
std::vector<double> mouthDips(const DiagramScene &s) {
  std::vector<double> out;
  for (const DiagramShape &m : test::shapesWhere(s, [](const DiagramShape &m) {
         return !m.fill && m.stroke == DiagramPaint::of(Role::nodeStroke);
       }))
    out.push_back(m.path->elements().at(1).points[0].y - m.path->elements().at(0).points[0].y);
  return out;
}

TEST(JourneyLayout, FacesHangByScore) {
  const DiagramScene s = journeyOf("a: 5\nb: 3\nc: 1\nd: 7\ne: 0\nf: 4.5");
  const std::vector<Point> h = heads(s);
  ASSERT_EQ(h.size(), 6u);
  const std::vector<double> ys = {140, 200, 260, 140, 260, 155};
  for (size_t i = 0; i < ys.size(); ++i) {
    EXPECT_NEAR(h[i].y, ys[i], 1e-9) << i;
    EXPECT_NEAR(h[i].x, 40 + 140 * double(i) + 65, 1e-9) << i;
  }
  // Smile, straight, frown: the control point 5 below, level, 5 above.
  EXPECT_EQ(mouthDips(s), (std::vector<double>{5, 0, -5, 5, -5, 3.75}));
  EXPECT_EQ(s.description, u"User journey: a (score 5), b (score 3), c (score 1), d (score 7), e (score 0), f (score 4.5)");
  // The stems: dashed from the card's foot to the head's top.
  const auto stems = test::shapesIn(s, DiagramPaint::faded(DiagramRole::of(Role::edge), 0.4), true);
  ASSERT_EQ(stems.size(), 6u);
  EXPECT_EQ(stems[2].path->bounds(), (Rect{{40 + 280 + 65, 110}, {0, 136}}));
  EXPECT_EQ(stems[2].dash, (std::vector<double>{3, 3}));
  // The face alone: head, eyes, mouth.
  const std::vector<DiagramItem> face = PlanLayouts::face({0, 0}, 3);
  ASSERT_EQ(face.size(), 3u);
  EXPECT_EQ(std::get<DiagramShape>(face[1].payload).path->bounds(), (Rect{{-6, -5}, {12, 3}}));
}

TEST(JourneyLayout, ActorsLegendAndDots) {
  const DiagramScene s = journeyOf("Make tea: 5: Me, Cat\nNap: 4: Cat\nStare: 2: ,  , Dog,, Me");
  const double left = std::max({test::smallWidth("Me"), test::smallWidth("Cat"), test::smallWidth("Dog")}) + 40;
  // Legend: Me, Cat, Dog in series 1, 2, 3 (after the cards' colour) at
  // y 40, 60, 80.
  const auto me = test::shapesIn(s, DiagramPaint::of(DiagramRole::series(1)));
  const auto cat = test::shapesIn(s, DiagramPaint::of(DiagramRole::series(2)));
  const auto dog = test::shapesIn(s, DiagramPaint::of(DiagramRole::series(3)));
  ASSERT_EQ(me.size(), 3u);
  ASSERT_EQ(cat.size(), 3u);
  ASSERT_EQ(dog.size(), 2u);
  EXPECT_EQ(me[0].path->bounds(), (Rect{{4, 40}, {12, 12}}));
  EXPECT_EQ(cat[0].path->bounds(), (Rect{{4, 60}, {12, 12}}));
  EXPECT_EQ(dog[0].path->bounds(), (Rect{{4, 80}, {12, 12}}));
  // Dots: Cat second on the first card, first on the second; on the third
  // the blank piece keeps its place, the empty one does not.
  EXPECT_EQ(cat[1].path->bounds(), (Rect{{left + 22, 46}, {10, 10}}));
  EXPECT_EQ(cat[2].path->bounds(), (Rect{{left + 140 + 8, 46}, {10, 10}}));
  EXPECT_EQ(dog[1].path->bounds(), (Rect{{left + 280 + 22, 46}, {10, 10}}));
  EXPECT_EQ(me[2].path->bounds(), (Rect{{left + 280 + 36, 46}, {10, 10}}));
  // Cards and their searchable names.
  ASSERT_EQ(s.labels.size(), 3u);
  EXPECT_EQ(s.labels[0].text, u"Make tea");
  EXPECT_EQ(s.labels[0].frame, (Rect{{left, 40}, {130, 70}}));
  const auto cards = test::shapesIn(s, DiagramPaint::of(DiagramRole::series(0)), true);
  ASSERT_EQ(cards.size(), 3u);
  EXPECT_EQ(cards[0].fill, DiagramPaint::faded(DiagramRole::series(0), 0.2));
}

TEST(JourneyLayout, SectionBands) {
  const DiagramScene s = journeyOf("early: 3\nsection One\na: 1\nb: 2\nsection Empty\nsection Two\nc: 3\nd: 4");
  const auto one = test::shapesIn(s, DiagramPaint::of(DiagramRole::series(0)));
  ASSERT_EQ(one.size(), 1u);  // the band; the cards are faded
  EXPECT_EQ(one[0].path->bounds(), (Rect{{40 + 140, 0}, {270, 30}}));
  const auto two = test::shapesIn(s, DiagramPaint::of(DiagramRole::series(2)));
  ASSERT_EQ(two.size(), 1u);
  EXPECT_EQ(two[0].path->bounds(), (Rect{{40 + 420, 0}, {270, 30}}));
  EXPECT_TRUE(test::shapesIn(s, DiagramPaint::of(DiagramRole::series(1))).empty());
  // The task before any section takes the first section's colour.
  EXPECT_EQ(test::shapesIn(s, DiagramPaint::of(DiagramRole::series(0)), true).size(), 3u);
  EXPECT_EQ(test::linesIn(s, DiagramPaint::contrastingRole(DiagramRole::series(2))).size(), 1u);
  ASSERT_EQ(s.labels.size(), 7u);
  EXPECT_EQ(s.labels[5].text, u"One");
  EXPECT_EQ(s.labels[6].text, u"Two");
}

// Long names: the cards and bands grow down to hold them, the faces move
// down with the cards, and every name's lines lie inside its card or band.
TEST(JourneyLayout, CardsAndBandsGrowToTheirNames) {
  const DiagramScene s = journeyOf(
      "section Packing up everything we own into boxes\nFind the boxes in the attic behind the old suitcases and "
      "the broken lamp: 5: Me, Cat\nsection Moving\nLift: 3: Me");
  ASSERT_EQ(s.labels.size(), 4u);  // two cards, then two bands
  const Rect band = s.labels[2].frame, card = s.labels[0].frame;
  EXPECT_GT(band.size.height, 30);
  EXPECT_EQ(s.labels[3].frame.size.height, band.size.height);
  EXPECT_EQ(card.minY(), band.maxY() + 10);
  EXPECT_GT(card.size.height, 70);
  EXPECT_EQ(s.labels[1].frame, (Rect{{card.minX() + 140, card.minY()}, card.size}));
  for (const DiagramTextLine &t : test::linesIn(s, DiagramPaint::of(Role::text))) {
    const Rect f = test::lineFrame(t);
    if (f.minX() < card.minX()) continue;  // the legend
    EXPECT_TRUE(f.minX() >= card.minX() && f.maxX() <= card.maxX() + 140 && f.minY() >= card.minY() + 16 &&
                f.maxY() <= card.maxY())
        << f.minX() << " " << f.minY() << " " << f.maxX() << " " << f.maxY();
  }
  for (const DiagramTextLine &t : test::linesIn(s, DiagramPaint::contrastingRole(DiagramRole::series(0)))) {
    const Rect f = test::lineFrame(t);
    EXPECT_TRUE(f.minX() >= band.minX() && f.maxX() <= band.maxX() && f.minY() >= band.minY() && f.maxY() <= band.maxY());
  }
  // A score of 5 hangs 30 below the card, a 3 sixty lower.
  const std::vector<Point> h = heads(s);
  ASSERT_EQ(h.size(), 2u);
  EXPECT_NEAR(h[0].y, card.maxY() + 30, 1e-9);
  EXPECT_NEAR(h[1].y, card.maxY() + 90, 1e-9);
}

// The actors' dots take colours no section band has.
TEST(JourneyLayout, ActorsAndSectionsTakeDistinctColours) {
  const DiagramScene s = journeyOf("section A\na: 5: Me, You, Cat\nsection B\nb: 3: Me\nsection C\nc: 1: Cat, Dog");
  std::vector<DiagramPaint> bands, dots;
  for (const DiagramShape &d : test::shapesWhere(s, [](const DiagramShape &d) { return !d.stroke && d.fill; })) {
    const Rect b = d.path->bounds();
    if (b.minY() == 0) bands.push_back(*d.fill);
    else if (b.size.width <= 12 && !(*d.fill == DiagramPaint::of(Role::nodeStroke))) dots.push_back(*d.fill);  // not the eyes
  }
  ASSERT_EQ(bands.size(), 3u);
  ASSERT_EQ(dots.size(), 4u + 6u);  // the legend, then the cards' dots
  for (const DiagramPaint &dot : dots)
    for (const DiagramPaint &fill : bands) EXPECT_FALSE(dot == fill);
}

// Journeys a reader can trust: no two text lines meet, every task is named
// in the description, and what each journey adds.
TEST(JourneyLayout, JourneysReadClean) {
  struct Journey {
    const char *body;
    std::function<void(const DiagramScene &)> check;
  };
  // The legend's rows, each its dot with its name's lines, one below the
  // other without meeting, 20 apart at least.
  auto legendSteps = [](const DiagramScene &s) {
    std::vector<Rect> rows;
    for (const DiagramItem &item : s.items) {
      if (const auto *d = std::get_if<DiagramShape>(&item.payload); d && d->path->bounds().minX() == 4)
        rows.push_back(d->path->bounds());
      else if (const auto *t = std::get_if<DiagramTextLine>(&item.payload); t && t->at.x == 22 && !rows.empty())
        rows.back() = rows.back().unionWith(test::lineFrame(*t));
    }
    ASSERT_GE(rows.size(), 3u);
    for (size_t j = 1; j < rows.size(); ++j) {
      EXPECT_LE(rows[j - 1].maxY(), rows[j].minY()) << j;
      EXPECT_GE(rows[j].minY() - rows[j - 1].minY(), 20) << j;
    }
  };
  const std::vector<Journey> journeys = {
      {"Buy 3\" nails: 4: Me\nBuy 2\" screws: 3: Me",
       [](const DiagramScene &s) {
         EXPECT_EQ(s.description, u"User journey: Buy 3\" nails (score 4), Buy 2\" screws (score 3)");
       }},
      {"Call: 3: A customer service representative from the regional support office downstairs, Me\n"
       "Wait: 1: Cat, Me",
       legendSteps},
      {"Call: 3: Me, A customer service representative from the regional support office downstairs, Cat, Dog",
       legendSteps},
  };
  for (const Journey &j : journeys) {
    SCOPED_TRACE(j.body);
    const DiagramScene s = journeyOf(j.body);
    EXPECT_TRUE(test::meetingText(s).empty());
    for (const DiagramScene::Label &l : s.labels) EXPECT_NE(s.description.find(l.text), std::u16string::npos);
    j.check(s);
  }
}

// The cards: rounded rectangles stroked in a series colour, faded inside.
std::vector<DiagramShape> cardShapes(const DiagramScene &s) {
  return test::shapesWhere(s, [](const DiagramShape &d) {
    return d.stroke && d.fill && d.fill->kind == DiagramPaint::Kind::faded && d.fill->factor == 0.2;
  });
}
std::vector<Rect> cards(const DiagramScene &s) {
  std::vector<Rect> out;
  for (const DiagramShape &d : cardShapes(s)) out.push_back(d.path->bounds());
  return out;
}

// Every actor dot inside its own card, in rows that wrap within it, clear
// of the task's name: journeys of one task with 1 to 30 actors, then one of
// three.
TEST(JourneyLayout, ActorDotsWrapInsideTheirCard) {
  for (int n = 1; n <= 30; ++n) {
    std::string actors;
    for (int a = 0; a < n; ++a) actors += (a ? ", " : "") + std::string(1, char('A' + a % 26)) + std::to_string(a);
    const std::string body = "Meeting with everyone on the team: 4: " + actors + "\nBuild: 3: A0, B1, C2";
    SCOPED_TRACE(body);
    const DiagramScene s = journeyOf(body);
    EXPECT_TRUE(test::meetingText(s).empty());
    const std::vector<Rect> c = cards(s);
    ASSERT_EQ(c.size(), 2u);
    std::vector<size_t> dots(2, 0);
    for (const DiagramShape &d : test::shapesWhere(s, [](const DiagramShape &d) {
           return !d.stroke && d.path->bounds().size == graphics::Size{10, 10};
         })) {
      const Rect b = d.path->bounds();
      size_t inside = 0;
      for (size_t k = 0; k < c.size(); ++k)
        if (c[k].insetBy(4, 4).contains(b.origin) && c[k].insetBy(4, 4).contains({b.maxX(), b.maxY()})) {
          ++dots[k];
          ++inside;
        }
      EXPECT_EQ(inside, 1u) << b.minX() << " " << b.minY();
      for (const DiagramTextLine &t : test::linesIn(s, DiagramPaint::of(Role::text)))
        EXPECT_FALSE(test::lineFrame(t).intersects(b));
    }
    EXPECT_EQ(dots, (std::vector<size_t>{size_t(n), 3}));
  }
}

// Journeys of a few hundred tasks, as people write them, are drawn whole:
// past a row as wide as a page shows legibly the cards go on in rows below, each
// under its section's band, and no row is wider than the first.
TEST(JourneyLayout, OrdinaryJourneysAreDrawnWhole) {
  for (const auto &[sections, each] : {std::pair{11, 5}, std::pair{3, 20}, std::pair{60, 5}}) {
    std::string body;
    for (int p = 0; p < sections; ++p) {
      body += "section Phase " + std::to_string(p) + "\n";
      for (int t = 0; t < each; ++t) body += "Task " + std::to_string(p) + "." + std::to_string(t) + ": 3: Me\n";
    }
    SCOPED_TRACE(body.substr(0, 60));
    const DiagramScene s = journeyOf(body);
    EXPECT_TRUE(test::meetingText(s).empty());
    const std::vector<Rect> c = cards(s);
    ASSERT_EQ(c.size(), size_t(sections * each));
    for (const DiagramScene::Label &l : s.labels) EXPECT_FALSE(l.text.starts_with(u"\u2026")) << l.text.size();
    double widest = 0;
    for (const Rect &card : c) widest = std::max(widest, card.maxX());
    EXPECT_LE(widest - c.front().minX(), 140.0 * double(DiagramBudget::columns));
    // No wider than a page shows legibly: eleven sections of five tasks
    // stood 7,900 pt wide, their names at 1.3 pt on the page.
    EXPECT_LE(s.size.width, DiagramBudget::legibleWidth);
    // Each card right under a band of its section's colour covering it.
    const std::vector<DiagramShape> outlined = cardShapes(s);
    for (size_t k = 0; k < c.size(); ++k) {
      const DiagramPaint color = *outlined[k].stroke;
      int over = 0;
      for (const DiagramShape &band : test::shapesIn(s, color))
        if (const Rect b = band.path->bounds(); b.minX() <= c[k].minX() && b.maxX() >= c[k].maxX() - 10 &&
                                                 b.maxY() <= c[k].minY() && b.maxY() >= c[k].minY() - 10)
          ++over;
      EXPECT_EQ(over, 1) << k;
    }
  }
}

TEST(JourneyLayout, NoTasks) {
  const DiagramScene none = journeyOf("section Alone");
  EXPECT_TRUE(none.items.empty());
  EXPECT_EQ(none.description, u"User journey: ");
  EXPECT_TRUE(none.labels.empty());
}

}  // namespace
}  // namespace lumard
