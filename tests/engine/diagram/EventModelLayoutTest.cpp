// Event-model scenes: lanes and their contexts, boxes in time order, the
// arrows that flows and the implicit order draw, and the renderer's use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "ChartScenes.h"
#include "DrawingSupport.h"
#include "FlowSupport.h"
#include "SceneChecks.h"
#include "engine/diagram/maps/MapLayouts.h"
#include "engine/diagram/render/DiagramRenderer.h"
#include "platform/unicode/Utf.h"

namespace lumard {
namespace {

using graphics::Point;
using graphics::Rect;
using Role = DiagramRole::Kind;

DiagramScene modelOf(const std::string &body) {
  return MapLayouts::eventModel(DiagramSource::parse("eventmodeling\n" + body),
                                DiagramRenderer::labelText(test::readerStyle()));
}

std::string at(const DiagramScene &scene, Point p) {
  for (const auto &label : scene.labels)
    if (label.frame.insetBy(-0.5, -0.5).contains(p)) return unicode::encodeUtf8(label.text);
  return "?";
}

// The scene in short: height, lane count, each box's label, lane and height,
// and each connector as source > target (read off where it starts and where
// its head points), "=" for one of no length.
std::string summary(const DiagramScene &scene) {
  std::string out = "h" + std::to_string(int(scene.size.height));
  int lanes = 0;
  for (size_t i = 0; i < scene.items.size(); ++i) {
    const auto *s = std::get_if<DiagramShape>(&scene.items[i].payload);
    if (!s) continue;
    if (s->lineWidth == 0.75) ++lanes;
    const Rect b = s->path->bounds();
    if (s->lineWidth == 1.5)
      out += " [" + at(scene, {b.midX(), b.midY()}) + " " + std::to_string(int(b.midY() / 110)) + " " +
             std::to_string(int(std::lround(b.size.height))) + "]";
    if (s->lineWidth == 1.3) {
      const auto &points = s->path->elements();
      const Point from = points.at(0).points[0], to = points.at(1).points[0];
      const Point tip = std::get<DiagramShape>(scene.items.at(i + 1).payload).path->elements().at(0).points[0];
      const bool none = std::hypot(tip.x - from.x, tip.y - from.y) < 0.01;
      out += " " + at(scene, from) + (none ? "=" : ">") + at(scene, tip);
      EXPECT_LE(std::hypot(to.x - from.x, to.y - from.y), std::hypot(tip.x - from.x, tip.y - from.y) + 1e-6);
    }
  }
  return out + " lanes" + std::to_string(lanes);
}

TEST(EventModelLayout, LanesBoxesAndArrows) {
  const std::string longData(300, 'd');
  const struct {
    std::string body;
    std::string expected;
  } cases[] = {
      {"", "h330 lanes3"},
      {"tf 1 evt Billing.Paid\ntf 2 evt Shipping.Sent\ntf 3 evt Billing.Due",
       "h550 [Paid 3 51] [Sent 4 51] [Due 3 51] Paid>Sent Sent>Due lanes5"},
      {"tf 1 evt Events.Late\ntf 2 cmd Billing.Pay\ntf 3 ui .", "h330 [Late 2 51] [Pay 1 51] [ 0 30] Late>Pay Pay> lanes3"},
      {"tf 1 ui A\ntf 2 pcr B\ntf 3 rmo C", "h330 [A 0 51] [B 0 51] [C 1 51] A>B B>C lanes3"},
      {"tf 1 ui A\ntf 2 pcr B\nrf 3 rmo C", "h330 [A 0 51] [B 0 51] [C 1 51] A>B lanes3"},
      {"tf 1 ui A ->> 9\ntf 2 cmd B", "h330 [A 0 51] [B 1 51] A>B lanes3"},
      {"tf 1 ui A ->> 1\ntf 2 cmd B", "h330 [A 0 51] [B 1 51] A=A lanes3"},
      {"tf 1 ui A ->> 2\ntf 2 cmd B\ntf 2 evt C\ntf 3 cmd D ->> 1, 2",
       "h330 [A 0 51] [B 1 51] [C 2 51] [D 1 51] A>C B>C D>A D>C lanes3"},
      {"tf 1 cmd A {" + longData + "}\ntf 2 cmd B {x}", "h330 [A 1 94] [B 1 71] A>B lanes3"},
      // A read model's flows to earlier frames name what feeds it; its own
      // arrow to the next entity stays, and a feed the feeder draws anyway
      // is drawn once. Its flows to later frames are its own arrows: one
      // arrow each, never a second one back.
      {"tf 1 evt A\ntf 2 evt B\ntf 3 rmo X ->> 1\ntf 4 ui U",
       "h330 [A 2 51] [B 2 51] [X 1 51] [U 0 51] A>B B>X A>X X>U lanes3"},
      {"tf 1 evt A\ntf 2 readmodel X ->> 1 ->> 3\ntf 3 cmd C ->> 1",
       "h330 [A 2 51] [X 1 51] [C 1 51] A>X X>C C>A lanes3"},
      {"tf 01 ui A\ntf 02 rmo V ->> 03\ntf 03 ui C\ntf 04 cmd P",
       "h330 [A 0 51] [V 1 51] [C 0 51] [P 1 51] A>V V>C C>P lanes3"},
      {"tf 01 evt E\ntf 02 rmo V ->> 01 ->> 04\ntf 03 cmd P\ntf 04 ui U",
       "h330 [E 2 51] [V 1 51] [P 1 51] [U 0 51] E>V V>U P>U lanes3"},
  };
  for (const auto &c : cases) EXPECT_EQ(summary(modelOf(c.body)), c.expected) << c.body;
}

// A flow whose straight line would run through a box between its ends
// goes round it, through the gaps between lanes and columns, and still
// ends with its head on its target.
TEST(EventModelLayout, FlowsGoRoundTheBoxesBetween) {
  const struct {
    std::string body, arrows;
  } cases[] = {
      {"tf 01 cmd PlaceOrder ->> 03\ntf 02 cmd CancelOrder ->> 04\ntf 03 cmd ShipOrder ->> 04\ntf 04 evt OrderShipped",
       "PlaceOrder>ShipOrder CancelOrder>OrderShipped ShipOrder>OrderShipped"},
      {"tf 01 cmd A ->> 05\ntf 02 cmd B\ntf 03 cmd C\ntf 04 cmd D\ntf 05 cmd E ->> 01",
       "A>E B>C C>D D>E E>A"},
      {"tf 01 ui A ->> 03\ntf 02 cmd B\ntf 03 evt C\ntf 04 ui D ->> 01", "A>C B>C C>D D>A"},
      {"tf 01 ui A ->> 03 ->> 04\ntf 02 cmd B\ntf 03 cmd C\ntf 04 cmd D", "A>C A>D B>C C>D"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.body);
    const DiagramScene scene = modelOf(c.body);
    std::vector<Rect> boxes;
    std::vector<const DiagramShape *> lines;
    for (const DiagramItem &item : scene.items)
      if (const auto *s = std::get_if<DiagramShape>(&item.payload)) {
        if (s->lineWidth == 1.5) boxes.push_back(s->path->bounds());
        if (s->lineWidth == 1.3) lines.push_back(s);
      }
    for (const DiagramShape *line : lines)
      for (const Point &p : test::pathPoints(*line->path))
        for (const Rect &box : boxes) EXPECT_FALSE(box.insetBy(1, 1).contains(p)) << p.x << ", " << p.y;
    const std::string all = summary(scene);
    EXPECT_NE(all.find("] " + c.arrows + " lanes"), std::string::npos) << all;
  }
}

TEST(EventModelLayout, EmptyModelAndDescriptions) {
  const DiagramScene empty = modelOf("");
  EXPECT_EQ(empty.description, u"Event model: ");
  EXPECT_TRUE(empty.labels.empty());
  const Rect band = std::get<DiagramShape>(empty.items.at(0).payload).path->bounds();
  EXPECT_DOUBLE_EQ(empty.size.width, band.size.width);
  EXPECT_EQ(std::get<DiagramShape>(empty.items.at(0).payload).fill, DiagramPaint::of(Role::clusterFill));

  const DiagramScene one = modelOf("tf 1 evt OrderPlaced");
  EXPECT_EQ(one.description, u"Event model: 1 Event OrderPlaced");
  EXPECT_DOUBLE_EQ(one.size.width, empty.size.width + 174);
  // The box is coloured by its type.
  for (const DiagramItem &item : one.items)
    if (const auto *s = std::get_if<DiagramShape>(&item.payload); s && s->lineWidth == 1.5) {
      EXPECT_EQ(s->fill, DiagramPaint::faded(DiagramRole::series(4), 0.3));
      EXPECT_EQ(s->stroke, DiagramPaint::of(DiagramRole::series(4)));
    }
}

// A box shows the data lines that fit under its name; when fields are left
// out, the last line ends in "…" after a whole field, never inside one. A
// huge block is typeset only as far as the box needs, which gives the same box.
TEST(EventModelLayout, DataShowsTheLinesThatFit) {
  const DiagramText &text = DiagramRenderer::labelText(test::readerStyle());
  const text::Font small = text.small(0.75, 134).font;
  const text::Glyph ellipsis = *small.glyph(U'\u2026');
  struct Drawn {
    std::vector<text::Glyph> glyphs;  // of all data lines, in order
    size_t lines = 0;
    bool inside = true;
  };
  auto drawn = [&](const DiagramScene &s) {
    Drawn d;
    const Rect box = s.labels.at(0).frame;
    for (const DiagramItem &item : s.items) {
      const auto *t = std::get_if<DiagramTextLine>(&item.payload);
      if (!t || t->paint.kind != DiagramPaint::Kind::contrastingRole || !box.contains(t->at) ||
          t->at.y < box.minY() + 30)
        continue;
      ++d.lines;
      d.inside = d.inside && t->at.x + t->line->width() <= box.maxX() - 7 &&
                 t->at.y + t->line->typographicBounds().descent <= box.maxY();
      for (const text::GlyphRun &run : t->line->glyphRuns())
        d.glyphs.insert(d.glyphs.end(), run.glyphs.begin(), run.glyphs.end());
    }
    return d;
  };
  const std::string fields =
      "{ sku: 'SHIRT-M' quantity: '2' colour: 'navy blue' size: 'medium' store: 'north-east' note: 'gift' }";
  const std::string json = R"({"orderId": 17, "customer": "Ann Lee", "total": 129.5, "currency": "EUR", "paid": true})";
  const struct {
    std::string body;
    std::optional<char32_t> beforeEllipsis;  // none: the whole data shows
  } cases[] = {
      {"tf 1 cmd A {x: 1}", std::nullopt},
      {"tf 1 cmd A { sku: 'SHIRT-M' quantity: 2 }", std::nullopt},
      {"tf 1 cmd A " + fields, U'\''},
      {"tf 1 cmd A [[D]]\ndata D " + fields, U'\''},
      {"tf 1 cmd A " + json, U','},
      {"tf 02 cmd PlaceOrder ->> 03 " + json + "\ntf 03 evt OrderPlaced", U','},
  };
  for (const auto &c : cases) {
    const Drawn d = drawn(modelOf(c.body));
    EXPECT_TRUE(d.inside) << c.body;
    ASSERT_FALSE(d.glyphs.empty()) << c.body;
    if (!c.beforeEllipsis) {
      EXPECT_NE(d.glyphs.back(), ellipsis) << c.body;
      continue;
    }
    EXPECT_GE(d.lines, 2u) << c.body;
    ASSERT_GE(d.glyphs.size(), 3u) << c.body;
    EXPECT_EQ(d.glyphs.back(), ellipsis) << c.body;
    // " …" follows the field's last character.
    EXPECT_EQ(d.glyphs[d.glyphs.size() - 3], *small.glyph(*c.beforeEllipsis)) << c.body;
  }

  const DiagramScene huge = modelOf("tf 1 cmd A [[D]]\ndata D {" + std::string(300000, 'w') + " é}");
  const DiagramScene long5000 = modelOf("tf 1 cmd A {" + std::string(5000, 'w') + "}");
  EXPECT_EQ(summary(huge), summary(long5000));
  const Drawn cut = drawn(huge);
  EXPECT_TRUE(cut.inside);
  ASSERT_FALSE(cut.glyphs.empty());
  EXPECT_EQ(cut.glyphs.back(), ellipsis);
}

// A box grows to show its whole name and at least its first data line,
// however long the name; its lane grows with it, and no text meets another.
TEST(EventModelLayout, LongNamesGrowTheirBoxes) {
  const std::string longWord = "RegisterNewCustomerAccountWithVerificationAndWelcomeEmailAndAnAuditTrailEntry";
  const struct {
    std::string body;
    size_t withData;  // boxes showing a data line
  } cases[] = {
      {"tf 01 cmd RegisterNewCustomerAccountWithVerification { name: string email: string }", 1},
      {"tf 01 cmd " + longWord + " { name: string email: string }", 1},
      {"tf 01 evt Customers." + longWord + longWord + " { id: string }", 1},
      {"tf 01 ui Register_a_new_customer_account_with_verification_and_a_welcome_email { name: string }", 1},
      {"tf 01 cmd " + longWord + longWord + longWord, 0},
      {"tf 01 cmd A { a: 1 }\ntf 02 cmd " + longWord + " { name: string }\ntf 03 evt Done\ntf 04 rmo B { b: 2 }", 3},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.body);
    const DiagramScene scene = modelOf(c.body);
    std::vector<Rect> lanes, boxes;
    for (const DiagramItem &item : scene.items)
      if (const auto *s = std::get_if<DiagramShape>(&item.payload)) {
        if (s->lineWidth == 0.75) lanes.push_back(s->path->bounds());
        if (s->lineWidth == 1.5) boxes.push_back(s->path->bounds());
      }
    size_t withData = 0;
    for (const Rect &box : boxes) {
      bool inLane = false;
      for (const Rect &lane : lanes) inLane = inLane || test::within(box, lane);
      EXPECT_TRUE(inLane);
      size_t dataLines = 0;
      for (const auto &[index, frame] : test::textBoxes(scene)) {
        const auto &t = std::get<DiagramTextLine>(scene.items[index].payload);
        if (!box.contains(t.at)) continue;
        EXPECT_TRUE(test::within(frame, box));
        dataLines += t.paint.kind == DiagramPaint::Kind::contrastingRole && t.at.y > box.minY() + 30;
      }
      withData += dataLines > 0;
    }
    EXPECT_EQ(withData, c.withData);
    EXPECT_TRUE(test::meetingTexts(scene).empty());
    EXPECT_NEAR(scene.size.height, lanes.back().maxY(), 1e-9);
  }
}

// Every text reads at 4.5 : 1 on what lies under it, boxes of every type
// with their captions and fields, on a light and a dark page.
TEST(EventModelLayout, TextsReadOnTheirBoxes) {
  const DiagramScene scene =
      modelOf("tf 01 ui Screen\ntf 02 cmd Pay\n  data Pay { amount: 1 }\ntf 03 evt Paid\ntf 04 rmo Orders\n"
              "tf 05 pcr Robot\n");
  for (const PageColors &colors : {test::lightColors(), test::darkColors()})
    for (size_t i = 0; i < scene.items.size(); ++i)
      if (const auto *t = std::get_if<DiagramTextLine>(&scene.items[i].payload)) {
        const Rect box = *scene.items[i].bounds();
        EXPECT_GE(DiagramPaint::contrast(t->paint.resolve(colors, scene.overrides),
                                         test::groundAt(scene, i, {box.midX(), box.midY()}, colors)),
                  4.5)
            << "item " << i << (colors.paper == test::darkColors().paper ? " dark" : " light");
      }
}

TEST(EventModelLayout, RendererDrawsIt) {
  const DiagramScene scene =
      DiagramRenderer::scene(DiagramSource::parse("eventmodeling\ntitle Shop\ntf 1 ui A\ntf 2 cmd B"), test::readerStyle());
  EXPECT_EQ(scene.description, u"Shop. Event model: 1 UI A, 2 Command B");
}

}  // namespace
}  // namespace lumard
