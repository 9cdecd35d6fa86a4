/*
 * Reads a node's metadata into a picture with its size, frame form and label side, then places and
 * draws it. Parsing comes first and settles everything the later steps use: the layout takes
 * frameSize and labelRoom to size the node, and items gets its rectangles from frameIn and
 * labelCentreIn. Those two depend on the same label block and labelOnTop, so a label other than
 * the measured one would shift the frame. Drawing changes nothing in the picture and can be
 * repeated for other node rectangles.
 */
#include "engine/diagram/scene/Picture.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/diagram/text/DiagramIcons.h"
#include "platform/unicode/CNumber.h"

namespace lumard {

using graphics::Path;
using graphics::Point;
using graphics::Rect;
using Role = DiagramRole::Kind;

namespace {

std::string lowered(std::string text) {
  // std::tolower is undefined for a negative int, which a byte of non-ASCII text can become where
  // char is signed, hence the cast.
  for (char &c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Points into the map, so the result lasts no longer than the entry. Null means the key is
// missing; a key with empty text still gives a pointer.
const std::string *find(const std::map<std::string, std::string> &metadata, const char *key) {
  auto found = metadata.find(key);
  return found == metadata.end() ? nullptr : &found->second;
}

// A side in points: the whole value must read as a number; 0 or less, or
// not finite, counts as absent; larger than a page is clamped.
std::optional<double> side(const std::map<std::string, std::string> &metadata, const char *key) {
  const std::string *text = find(metadata, key);
  if (!text) return std::nullopt;
  const std::optional<double> value = unicode::readCNumber(*text);
  if (!value || !std::isfinite(*value) || *value <= 0) return std::nullopt;
  // The lower bound matters too: 0.4 becomes 1, and 5000 becomes 1000.
  return std::clamp(*value, 1.0, Picture::maxSide);
}

DiagramShape frameShape(const std::string &form, const Rect &frame, const CSSStyle &style) {
  // An ellipse fills the frame, so "circle" round a picture that is not square comes out oval. Any
  // form other than these two words falls to the plain rectangle.
  Path path = form == "circle" ? Path::ellipse(frame)
              : form == "rounded" ? Path::roundedRect(frame, 8, 8)
                                  : Path::rect(frame);
  return DiagramShape{std::make_shared<const Path>(std::move(path)),
                      style.fill.value_or(DiagramPaint::of(Role::nodeFill)),
                      style.stroke.value_or(DiagramPaint::of(Role::nodeStroke)), style.strokeWidth.value_or(1.2),
                      style.dash.value_or(std::vector<double>{})};
}

std::optional<DiagramItem> iconItem(const std::string &name, const Rect &p, double height, const CSSStyle &style) {
  std::shared_ptr<const graphics::Image> image = DiagramIcons::image(DiagramIcons::symbol(name), 0.8 * height);
  if (!image) return std::nullopt;
  // The cast keeps the division from truncating, and the max keeps a height of 0 from dividing by
  // zero.
  const double aspect = double(image->width()) / std::max(image->height(), 1);
  // Fits the icon into p with its proportions kept. A 60 by 40 image in a 48 by 48 square has
  // aspect 1.5: 72 wide is cut to 48, and the height follows as 32.
  const double w = std::min(p.size.height * aspect, p.size.width), h = w / aspect;
  const Rect in{p.midX() - w / 2, p.midY() - h / 2, w, h};
  return DiagramItem{DiagramSymbol{image, in, style.textColor.value_or(DiagramPaint::of(Role::nodeStroke))}};
}

// The head is a circle half as wide as the figure, while arms, hip and feet follow the height. At
// 28 by 46 the head ends 14 down, the arms lie at 18.4, the legs part at 29.9 and the feet stand
// at 46.
void addActor(std::vector<DiagramItem> &out, const Rect &p, const CSSStyle &style) {
  const double cx = p.midX(), top = p.minY(), w = p.size.width, h = p.size.height;
  const DiagramPaint stroke = style.stroke.value_or(DiagramPaint::of(Role::nodeStroke));
  auto head = std::make_shared<const Path>(Path::ellipse({cx - w / 4, top, w / 2, w / 2}));
  out.push_back({DiagramShape{head, style.fill.value_or(DiagramPaint::of(Role::nodeFill)), stroke, 1.5, {}}});
  Path limbs;
  limbs.moveTo({cx, top + w / 2});
  limbs.lineTo({cx, top + 0.65 * h});
  limbs.moveTo({p.minX(), top + 0.4 * h});
  limbs.lineTo({p.maxX(), top + 0.4 * h});
  limbs.moveTo({p.minX() + 2, p.maxY()});
  limbs.lineTo({cx, top + 0.65 * h});
  limbs.lineTo({p.maxX() - 2, p.maxY()});
  out.push_back({DiagramShape{std::make_shared<const Path>(std::move(limbs)), std::nullopt, stroke, 1.5, {}}});
}

}  // namespace

std::optional<Picture> Picture::from(const std::map<std::string, std::string> &metadata) {
  const std::optional<double> h = side(metadata, "h");
  Picture out;
  const std::string *shape = find(metadata, "shape");
  const std::string *icon = find(metadata, "icon");
  const std::string *img = find(metadata, "img");
  // The order decides when several keys are present: an actor wins over an icon, an icon over an
  // image. Another "shape" value does not stop the search, and this comparison is case-sensitive,
  // unlike those of "form" and "pos".
  if (shape && *shape == "actor") {
    out.content = {Content::Kind::actor, ""};
    out.size = {28, h.value_or(46)};
  } else if (icon) {
    out.content = {Content::Kind::icon, *icon};
    out.size = {h.value_or(48), h.value_or(48)};
  } else if (img) {
    const std::optional<double> w = side(metadata, "w");
    out.content = {Content::Kind::image, *img};
    // A missing side copies the other, so "w" of 120 alone gives 120 by 120; with neither it is 80
    // by 80.
    out.size = {w.value_or(h.value_or(80)), h.value_or(w.value_or(80))};
  } else {
    return std::nullopt;
  }
  if (const std::string *form = find(metadata, "form")) out.form = lowered(*form);
  if (const std::string *pos = find(metadata, "pos")) out.labelOnTop = lowered(*pos) == "t";
  return out;
}

graphics::Size Picture::frameSize() const {
  const bool framed = !form.empty();
  return {size.width + (framed ? 2 * framePadding : 0), size.height + (framed ? frameExtraHeight : 0)};
}

double Picture::labelRoom(const DiagramText::Block &label) { return label.empty() ? 0 : label.size.height + 6; }

Rect Picture::frameIn(Rect node, const DiagramText::Block &label) const {
  const graphics::Size f = frameSize();
  return {node.midX() - f.width / 2, node.minY() + (labelOnTop ? labelRoom(label) : 0), f.width, f.height};
}

// With the node's top at 0, a frame 66 high and a label 20 high, a label below is centred at 66 +
// 6 + 10 = 82. On top it is centred at 10 and the frame starts at 26.
Point Picture::labelCentreIn(Rect node, const DiagramText::Block &label) const {
  const double top = labelOnTop ? node.minY() : frameIn(node, label).maxY() + 6;
  return {node.midX(), top + label.size.height / 2};
}

std::vector<DiagramItem> Picture::items(Rect node, const DiagramText::Block &label, const CSSStyle &style) const {
  std::vector<DiagramItem> out;
  const double padding = form.empty() ? 0 : framePadding;
  const Rect frame = frameIn(node, label);
  if (!form.empty()) out.push_back({frameShape(form, frame, style)});
  // Undoes the padding frameSize added, leaving the picture's own size. That holds because
  // frameExtraHeight is twice framePadding; change them together.
  const Rect p = frame.insetBy(padding, padding);
  switch (content.kind) {
    case Content::Kind::image:
      out.push_back({DiagramPicture{content.name, p}});
      break;
    case Content::Kind::icon:
      // When no image comes back for the icon, the frame and label are still drawn.
      if (std::optional<DiagramItem> item = iconItem(content.name, p, size.height, style)) out.push_back(*item);
      break;
    case Content::Kind::actor:
      addActor(out, p, style);
      break;
  }
  if (!label.empty()) {
    for (DiagramItem &item :
         label.items(labelCentreIn(node, label), style.textColor.value_or(DiagramPaint::of(Role::text))))
      out.push_back(std::move(item));
  }
  return out;
}

}  // namespace lumard
