// User journeys: a 130-point card every 140 points for each task, under
// rounded bands for the sections, with a face hanging from each card the
// lower the worse its score, and the actors' legend in the column on the
// left. Bands and cards grow down to hold their names, and the rows below
// move down with them, and so do cards whose actors' dots take more than
// one row. A journey of a few hundred tasks is drawn whole, in rows of
// cards one under another past a legible width; past the elements budget
// the rest are left out, and so are their actors.
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "engine/diagram/charts/ChartDrawing.h"
#include "engine/diagram/charts/ChartNumbers.h"
#include "engine/diagram/common/DiagramBudget.h"
#include "engine/diagram/common/GraphDrawing.h"
#include "engine/diagram/common/SceneParts.h"
#include "engine/diagram/plans/PlanLayouts.h"
#include "platform/unicode/Utf.h"

namespace lumard::PlanLayouts {

namespace {

using graphics::Path;
using graphics::Point;
using graphics::Rect;
using GraphDrawing::Canvas;
using Role = DiagramRole::Kind;

constexpr double kPitch = 140;
constexpr double kBand = 30;  // least band height
constexpr double kCardWidth = 130, kCardHeight = 70;
constexpr double kDotsTop = 6, kDot = 10, kDotPitch = 14;  // actor dots in rows from the card's top
constexpr double kDotsInset = 8;                             // least room between a dot and the card's side
// Dots on one row of a card, and the room a card's dots take from its top.
constexpr size_t kDotsPerRow = size_t((kCardWidth - 2 * kDotsInset - kDot) / kDotPitch) + 1;
double dotsHeight(size_t dots) {
  const size_t rows = std::max<size_t>(1, (dots + kDotsPerRow - 1) / kDotsPerRow);
  return kDotsTop + kDotPitch * double(rows - 1) + kDot + 2;
}
constexpr double kFace = 14;
constexpr double kLegendRow = 20, kLegendGap = 2;  // legend rows' least pitch, and room between names
constexpr double kLegendWrap = 160;                  // actors' names wrap at this width
constexpr double kLegendColumn = kLegendWrap + 40;   // the legend's column at its widest
constexpr double kRowGap = 30;  // from the lowest face of a row of cards to the next row's bands

// An actors text's pieces between commas, trimmed; empty ones before
// trimming dropped, so a blank piece still takes a dot's place.
std::vector<std::string_view> actorPieces(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const size_t at = text.find(',');
    if (at != 0) out.push_back(ChartLayouts::trimmed(text.substr(0, at), " \t\v\f"));
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 1);
  }
  return out;
}

// Scores are drawn from 1 to 5; not a number is 1.
double clampedScore(double value) { return std::isnan(value) ? 1 : std::clamp(value, 1.0, 5.0); }

}  // namespace

std::vector<DiagramItem> face(Point c, double score) {
  const DiagramPaint stroke = DiagramPaint::of(Role::nodeStroke);
  Path eyes;
  eyes.addEllipse(Rect{{c.x - 6, c.y - 5}, {3, 3}});
  eyes.addEllipse(Rect{{c.x + 3, c.y - 5}, {3, 3}});
  Path mouth;
  mouth.moveTo({c.x - 6, c.y + 5});
  mouth.quadCurveTo({c.x, c.y + 5 + 2.5 * (score - 3)}, {c.x + 6, c.y + 5});
  return {SceneParts::shape(Path::ellipse(Rect{{c.x - kFace, c.y - kFace}, {2 * kFace, 2 * kFace}}),
                            DiagramPaint::of(Role::nodeFill), stroke, 1.5),
          SceneParts::shape(std::move(eyes), stroke, std::nullopt, 0),
          SceneParts::shape(std::move(mouth), std::nullopt, stroke, 1.5)};
}

DiagramScene journey(const DiagramSource &source, const DiagramText &text) {
  const DiagramText taskText = text.small(0.85, 114), actorText = text.small(0.85, kLegendWrap);
  DiagramText sectionText = text;
  std::unordered_map<uint32_t, int> sectionOf;  // element index → section position
  std::vector<uint32_t> sections, tasks;
  std::vector<std::string> actors;
  std::unordered_map<std::string, int> actorIndex;
  // The legend's rows: the actors of the cards drawn, each once.
  DiagramBudget::Allowance legend(DiagramBudget::elements);
  std::unordered_set<std::string> leftOutActors;
  for (uint32_t i = 0; i < source.elements.size(); ++i) {
    const LumardDiagramElement &e = source.elements[i];
    if (e.kind == 0) {
      sectionOf.emplace(i, int(sections.size()));
      sections.push_back(i);
    } else if (e.kind == 1) {
      tasks.push_back(i);
      if (tasks.size() > DiagramBudget::elements) continue;
      const std::string written = source.text(e.style);
      for (std::string_view piece : actorPieces(written)) {
        const std::string name(piece);
        if (name.empty() || actorIndex.contains(name) || leftOutActors.contains(name)) continue;
        if (!legend.take()) {
          leftOutActors.insert(name);
          continue;
        }
        actorIndex.emplace(name, int(actors.size()));
        actors.push_back(name);
      }
    }
  }
  const size_t drawn = std::min(tasks.size(), DiagramBudget::elements);

  // Past a row as wide as a page shows legibly, beside the legend's column
  // at its widest, the cards go on in rows of equal length, one under
  // another: a page fits a drawing to its width, and a longer row would
  // shrink every name out of sight.
  constexpr size_t kCardsPerRow = std::min(
      DiagramBudget::columns, std::max<size_t>(1, size_t((DiagramBudget::legibleWidth - kLegendColumn) / kPitch)));
  const size_t rowCount = std::max<size_t>(1, (drawn + kCardsPerRow - 1) / kCardsPerRow);
  const size_t perRow = std::max<size_t>(1, (drawn + rowCount - 1) / rowCount);

  // Each task's section position, each section's first and last task
  // position, and the task names, set before drawing so that bands and
  // cards take the height of their tallest name.
  std::vector<int> positions(tasks.size(), 0);
  std::vector<std::pair<size_t, size_t>> spans(sections.size(), {SIZE_MAX, 0});
  std::vector<DiagramText::Block> names;
  names.reserve(drawn);
  double tallestName = 0, dots = dotsHeight(0);
  for (size_t t = 0; t < drawn; ++t) {
    const LumardDiagramElement &e = source.elements[tasks[t]];
    dots = std::max(dots, dotsHeight(std::min(actorPieces(source.text(e.style)).size(), DiagramBudget::elements)));
    if (const auto section = sectionOf.find(e.parent); section != sectionOf.end()) {
      positions[t] = section->second;
      auto &[t0, t1] = spans[size_t(section->second)];
      t0 = std::min(t0, t);
      t1 = t;
    }
    names.push_back(taskText.block(source.text(e.label), false, false));
    tallestName = std::max(tallestName, names.back().size.height);
  }
  // Each section's band on every row its cards reach, its name wrapped
  // inside each piece.
  struct Band {
    size_t section, first, last;
    DiagramText::Block name;
  };
  std::vector<Band> bands;
  double bandHeight = kBand;
  for (size_t p = 0; p < sections.size(); ++p) {
    const auto [t0, t1] = spans[p];
    if (t0 == SIZE_MAX) continue;
    for (size_t first = t0; first <= t1; first = (first / perRow + 1) * perRow) {
      const size_t last = std::min(t1, (first / perRow + 1) * perRow - 1);
      sectionText.maxWidth = kPitch * double(last - first + 1) - 20;
      bands.push_back({p, first, last, sectionText.block(source.text(source.elements[sections[p]].label), false, true)});
      bandHeight = std::max(bandHeight, bands.back().name.size.height + 8);
    }
  }
  const double cardTop = bandHeight + 10;
  const double cardHeight = std::max(kCardHeight, dots + tallestName + 6);
  const double nameMiddle = cardTop + dots + (cardHeight - dots - 6) / 2;
  const double faceTop = cardTop + cardHeight + 30;  // a score of 5 hangs here
  const double rowPitch = faceTop + 30 * 4 + kFace + kRowGap;  // below the lowest face

  DiagramScene scene({1, 1});
  Canvas canvas{scene};
  double left = 40;
  // Actors take the colours after the sections' (after the first, which
  // cards without a section take), so dots and bands never share one while
  // the palette lasts.
  const int firstActor = int(std::max<size_t>(sections.size(), 1));
  auto actorColor = [&](int j) { return DiagramRole::series(firstActor + j); };
  // Legend rows 20 apart, further where a wrapped name needs the room.
  double y = cardTop, below = 0;  // the row's dot top; the last name's reach below its middle
  for (size_t j = 0; j < actors.size(); ++j) {
    const DiagramText::Block name = actorText.block(actors[j], false, false);
    left = std::max(left, name.size.width + 40);
    if (j > 0) y = std::max(y + kLegendRow, y + below + kLegendGap + name.size.height / 2);
    below = name.size.height / 2;
    canvas.shape(Path::ellipse(Rect{{4, y}, {12, 12}}), DiagramPaint::of(actorColor(int(j))), std::nullopt, 0);
    canvas.add(name.leftItems({22, y + 6 - name.size.height / 2}, DiagramPaint::of(Role::text)));
  }
  // Where task position t stands: its card's left and its row's top.
  auto place = [&](size_t t) { return Point{left + kPitch * double(t % perRow), rowPitch * double(t / perRow)}; };

  std::u16string description = u"User journey: ";
  const auto describe = [&](size_t t, const std::u16string &name) {
    const LumardDiagramElement &e = source.elements[tasks[t]];
    if (t > 0) description += u", ";
    description += name + u" (score " + unicode::decodeUtf8(ChartLayouts::format(double(e.value))) + u")";
  };
  for (size_t t = 0; t < drawn; ++t) {
    const LumardDiagramElement &e = source.elements[tasks[t]];
    const DiagramRole color = DiagramRole::series(positions[t]);
    const Point at = place(t);
    const double x = at.x, mid = x + kCardWidth / 2, top = at.y + cardTop;
    const Rect card{{x, top}, {kCardWidth, cardHeight}};
    canvas.shape(Path::roundedRect(card, 6, 6), DiagramPaint::faded(color, 0.2), DiagramPaint::of(color), 1);
    const DiagramText::Block &block = names[t];
    canvas.add(block.items({mid, at.y + nameMiddle}, DiagramPaint::of(Role::text)));
    const std::string written = source.text(e.style);
    const std::vector<std::string_view> own = actorPieces(written);
    for (size_t p = 0; p < std::min(own.size(), DiagramBudget::elements); ++p)
      if (const auto j = actorIndex.find(std::string(own[p])); j != actorIndex.end()) {
        const double dx = kDotPitch * double(p % kDotsPerRow), dy = kDotPitch * double(p / kDotsPerRow);
        canvas.shape(Path::ellipse(Rect{{x + kDotsInset + dx, top + kDotsTop + dy}, {kDot, kDot}}),
                     DiagramPaint::of(actorColor(j->second)), std::nullopt, 0);
      }
    const double faceY = at.y + faceTop + 30 * (5 - clampedScore(e.value));
    canvas.shape(SceneParts::segment({mid, top + cardHeight}, {mid, faceY - kFace}), std::nullopt,
                 DiagramPaint::faded(DiagramRole::of(Role::edge), 0.4), 1, {3, 3});
    canvas.add(face({mid, faceY}, clampedScore(e.value)));
    canvas.label(block.plain, card);
    describe(t, block.plain);
  }
  for (size_t t = drawn; t < tasks.size(); ++t)
    describe(t, DiagramText::plain(source.text(source.elements[tasks[t]].label)));

  for (const Band &b : bands) {
    const DiagramRole color = DiagramRole::series(int(b.section));
    const Point at = place(b.first);
    const Rect band{at, {kPitch * double(b.last - b.first + 1) - 10, bandHeight}};
    canvas.shape(Path::roundedRect(band, 5, 5), DiagramPaint::of(color), std::nullopt, 0);
    canvas.add(b.name.items({band.midX(), band.midY()}, DiagramPaint::contrastingRole(color)));
    canvas.label(b.name.plain, band);
  }
  scene.description = std::move(description);
  DiagramBudget::addMoreLineBelowItems(scene, text, tasks.size() - drawn, u"task", u"tasks");
  DiagramBudget::addMoreLineBelowItems(scene, text, legend.leftOut(), u"actor", u"actors");
  return scene;
}

}  // namespace lumard::PlanLayouts
