/*
 * Checks how a laid out diagram reads on the page: whether its texts are large enough once the
 * scene is shrunk to the column, and whether they stand out from what lies behind them. lookChecks
 * runs both over the same reading of the scene and adds what they find to one list, size before
 * contrast. Size is judged from the scene's width against pageColumn(). Contrast is worked out
 * from the colours of the light and the dark page, by laying the filled shapes under a text over
 * the paper in drawing order.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "CheckParts.h"
#include "engine/style/PageColors.h"
#include "engine/style/PageLayoutStyle.h"
#include "page/LumardThemeDefinition.h"

namespace lumard::diagramcheck {

namespace {

using graphics::Color;
using graphics::Point;
using K = DiagramSource::Kind;

const PageColors &page(bool dark) {
  static const PageColors light(page::LumardThemeDefinition::definition(page::LumardThemeID::systemDefault(false)));
  static const PageColors night(page::LumardThemeDefinition::definition(page::LumardThemeID::systemDefault(true)));
  return dark ? night : light;
}

// The colour under a point of a text: the page's paper under every filled
// shape drawn before the text that holds the point, each laid over the last.
Color under(const SceneReading &read, const SceneItem &text, Point p, const PageColors &colors,
            const DiagramOverrides &overrides) {
  Color out = colors.paper;
  for (const SceneItem &shape : read.items) {
    // Stopping here relies on the items standing in the order of their index.
    if (shape.index >= text.index) break;
    if (!shape.paint || shape.role == Role::text || !shape.box.contains(p) || !encloses(shape.segments, p)) continue;
    out = DiagramPaint::over(shape.paint->resolve(colors, overrides), out);
  }
  return out;
}

// Texts below the smallest size once the page shrinks the scene to its
// column: a violation where the layout chose the width, a listed case
// where the kind's rules take it from the source and even that width
// shrinks the text so.
void legibility(K kind, const DiagramSource &source, const DiagramScene &scene, const SceneReading &read,
                std::vector<Finding> &out, std::vector<Finding> *listed) {
  // Scenes are shrunk but not enlarged: in a 600 pt column a scene 1,200 pt wide has scale 0.5,
  // and its 12 pt text shows at 6 pt. The floor of 1 keeps an empty scene from dividing by zero.
  const auto scaleAt = [](double width) { return std::min(1.0, pageColumn() / std::max(width, 1.0)); };
  const double scale = scaleAt(scene.size.width);
  const SceneItem *smallest = nullptr;
  int count = 0;
  for (const SceneItem &text : read.items) {
    if (text.role != Role::text || text.fontSize <= 0 || text.fontSize * scale >= smallestText) continue;
    ++count;
    if (!smallest || text.fontSize < smallest->fontSize) smallest = &text;
  }
  if (!smallest) return;
  char detail[200];
  std::snprintf(detail, sizeof detail, "%d texts below %.0f pt on the page, the smallest %.1f pt shown at %.1f pt (%.0f pt wide)",
                count, smallestText, smallest->fontSize, smallest->fontSize * scale, scene.size.width);
  std::string said = quote(*smallest) + ": " + detail;
  if (const ForcedWidth *row = forcedWidth(kind)) {
    const double forced = forcedWidthOf(*row, source);
    // Asks whether the smallest text would be too small even at the width the source forces; if
    // not, the layout is to blame.
    const bool sourceWide = smallest->fontSize * scaleAt(forced) < smallestText;
    std::snprintf(detail, sizeof detail, "; the source forces %.0f pt", forced);
    said += detail;
    if (sourceWide && scene.size.width <= forced * forcedSlack) {
      // Without a list to take it the case is dropped, not turned into a violation.
      if (listed) listed->push_back({Invariant::illegible, said + ": " + std::string(row->what) + ": " + std::string(row->reason)});
      return;
    }
  }
  out.push_back({Invariant::illegible, said});
}

void contrast(K kind, const DiagramScene &scene, const SceneReading &read, std::vector<Finding> &out) {
  for (const SceneItem &text : read.items) {
    if (text.role != Role::text || !text.paint) continue;
    const bool large = text.fontSize >= 18 || (text.bold && text.fontSize >= 14);
    const double needed = large ? largeTextContrast : textContrast;
    for (bool dark : {false, true}) {
      const PageColors &colors = page(dark);
      const Color back = under(read, text, {text.box.midX(), text.box.midY()}, colors, scene.overrides);
      // Ink that lets the ground through is judged as it shows, blended with what lies behind it.
      const Color ink = DiagramPaint::over(text.paint->resolve(colors, scene.overrides), back);
      const double ratio = DiagramPaint::contrast(ink, back);
      // Going on rather than stopping lets a text that passes on the light page still be tried on
      // the dark one.
      if (ratio >= needed || excepted(kind, Invariant::lowContrast, {read, &text, nullptr})) continue;
      char detail[96];
      std::snprintf(detail, sizeof detail, " %.2f : 1 on a %s page (%.1f needed)", ratio, dark ? "dark" : "light",
                    needed);
      out.push_back({Invariant::lowContrast, quote(text) + " " + where(text.box) + detail});
      // One finding a text is enough, so a failure on the light page leaves the dark one untried.
      break;
    }
  }
}

}  // namespace

// The width is worked out once, for a page a million points wide, so that the page itself does not
// narrow the column.
double pageColumn() {
  static const double width = PageLayoutStyle::readerDefault().contentFrame(1e6).width;
  return width;
}

void lookChecks(K kind, const DiagramSource &source, const DiagramScene &scene, const SceneReading &read,
                std::vector<Finding> &out, std::vector<Finding> *listed) {
  legibility(kind, source, scene, read, out, listed);
  contrast(kind, scene, read, out);
}

}  // namespace lumard::diagramcheck
