// Writes light and dark pictures of the diagram scene's drawing for a tester
// to look at: every node shape (named, with edges attached toward eight
// points), end markers on routes of every curve kind, every item kind and
// the paint cases; labels with emphasis, icons and formulas; every icon;
// picture nodes.
//   lumard-diagram-scene-demo [OUT_FOLDER]   (default: the current folder)
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "engine/diagram/edges/EdgeRoutines.h"
#include "engine/diagram/scene/DiagramScene.h"
#include "engine/diagram/scene/NodeShape.h"
#include "engine/diagram/scene/Picture.h"
#include "engine/diagram/render/DiagramRenderer.h"
#include "engine/diagram/text/DiagramIcons.h"
#include "engine/style/FontCatalog.h"
#include "page/LumardThemeDefinition.h"
#include "page/LumardThemes.h"
#include "platform/text/AttributedString.h"
#include "platform/text/Font.h"

using namespace lumard;
using graphics::Color;
using graphics::Path;
using graphics::Point;
using graphics::Rect;
using Role = DiagramRole::Kind;

namespace {

// Captions for the shape grid, indexed by the numeric value of NodeShape::Kind, so the order must
// match that enumeration. The array takes its length from NodeShape::count: a surplus name does
// not compile, while a kind without a name would leave a null pointer that addShapes() then adds
// to a string.
const char *const shapeNames[NodeShape::count] = {
    "rect", "round", "stadium", "subroutine", "cylinder", "circle", "doubleCircle", "asymmetric",
    "rhombus", "hexagon", "leanRight", "leanLeft", "trapezoid", "trapezoidAlt", "ellipse", "document",
    "text", "smallCircle", "filledCircle", "fork", "hourglass", "notchedRect", "linedRect", "taggedRect",
    "bolt", "delay", "horizontalCylinder", "linedCylinder", "curvedTrapezoid", "dividedRect", "triangle",
    "flippedTriangle", "windowPane", "crossedCircle", "flag", "bowRect", "notchedPentagon", "stackedRect",
    "stackedDocument", "linedDocument", "taggedDocument", "slopedRect", "brace", "braceRight", "braces", "odd"};

// Falls back to the platform's default font when the bundled file does not load; size has no
// effect in that case.
text::Font labelFont(double size = 10) {
  auto font = text::Font::fromFile(LUMARD_SOURCE_DIR "/resources/Fonts/Geist/Geist-Regular.ttf", size);
  return font ? *font : text::defaultFont();
}

// Widens each byte of s to one UTF-16 unit, so the text must be ASCII. A character of several
// UTF-8 bytes would come out as several wrong ones.
DiagramItem label(const std::string &s, Point at, DiagramPaint paint = DiagramPaint::of(Role::text),
                  double size = 10) {
  text::Attributes attributes;
  attributes.font = labelFont(size);
  std::u16string u(s.begin(), s.end());
  auto line = std::make_shared<const text::Line>(text::Line::make(text::AttributedString(u, attributes)));
  return {DiagramTextLine{line, at, paint}};
}

// An empty fill or stroke leaves that part out: rays and curves pass no fill, for example. The
// default empty dash list means a solid line.
DiagramItem shape(Path path, std::optional<DiagramPaint> fill, std::optional<DiagramPaint> stroke, double width,
                  std::vector<double> dash = {}) {
  return {DiagramShape{std::make_shared<const Path>(std::move(path)), fill, stroke, width, std::move(dash)}};
}

// Lays the kinds out eight to a row in cells of 140 by 120. Kind 10 falls in column 2 of row 1, so
// its cell starts at (300, 140) and the shape is centred on (360, 185).
void addShapes(DiagramScene &scene) {
  const DiagramPaint edge = DiagramPaint::of(Role::edge);
  for (int k = 0; k < NodeShape::count; ++k) {
    const NodeShape node(static_cast<NodeShape::Kind>(k));
    const Point cell{20 + double(k % 8) * 140, 20 + double(k / 8) * 120};
    // The outline size that the shape wants around content of 50 by 14.
    graphics::Size size = node.size({50, 14});
    // Shrinks a shape to fit 80 by 70 and keeps its proportions; the 1.0 stops small shapes from
    // growing. A size of 160 by 35 gives min(1, 0.5, 2) = 0.5 and becomes 80 by 17.5.
    const double fit = std::min({1.0, 80 / size.width, 70 / size.height});
    size = {size.width * fit, size.height * fit};
    const Rect r{{cell.x + 60 - size.width / 2, cell.y + 45 - size.height / 2}, size};
    // This kind takes the stroke role as its fill, so it shows as a solid mark.
    const bool filled = k == NodeShape::filledCircle;
    scene.items.push_back(shape(node.path(r), DiagramPaint::of(filled ? Role::nodeStroke : Role::nodeFill),
                                DiagramPaint::of(Role::nodeStroke), 1.5));
    // Edges toward eight points around the cell end on the outline.
    for (int i = 0; i < 8; ++i) {
      // Steps of 45 degrees, turned by 0.3 radians so that no ray runs exactly level, upright or
      // diagonal. With radii of 58 and 48 the eight start points all lie outside the 80 by 70
      // limit; the first is about 55 right of and 14 below the centre.
      const double angle = i * M_PI / 4 + 0.3;
      const Point far{r.midX() + 58 * std::cos(angle), r.midY() + 48 * std::sin(angle)};
      // The ray ends where boundary() puts it, so a gap or an overlap in the picture points to a
      // mismatch between boundary() and path() for this kind.
      const Point at = node.boundary(r, far);
      Path ray;
      ray.moveTo(far);
      ray.lineTo(at);
      scene.items.push_back(shape(ray, std::nullopt, edge, 0.75));
      // The tip comes first, then the point the line arrives from, which gives the head its
      // direction.
      for (DiagramItem &h : FlowchartLayout::head(1, at, far, 0.75, edge)) scene.items.push_back(h);
    }
    scene.items.push_back(label(std::to_string(k) + " " + shapeNames[k], {cell.x + 4, cell.y + 104}));
  }
}

// Draws one four-point route once per curve kind, side by side, so that only the interpolation
// differs between the columns.
void addCurves(DiagramScene &scene, double top) {
  const char *const kinds[] = {"linear", "step", "stepBefore", "basis"};
  for (int k = 0; k < 4; ++k) {
    const double x = 20 + k * 280;
    const Route route{{x, top + 20}, {x + 80, top + 20}, {x + 120, top + 90}, {x + 230, top + 70}};
    const DiagramPaint paint = DiagramPaint::of(DiagramRole::series(k));
    // Only the "step" curve is dashed, 6 on and 3 off, which shows a dash pattern going round
    // corners.
    scene.items.push_back(shape(FlowchartLayout::curve(route, kinds[k]), std::nullopt, paint, 2,
                                k == 1 ? std::vector<double>{6, 3} : std::vector<double>{}));
    // The end gets marker k + 1 and the start 4 - k, so the four columns show 1 to 4 at the ends
    // and 4 to 1 at the starts. Each marker is thus seen in both directions. The second point
    // passed is the route's neighbour of the tip, so the marker follows the last or first segment.
    for (DiagramItem &h : FlowchartLayout::head(k + 1, route.back(), route[route.size() - 2], 2, paint))
      scene.items.push_back(h);
    for (DiagramItem &h : FlowchartLayout::head(4 - k, route.front(), route[1], 2, paint)) scene.items.push_back(h);
    scene.items.push_back(label(kinds[k], {x, top + 110}));
  }
}

// A test image for symbols: a disc with a square hole in its middle, so that the picture shows
// whether transparent parts stay clear.
graphics::Image disc() {
  auto bitmap = graphics::BitmapContext::create(32, 32);
  bitmap->fillEllipse(Rect{{2, 2}, {28, 28}});
  bitmap->clearRect(Rect{{12, 12}, {8, 8}});
  return bitmap->makeImage();
}

void addPaints(DiagramScene &scene, double top) {
  double x = 20;
  // Captures x by reference and moves it on after each swatch: 96 of width plus a gap of 12. The
  // ten swatches therefore end at 20 + 9 * 108 + 96 = 1088, inside the scene's width of 1140.
  auto swatch = [&](const DiagramPaint &fill, const std::string &name) {
    const Rect r{{x, top}, {96, 40}};
    scene.items.push_back(shape(Path::roundedRect(r, 4, 4), fill, DiagramPaint::of(Role::nodeStroke), 1));
    // A custom fill carries its own colour to contrast with, while other fills are known by role
    // and get their ink through that role.
    const DiagramPaint ink = fill.kind == DiagramPaint::Kind::custom ? DiagramPaint::contrasting(fill.color)
                                                                     : DiagramPaint::contrastingRole(fill.role);
    scene.items.push_back(label(name, {x + 6, top + 24}, ink));
    x += 108;
  };
  // The numbers include one below zero and one well past the run 0 to 3, to show what series()
  // makes of them.
  for (int n : {-1, 0, 1, 2, 3, 8}) swatch(DiagramPaint::of(DiagramRole::series(n)), "series " + std::to_string(n));
  swatch(DiagramPaint::custom(Color::hex(0xffeb3b)), "custom yellow");
  swatch(DiagramPaint::custom(Color::hex(0x1a237e)), "custom navy");
  swatch(DiagramPaint::faded(DiagramRole::of(Role::edge), 0.3), "faded edge");
  swatch(DiagramPaint::of(Role::noteFill), "note");

  // The remaining item kinds: a symbol, a named picture without a provider,
  // an (empty) formula box, muted and error text.
  const double y = top + 60;
  scene.items.push_back({DiagramSymbol{std::make_shared<const graphics::Image>(disc()), Rect{{20, y}, {32, 32}},
                                       DiagramPaint::of(Role::error)}});
  // The same square image in a frame twice as wide as high, to show how a symbol fills a frame of
  // other proportions.
  scene.items.push_back({DiagramSymbol{std::make_shared<const graphics::Image>(disc()), Rect{{60, y}, {64, 32}},
                                       DiagramPaint::of(DiagramRole::series(4))}});
  scene.items.push_back({DiagramPicture{"missing.png", Rect{{140, y}, {90, 40}}}});
  // This shares its position with the muted text added next. The box is default-constructed and
  // holds no formula.
  scene.items.push_back({DiagramMath{std::make_shared<const MathBox>(), {250, y + 20}, DiagramPaint::of(Role::text)}});
  scene.items.push_back(label("muted text", {250, y + 20}, DiagramPaint::of(Role::mutedText)));
  scene.items.push_back(label("error text", {340, y + 20}, DiagramPaint::of(Role::error)));
}

// Places the block by its centre, unlike label(), which takes the position of the text line.
void addBlock(DiagramScene &scene, const DiagramText::Block &block, Point center) {
  for (DiagramItem &item : block.items(center, DiagramPaint::of(Role::text))) scene.items.push_back(std::move(item));
}

// Labels as the layouts typeset them: emphasis, icons, formulas, wrapping.
void addLabels(DiagramScene &scene, const DiagramText &text, double top) {
  const char *const labels[] = {
      "**Bold** and _italic_ with fa:fa-car and fa:fa-user inside",
      "Formula $$\\frac{a}{b} + x^2$$ in a line\nand a second line",
      "Unknown fa:fa-no-such-icon, sofa:user stays, fab:fa-apple",
      "A long label that wraps at two hundred points with a fa:fa-heart and fa:fa-star-o"};
  for (int i = 0; i < 4; ++i) {
    const DiagramText::Block block = text.block(labels[i], true, false);
    // Centres lie 280 apart, at 160, 440, 720 and 1000.
    const Point c{20 + 140 + i * 280.0, top + 50};
    // A faint frame of exactly the measured size, so text that runs past its own measurement
    // stands out.
    scene.items.push_back(shape(Path::rect(Rect{{c.x - block.size.width / 2, c.y - block.size.height / 2}, block.size}),
                                std::nullopt, DiagramPaint::faded(DiagramRole::of(Role::edge), 0.4), 0.5));
    addBlock(scene, block, c);
  }
}

// Every symbol of the icon table, then the unknown one, with its name.
double addIcons(DiagramScene &scene, double top) {
  std::vector<std::string> symbols = DiagramIcons::symbols();
  symbols.emplace_back(DiagramIcons::unknownSymbol);
  for (size_t i = 0; i < symbols.size(); ++i) {
    const Point cell{20 + double(i % 7) * 160, top + double(i / 7) * 30};
    // A symbol without an image still gets its name below, so the gap in the grid shows which one
    // is missing.
    auto image = DiagramIcons::image(symbols[i], 18);
    if (image) {
      // Fixes the height at 18 and derives the width from the image's proportions: 40 by 32 pixels
      // gives 22.5. The factor 18.0 comes first so that the division is not done in integers.
      const double w = 18.0 * image->width() / image->height();
      scene.items.push_back({DiagramSymbol{image, Rect{{cell.x, cell.y}, {w, 18}}, DiagramPaint::of(Role::text)}});
    }
    scene.items.push_back(label(symbols[i], {cell.x + 26, cell.y + 13}, DiagramPaint::of(Role::mutedText), 8));
  }
  // Returns the y below the last row, with the row count rounded up: 15 symbols give (15 + 6) / 7
  // = 3 rows, so top + 90. main() places the picture nodes from this.
  return top + double((symbols.size() + 6) / 7) * 30;
}

// Picture nodes: icons in each frame form, a named image (no provider:
// its placeholder), actors, labels below and on top.
void addPictures(DiagramScene &scene, const DiagramText &text, double top) {
  // Entry i belongs to names[i], and the loop's bound of 7 must change with both tables. Each
  // entry must be one that Picture::from() accepts, because the result is dereferenced at once.
  const std::map<std::string, std::string> nodes[] = {
      {{"icon", "fa:fa-car"}, {"form", "circle"}},
      {{"icon", "fa:fa-database"}, {"form", "rounded"}, {"h", "36"}},
      {{"icon", "fa:fa-truck"}, {"form", "square"}, {"pos", "t"}},
      {{"icon", "fa:fa-brain"}, {"h", "40"}},
      {{"img", "https://example.com/cat.png"}, {"w", "90"}, {"h", "50"}},
      {{"shape", "actor"}},
      {{"shape", "actor"}, {"h", "60"}, {"pos", "t"}},
  };
  const char *const names[] = {"Car", "Store", "Truck on top", "", "Cat picture", "User", "Admin"};
  CSSStyle styled("fill:#e3f2fd,stroke:#1565c0,color:#1565c0");
  for (int i = 0; i < 7; ++i) {
    const Picture picture = *Picture::from(nodes[i]);
    const DiagramText::Block block = text.block(names[i], false, false);
    const graphics::Size frame = picture.frameSize();
    const double room = Picture::labelRoom(block);
    // The node is as wide as the wider of frame and label, and as high as the frame plus the
    // label's room. A 90 by 50 frame with a label 60 wide and room of 20 gives 90 by 70.
    const Rect node{{20 + i * 160.0, top}, {std::max(frame.width, block.size.width), frame.height + room}};
    // Only the second node gets the style, so its neighbours show the default look for comparison.
    for (DiagramItem &item : picture.items(node, block, i == 1 ? styled : CSSStyle())) scene.items.push_back(item);
  }
}

bool write(const DiagramScene &scene, bool dark, const std::string &path) {
  const PageColors colors(page::LumardThemeDefinition::definition(page::LumardThemeID::systemDefault(dark)));
  const double scale = 2;
  // Two pixels per scene unit: the width of 1140 becomes 2280 pixels.
  auto bitmap = graphics::BitmapContext::create(int(scene.size.width * scale), int(scene.size.height * scale), true);
  if (!bitmap) return false;
  bitmap->setFillColor(colors.paper);
  // The background is measured in pixels, so it is filled before scale(); after that call
  // coordinates are in scene units.
  bitmap->fillRect(Rect{{0, 0}, {scene.size.width * scale, scene.size.height * scale}});
  bitmap->scale(scale, scale);
  // Items are painted in list order, so later ones cover earlier ones. The add functions rely on
  // this when they push labels and markers after the shapes beneath them.
  for (const DiagramItem &item : scene.items) item.draw(*bitmap, colors, scene.overrides);
  return bitmap->makeImage().writePng(path);
}

}  // namespace

int main(int argc, char **argv) {
  const std::string folder = argc > 1 ? argv[1] : ".";
  // Set before any label is typeset, so that text uses the bundled fonts.
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  const DiagramText text = DiagramRenderer::labelText(PageLayoutStyle::readerDefault());
  DiagramScene scene({1140, 960});
  addShapes(scene);
  addCurves(scene, 720);
  addPaints(scene, 860);
  addLabels(scene, text, 980);
  const double iconsEnd = addIcons(scene, 1110);
  addPictures(scene, text, iconsEnd + 20);
  // The height given to the constructor is provisional, since the icon grid's length is known only
  // now. The picture nodes start 20 below the grid, which leaves them 180. Three icon rows end at
  // 1110 + 90 = 1200 and make the scene 1400 high.
  scene.size.height = iconsEnd + 200;
  bool ok = true;
  // A failure in one theme does not stop the other; the exit code is 1 if either failed.
  for (bool dark : {false, true}) {
    const std::string path = folder + (dark ? "/diagram-scene-dark.png" : "/diagram-scene-light.png");
    if (write(scene, dark, path)) {
      std::printf("%s\n", path.c_str());
    } else {
      std::fprintf(stderr, "Could not write %s\n", path.c_str());
      ok = false;
    }
  }
  return ok ? 0 : 1;
}
