// User journeys: a 130-point card every 140 points for each task, under
// rounded bands for the sections, with a face hanging from each card the
// lower the worse its score, and the actors' legend in the column on the
// left. Bands and cards grow down to hold their names, and the rows below
// move down with them.
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "engine/diagram/charts/ChartDrawing.h"
#include "engine/diagram/charts/ChartNumbers.h"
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
constexpr double kDots = 18;  // from the card's top to below its actor dots
constexpr double kFace = 14;
constexpr double kLegendRow = 20, kLegendGap = 2;  // legend rows' least pitch, and room between names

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
  const DiagramText taskText = text.small(0.85, 114), actorText = text.small(0.85, 160);
  DiagramText sectionText = text;
  std::unordered_map<uint32_t, int> sectionOf;  // element index → section position
  std::vector<uint32_t> sections, tasks;
  std::vector<std::string> actors;
  std::unordered_map<std::string, int> actorIndex;
  for (uint32_t i = 0; i < source.elements.size(); ++i) {
    const LumardDiagramElement &e = source.elements[i];
    if (e.kind == 0) {
      sectionOf.emplace(i, int(sections.size()));
      sections.push_back(i);
    } else if (e.kind == 1) {
      tasks.push_back(i);
      const std::string written = source.text(e.style);
      for (std::string_view name : actorPieces(written))
        if (!name.empty() && actorIndex.emplace(name, int(actors.size())).second) actors.emplace_back(name);
    }
  }

  // Each task's section position, each section's first and last task
  // position, and the task names, set before drawing so that bands and
  // cards take the height of their tallest name.
  std::vector<int> positions(tasks.size(), 0);
  std::vector<std::pair<size_t, size_t>> spans(sections.size(), {SIZE_MAX, 0});
  std::vector<DiagramText::Block> names;
  names.reserve(tasks.size());
  double tallestName = 0;
  for (size_t t = 0; t < tasks.size(); ++t) {
    const LumardDiagramElement &e = source.elements[tasks[t]];
    if (const auto section = sectionOf.find(e.parent); section != sectionOf.end()) {
      positions[t] = section->second;
      auto &[t0, t1] = spans[size_t(section->second)];
      t0 = std::min(t0, t);
      t1 = t;
    }
    names.push_back(taskText.block(source.text(e.label), false, false));
    tallestName = std::max(tallestName, names.back().size.height);
  }
  // Section names wrap inside their bands.
  std::vector<DiagramText::Block> sectionNames(sections.size());
  double bandHeight = kBand;
  for (size_t p = 0; p < sections.size(); ++p) {
    const auto [t0, t1] = spans[p];
    if (t0 == SIZE_MAX) continue;
    sectionText.maxWidth = kPitch * double(t1 - t0 + 1) - 20;
    sectionNames[p] = sectionText.block(source.text(source.elements[sections[p]].label), false, true);
    bandHeight = std::max(bandHeight, sectionNames[p].size.height + 8);
  }
  const double cardTop = bandHeight + 10;
  const double cardHeight = std::max(kCardHeight, kDots + tallestName + 6);
  const double nameMiddle = cardTop + kDots + (cardHeight - kDots - 6) / 2;
  const double faceTop = cardTop + cardHeight + 30;  // a score of 5 hangs here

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

  std::u16string description = u"User journey: ";
  for (size_t t = 0; t < tasks.size(); ++t) {
    const LumardDiagramElement &e = source.elements[tasks[t]];
    const DiagramRole color = DiagramRole::series(positions[t]);
    const double x = left + kPitch * double(t), mid = x + kCardWidth / 2;
    const Rect card{{x, cardTop}, {kCardWidth, cardHeight}};
    canvas.shape(Path::roundedRect(card, 6, 6), DiagramPaint::faded(color, 0.2), DiagramPaint::of(color), 1);
    const DiagramText::Block &block = names[t];
    canvas.add(block.items({mid, nameMiddle}, DiagramPaint::of(Role::text)));
    const std::string written = source.text(e.style);
    const std::vector<std::string_view> own = actorPieces(written);
    for (size_t p = 0; p < own.size(); ++p)
      if (const auto j = actorIndex.find(std::string(own[p])); j != actorIndex.end())
        canvas.shape(Path::ellipse(Rect{{x + 8 + 14 * double(p), cardTop + 6}, {10, 10}}),
                     DiagramPaint::of(actorColor(j->second)), std::nullopt, 0);
    const double faceY = faceTop + 30 * (5 - clampedScore(e.value));
    canvas.shape(SceneParts::segment({mid, cardTop + cardHeight}, {mid, faceY - kFace}), std::nullopt,
                 DiagramPaint::faded(DiagramRole::of(Role::edge), 0.4), 1, {3, 3});
    canvas.add(face({mid, faceY}, clampedScore(e.value)));
    canvas.label(block.plain, card);
    if (t > 0) description += u", ";
    description += block.plain + u" (score " + unicode::decodeUtf8(ChartLayouts::format(double(e.value))) + u")";
  }

  for (size_t p = 0; p < sections.size(); ++p) {
    const auto [t0, t1] = spans[p];
    if (t0 == SIZE_MAX) continue;
    const DiagramRole color = DiagramRole::series(int(p));
    const Rect band{{left + kPitch * double(t0), 0}, {kPitch * double(t1 - t0 + 1) - 10, bandHeight}};
    canvas.shape(Path::roundedRect(band, 5, 5), DiagramPaint::of(color), std::nullopt, 0);
    const DiagramText::Block &name = sectionNames[p];
    canvas.add(name.items({band.midX(), band.midY()}, DiagramPaint::contrastingRole(color)));
    canvas.label(name.plain, band);
  }
  scene.description = std::move(description);
  return scene;
}

}  // namespace lumard::PlanLayouts
