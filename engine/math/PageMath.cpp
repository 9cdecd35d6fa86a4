#include "engine/math/PageMath.h"

#include <algorithm>
#include <cmath>

#include "engine/document/MarkdownDocument.h"
#include "engine/math/MathFont.h"
#include "engine/math/MathLayoutCache.h"
#include "engine/math/MathTypesetter.h"
#include "engine/style/PageLayoutStyle.h"

namespace lumard {

double PageMath::scaleFor(const text::Font &body) {
  double r = body.xHeight();
  if (std::optional<text::Font> math = text::Font::named(MathFont::faceName, body.size())) {
    const double mathX = math->xHeight();
    if (mathX >= 1) r = body.xHeight() / mathX;
  }
  if (std::isnan(r)) return 0.95;
  return std::clamp(r, 0.95, 1.3);
}

double PageMath::mathSize(double textSize, double scale) { return std::round(textSize * scale * 4) * 0.25; }

std::shared_ptr<PageMath> PageMath::make(const MarkdownDocument &document, const PageLayoutStyle &style,
                                         const std::function<bool()> &hasTable) {
  using Kind = MarkdownDocument::Kind;
  const bool hasMath = std::any_of(document.nodes().begin(), document.nodes().end(), [](const LumardNode &node) {
    return node.kind == uint8_t(Kind::mathBlock) || node.kind == uint8_t(Kind::mathInline);
  });
  if (!hasMath || !(hasTable ? hasTable() : MathFont::table() != nullptr)) return nullptr;
  auto math = std::make_shared<PageMath>(document.math());
  math->faceID = style.faceID;
  math->scale = scaleFor(style.body);
  math->textFont = [style](bool bold, bool italic, bool mono, double size) {
    const text::Font &pick = mono ? style.mono : bold ? style.bold : italic ? style.italic : style.body;
    return pick.withSize(size);
  };
  return math;
}

std::optional<MathBox> PageMath::box(uint32_t node, double textSize) const {
  if (!lists) return std::nullopt;
  auto found = lists->lists.find(node);
  if (found == lists->lists.end()) return std::nullopt;
  const MathList &list = found->second;
  const double size = mathSize(textSize, scale);
  const MathLayoutCache::Key key{list.form, list.source, list.display, size, faceID};
  MathLayoutCache &cache = MathLayoutCache::shared();
  if (std::optional<MathBox> cached = cache.get(key)) return cached;
  std::shared_ptr<const MathFont> font = MathFont::at(size);
  if (!font || !textFont) return std::nullopt;
  MathBox box = MathTypesetter(list, std::move(font), textFont, 1 / scale).layout();
  cache.put(key, box);
  return box;
}

std::optional<MathBox> PageMath::inlineBox(uint32_t node, double textSize) const {
  std::optional<MathBox> typeset = box(node, textSize);
  if (typeset && !typeset->tags.empty()) typeset = typeset->withTagsPlaced(mathSize(textSize, scale));
  return typeset;
}

}  // namespace lumard
