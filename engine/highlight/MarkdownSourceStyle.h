// Colours the Markdown source text itself (not the rendered page): headings,
// Markdown punctuation, emphasis runs, links and their destinations, code
// blocks with their syntax colours, TeX in formulas. Ranges are UTF-16 units
// of the source; containers come before their delimiters and contents, so
// ranges overlap. For an editing host; the preview never calls it.
#pragma once

#include <vector>

#include "engine/highlight/UTF16Offsets.h"
#include "engine/style/TextRole.h"
#include "platform/text/TextRange.h"

namespace lumard {

class MarkdownDocument;

struct SourceRole {
  enum class Kind {
    syntax,     // a token of highlighted code or TeX, with its text role
    marker,     // Markdown punctuation
    heading,
    strong,
    emphasis,
    strike,
    code,       // a code span or an inline formula
    codeBlock,  // a code block or display formula
    link,
    url,        // a destination, an autolink, a reference definition
    quote,
    html,       // an HTML-made node's source
    entity,     // a character reference or an emoji shortcode
  };
  Kind kind = Kind::marker;
  TextRole syntax = TextRole::text;  // for Kind::syntax only

  static SourceRole of(Kind kind) { return {kind, TextRole::text}; }
  static SourceRole syntaxOf(TextRole role) { return {Kind::syntax, role}; }
  bool operator==(const SourceRole &) const = default;
};

struct SourceSpan {
  text::TextRange range;
  SourceRole role;
  bool operator==(const SourceSpan &) const = default;
};

namespace MarkdownSourceStyle {

std::vector<SourceSpan> spans(const MarkdownDocument &document);
// For a caller that already holds the document's offsets.
std::vector<SourceSpan> spans(const MarkdownDocument &document, const UTF16Offsets &offsets);

}  // namespace MarkdownSourceStyle
}  // namespace lumard
