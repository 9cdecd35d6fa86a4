#include "engine/diagram/scene/Picture.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>

#include "platform/unicode/CNumber.h"

namespace lumard {

using graphics::Path;
using graphics::Point;
using graphics::Rect;

namespace {

using Role = DiagramRole::Kind;

// A metadata number; text that is not wholly a finite number counts as
// absent, and sizes stay within what a page can show.
std::optional<double> number(const std::map<std::string, std::string> &m, const std::string &key) {
  auto found = m.find(key);
  if (found == m.end()) return std::nullopt;
  std::optional<double> v = unicode::readCNumber(found->second);
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return std::clamp(*v, 0.0, 1000.0);
}

std::string lowered(std::string s) {
  for (char &c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

DiagramItem shape(Path path, std::optional<DiagramPaint> fill, std::optional<DiagramPaint> stroke, double width,
                  std::vector<double> dash = {}) {
  return {DiagramShape{std::make_shared<const Path>(std::move(path)), fill, stroke, width, std::move(dash)}};
}

}  // namespace

std::optional<Picture> Picture::from(const std::map<std::string, std::string> &m) {
  const std::optional<double> h = number(m, "h");
  Picture p;
  auto shapeKey = m.find("shape");
  if (shapeKey != m.end() && shapeKey->second == "actor") {
    p.content = Actor{};
    p.size = {28, h.value_or(46)};
  } else if (auto icon = m.find("icon"); icon != m.end()) {
    p.content = Icon{icon->second};
    p.size = {h.value_or(48), h.value_or(48)};
  } else if (auto img = m.find("img"); img != m.end()) {
    const std::optional<double> w = number(m, "w");
    p.content = Image{img->second};
    p.size = {w ? *w : h.value_or(80), h ? *h : w.value_or(80)};
  } else {
    return std::nullopt;
  }
  if (auto form = m.find("form"); form != m.end()) p.form = lowered(form->second);
  if (auto pos = m.find("pos"); pos != m.end()) p.labelOnTop = lowered(pos->second) == "t";
  return p;
}

std::vector<DiagramItem> Picture::items(const Rect &r, const DiagramText::Block &label, const CSSStyle &style) const {
  std::vector<DiagramItem> out;
  const double lh = label.empty() ? 0 : label.size.height + 6;
  const double pad = form.empty() ? 0 : 10;
  const double extra = form.empty() ? 0 : 20;
  const double fw = size.width + 2 * pad, fh = size.height + extra;
  const Rect f{{r.midX() - fw / 2, labelOnTop ? r.minY() + lh : r.minY()}, {fw, fh}};
  const DiagramPaint fill = style.fill.value_or(DiagramPaint::of(Role::nodeFill));
  const DiagramPaint stroke = style.stroke.value_or(DiagramPaint::of(Role::nodeStroke));
  if (!form.empty()) {
    Path frame = form == "circle" ? Path::ellipse(f) : form == "rounded" ? Path::roundedRect(f, 8, 8) : Path::rect(f);
    out.push_back(shape(std::move(frame), fill, stroke, style.strokeWidth.value_or(1.2), style.dash.value_or(
                                                                                               std::vector<double>{})));
  }
  const Rect p = f.insetBy(pad, pad);
  if (const Image *image = std::get_if<Image>(&content)) {
    out.push_back({DiagramPicture{image->name, p}});
  } else if (std::holds_alternative<Actor>(content)) {
    const double cx = p.midX(), top = p.minY(), w = p.size.width, hp = p.size.height;
    out.push_back(shape(Path::ellipse(Rect{{cx - w / 4, top}, {w / 2, w / 2}}), fill, stroke, 1.5));
    Path limbs;
    limbs.moveTo({cx, top + w / 2});
    limbs.lineTo({cx, top + 0.65 * hp});
    limbs.moveTo({p.minX(), top + 0.4 * hp});
    limbs.lineTo({p.maxX(), top + 0.4 * hp});
    limbs.moveTo({p.minX() + 2, p.maxY()});
    limbs.lineTo({cx, top + 0.65 * hp});
    limbs.lineTo({p.maxX() - 2, p.maxY()});
    out.push_back(shape(std::move(limbs), std::nullopt, stroke, 1.5));
  }
  // Icons need symbol images, which diagrams do not have yet: an icon
  // draws its frame and label only.
  if (!label.empty()) {
    const double top = labelOnTop ? r.minY() : f.maxY() + 6;
    for (DiagramItem &item : label.items({r.midX(), top + label.size.height / 2},
                                         style.textColor.value_or(DiagramPaint::of(Role::text))))
      out.push_back(std::move(item));
  }
  return out;
}

}  // namespace lumard
