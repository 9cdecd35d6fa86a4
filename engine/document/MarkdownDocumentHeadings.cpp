// Headings in document order, their anchor slugs, and the resolution of an
// in-page link's fragment to the node it names.
#include <algorithm>
#include <unordered_map>

#include "engine/document/MarkdownDocument.h"
#include "engine/document/NodeWalk.h"
#include "engine/document/SourceText.h"
#include "platform/unicode/CaseMapping.h"
#include "platform/unicode/Category.h"
#include "platform/unicode/Percent.h"
#include "platform/unicode/Utf.h"

namespace lumard {
namespace {

using Kind = MarkdownDocument::Kind;

bool isBreakingSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n'; }

// Splits at spaces, tabs and line feeds and joins the pieces with single
// spaces: runs collapse and both ends are trimmed.
std::u16string collapsed(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && isBreakingSpace(text[i])) ++i;
    size_t start = i;
    while (i < text.size() && !isBreakingSpace(text[i])) ++i;
    if (i > start) {
      if (!out.empty()) out += u' ';
      out.append(text.substr(start, i - start));
    }
  }
  return out;
}

// Tab and the space separators: what trimming a heading's text removes
// (line breaks stay).
bool isHorizontalSpace(char32_t c) {
  return c == U'\t' || unicode::generalCategory(c) == unicode::GeneralCategory::Zs;
}

// Letters, marks, numbers and connector punctuation stay in a slug.
bool isSlugScalar(char32_t c) {
  using unicode::GeneralCategory;
  switch (unicode::generalCategory(c)) {
    case GeneralCategory::Lu:
    case GeneralCategory::Ll:
    case GeneralCategory::Lt:
    case GeneralCategory::Lm:
    case GeneralCategory::Lo:
    case GeneralCategory::Mn:
    case GeneralCategory::Mc:
    case GeneralCategory::Me:
    case GeneralCategory::Nd:
    case GeneralCategory::Nl:
    case GeneralCategory::No:
    case GeneralCategory::Pc:
      return true;
    default:
      return false;
  }
}

// Every space separator lies in the BMP, and a surrogate half is never one,
// so trimming can look at code units.
std::u16string trimmedHorizontalSpace(std::u16string_view text) {
  size_t start = 0, end = text.size();
  while (start < end && isHorizontalSpace(text[start])) ++start;
  while (end > start && isHorizontalSpace(text[end - 1])) --end;
  return std::u16string(text.substr(start, end - start));
}

}  // namespace

std::vector<MarkdownDocument::Heading> MarkdownDocument::collectHeadings(const MarkdownDocument &document,
                                                                        size_t count) {
  std::vector<Heading> headings;
  const auto nodes = document.nodes();
  // Room for all at once: growing a list of millions by doubling holds two
  // copies for a moment.
  if (count != SIZE_MAX) headings.reserve(std::min(count, nodes.size()));
  for (uint32_t node = 0; node < nodes.size() && headings.size() < count; ++node) {
    if (nodes[node].kind != uint8_t(Kind::heading)) continue;
    // A heading record keeps its images' alt text.
    const std::u16string text = document.collectText(node, true);
    headings.push_back(Heading{node, nodes[node].level, int(nodes[node].aux), collapsed(text)});
  }
  // The array is in creation order; ordinals give document order. Mostly
  // they agree, and sorting would take a buffer as large as the list.
  const auto byOrdinal = [](const Heading &a, const Heading &b) { return a.ordinal < b.ordinal; };
  if (!std::is_sorted(headings.begin(), headings.end(), byOrdinal))
    std::stable_sort(headings.begin(), headings.end(), byOrdinal);
  return headings;
}

const std::vector<MarkdownDocument::Heading> &MarkdownDocument::headings() const {
  std::call_once(headingsOnce_, [this] { headings_ = collectHeadings(*this, headingCount_); });
  return headings_;
}

std::u16string MarkdownDocument::headingText(uint32_t node) const {
  // Alt text names the image, not the section.
  std::u16string text = collectText(node, false);
  if (flags(node).contains(Flag::html)) text = collapsed(text);
  return trimmedHorizontalSpace(text);
}

std::u16string MarkdownDocument::slug(std::u16string_view text) {
  std::u16string lower = unicode::toLower(text);
  std::u16string slug;
  slug.reserve(lower.size());
  size_t i = 0;
  while (i < lower.size()) {
    char32_t c = unicode::decodeUtf16Scalar(lower, i);
    if (c == U'-' || c == U' ')
      slug += u'-';
    else if (isSlugScalar(c))
      unicode::appendUtf16(slug, c);
  }
  return slug;
}

std::optional<uint32_t> MarkdownDocument::anchorTarget(std::u16string_view fragment) const {
  std::u16string target(fragment);
  if (auto decoded = unicode::removePercentEncoding(unicode::encodeUtf8(fragment))) target = unicode::decodeUtf8(*decoded);
  static constexpr std::u16string_view prefix = u"user-content-";
  if (target.starts_with(prefix)) target.erase(0, prefix.size());
  if (target.empty()) return std::nullopt;
  const std::u16string lowered = unicode::toLower(target);

  std::unordered_map<std::u16string, int> counts;
  for (const Heading &heading : headings()) {
    std::u16string s = slug(headingText(heading.node));
    int seen = counts[s]++;
    if (seen > 0) s += u"-" + unicode::decodeUtf8(std::to_string(seen));
    if (s == target || s == lowered) return heading.node;
  }

  for (uint32_t node = 0; node < nodes_.size(); ++node) {
    if (!flags(node).contains(Flag::html)) continue;
    switch (kind(node)) {
      case Kind::heading:
      case Kind::paragraph:
      case Kind::tableCell:
      case Kind::element:
      case Kind::link:
      case Kind::image:
      case Kind::span:
        if (attribute(node, "id") == target || attribute(node, "name") == target) return node;
        break;
      default:
        break;
    }
  }
  return std::nullopt;
}

}  // namespace lumard
