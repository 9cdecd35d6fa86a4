#include "engine/math/DocumentMath.h"

#include "engine/document/MarkdownDocument.h"
#include "platform/unicode/Utf.h"

namespace lumard {

DocumentMath::DocumentMath(const MarkdownDocument &document, size_t nodeBudget) {
  using Kind = MarkdownDocument::Kind;
  if (document.nodes().empty()) return;
  LumardTexContext *context = lumard_tex_context_new();
  if (!context) return;
  size_t kept = 0;
  // Document order, so a macro reaches exactly the formulas below it
  // (node indexes put every block before every inline).
  MarkdownDocument::walk(document.nodes(), 0, [&](uint32_t node) {
    const Kind kind = document.kind(node);
    if (kind != Kind::mathBlock && kind != Kind::mathInline) return;
    const bool display = kind == Kind::mathBlock || document[node].level == 3;
    std::string source = unicode::encodeUtf8(document.tex(node));
    if (kept >= nodeBudget) {
      lists.emplace(node, MathList::unparsed(std::move(source), display, "too many formula nodes in this document"));
      return;
    }
    MathList list = MathList::parse(source, display, context);
    if (list.error) {
      // A failed parse keeps no nodes: it is drawn as its source.
      list.nodes.clear();
      list.strings.clear();
    }
    kept += list.nodes.size();
    lists.emplace(node, std::move(list));
  });
  lumard_tex_context_free(context);
}

std::shared_ptr<const DocumentMath> MarkdownDocument::math() const { return companion(mathLock_, parsedMath_); }

}  // namespace lumard
