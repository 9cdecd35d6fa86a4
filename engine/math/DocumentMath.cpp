#include "engine/math/DocumentMath.h"

#include <functional>

#include "engine/document/MarkdownDocument.h"
#include "platform/unicode/Utf.h"

namespace lumard {

namespace {

using Kind = MarkdownDocument::Kind;

bool isFormula(const MarkdownDocument &document, uint32_t node) {
  const Kind kind = document.kind(node);
  return kind == Kind::mathBlock || kind == Kind::mathInline;
}

// The formula's TeX as MarkdownDocument::tex gives it, without copying
// when it is one text child (the Markdown parser checked its UTF-8).
std::string_view texOf(const MarkdownDocument &document, uint32_t node, std::string &scratch) {
  const auto children = document.children(node);
  auto first = children.begin();
  if (first != children.end() && document.kind(*first) == Kind::text) {
    auto second = first;
    if (++second == children.end()) return document.bytes(*first);
  }
  scratch = unicode::encodeUtf8(document.tex(node));
  return scratch;
}

uint64_t keyOf(uint64_t changes, bool display, std::string_view source) {
  uint64_t h = std::hash<std::string_view>{}(source);
  h ^= (changes * 2 + uint64_t(display) + 0x9E3779B97F4A7C15ull) + (h << 6) + (h >> 2);
  return h;
}

}  // namespace

struct DocumentMath::Context {
  LumardTexContext *tex = nullptr;
  ~Context() { lumard_tex_context_free(tex); }
};

DocumentMath::DocumentMath() = default;
DocumentMath::~DocumentMath() = default;

DocumentMath::DocumentMath(const MarkdownDocument &document, size_t nodeBudget)
    : document_(&document), nodeBudget_(nodeBudget) {
  if (document.nodes().empty()) return;
  LumardTexContext *tex = lumard_tex_context_new();
  if (!tex) return;
  context_ = std::make_unique<Context>();
  context_->tex = tex;
  cursor_.emplace(document.nodes(), 0);
}

bool DocumentMath::holds(uint32_t node) const {
  return context_ && node < document_->nodes().size() && isFormula(*document_, node);
}

std::optional<DocumentMath::Parsed> DocumentMath::find(uint32_t node) const {
  if (!holds(node)) return std::nullopt;
  std::lock_guard guard(lock_);
  if (node >= parseOf_.size() || parseOf_[node] == 0) {
    parseUpTo(node);
    // A node the walk never reaches (a damaged tree) is parsed as it is.
    if (node >= parseOf_.size() || parseOf_[node] == 0) parse(node);
  }
  const uint32_t id = parseOf_[node] - 1;
  return Parsed{id, parses_[id].get()};
}

size_t DocumentMath::parseCount() const {
  std::lock_guard guard(lock_);
  return parses_.size();
}

// Document order, so a macro reaches exactly the formulas below it (node
// indexes put every block before every inline).
void DocumentMath::parseUpTo(uint32_t node) const {
  bool below = true;
  for (uint32_t at = cursor_->next(); at != PreorderCursor::none; at = cursor_->next(below)) {
    below = !isFormula(*document_, at);
    if (below) continue;
    parse(at);
    if (at == node) return;
  }
}

uint32_t DocumentMath::parse(uint32_t node) const {
  const MarkdownDocument &document = *document_;
  const bool display = document.kind(node) == Kind::mathBlock || document[node].level == 3;
  std::string scratch;
  const std::string_view source = texOf(document, node, scratch);
  const uint64_t changes = lumard_tex_context_changes(context_->tex);
  const uint64_t key = keyOf(changes, display, source);
  uint32_t id = 0;
  auto found = shared_.find(key);
  if (found != shared_.end() && parses_[found->second]->source == source && changes_[found->second] == changes &&
      requested_[found->second] == display) {
    id = found->second;
  } else {
    MathList list;
    if (kept_ >= nodeBudget_) {
      list = MathList::unparsed(std::string(source), display, "too many formula nodes in this document");
    } else {
      list = MathList::parse(source, display, context_->tex);
      if (list.error) {
        // A failed parse keeps no nodes: it is drawn as its source.
        list.nodes.clear();
        list.strings.clear();
      }
      kept_ += list.nodes.size();
    }
    id = uint32_t(parses_.size());
    parses_.push_back(std::make_unique<const MathList>(std::move(list)));
    changes_.push_back(changes);
    requested_.push_back(display);
    shared_.emplace(key, id);
  }
  if (node >= parseOf_.size()) parseOf_.resize(std::min(std::max(size_t(node) + 1, 2 * parseOf_.size()), document.nodes().size()));
  parseOf_[node] = id + 1;
  return id;
}

std::shared_ptr<const DocumentMath> MarkdownDocument::math() const { return companion(mathLock_, parsedMath_); }

}  // namespace lumard
