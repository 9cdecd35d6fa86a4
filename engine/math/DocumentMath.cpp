#include "engine/math/DocumentMath.h"

#include <functional>

#include "engine/document/MarkdownDocument.h"
#include "platform/unicode/Utf.h"

namespace lumard {

namespace {

using Kind = MarkdownDocument::Kind;

// Replay contexts kept at once: formulas parsed again come in runs of one
// macro state.
constexpr size_t replaysKept = 4;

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
  explicit Context(LumardTexContext *tex) : tex(tex) {}
  ~Context() { lumard_tex_context_free(tex); }
  LumardTexContext *tex;
};

DocumentMath::DocumentMath() = default;
DocumentMath::~DocumentMath() = default;

DocumentMath::DocumentMath(const MarkdownDocument &document, size_t nodeBudget)
    : document_(&document), nodeBudget_(nodeBudget) {
  if (document.nodes().empty()) return;
  LumardTexContext *tex = lumard_tex_context_new();
  if (!tex) return;
  context_ = std::make_unique<Context>(tex);
  cursor_.emplace(document.nodes(), 0);
}

bool DocumentMath::holds(uint32_t node) const {
  return context_ && node < document_->nodes().size() && isFormula(*document_, node);
}

uint32_t DocumentMath::numberLocked(uint32_t node) const {
  if (node >= parseOf_.size() || parseOf_[node] == 0) {
    parseUpTo(node);
    // A node the walk never reaches (a damaged tree) is parsed as it is.
    if (node >= parseOf_.size() || parseOf_[node] == 0) parse(node);
  }
  return parseOf_[node] - 1;
}

std::optional<uint32_t> DocumentMath::number(uint32_t node) const {
  if (!holds(node)) return std::nullopt;
  std::lock_guard guard(lock_);
  return numberLocked(node);
}

std::optional<DocumentMath::Parsed> DocumentMath::find(uint32_t node) const {
  if (!holds(node)) return std::nullopt;
  std::lock_guard guard(lock_);
  const uint32_t id = numberLocked(node);
  if (std::shared_ptr<const MathList> list = kept(id)) return Parsed{id, std::move(list)};
  // Dropped: parsed again with the definitions made before it.
  const Formula &formula = formulas_[id];
  std::string scratch;
  const std::string_view source = texOf(*document_, formula.node, scratch);
  LumardTexContext *context = contextBefore(formula.definitions);
  const uint64_t before = lumard_tex_context_changes(context);
  auto list = std::make_shared<const MathList>(parseWith(source, formula.display, context));
  // A replay that a definition moved on no longer stands for its state.
  if (context != context_->tex && lumard_tex_context_changes(context) != before) replays_.erase(formula.definitions);
  keep(id, list);
  return Parsed{id, std::move(list)};
}

size_t DocumentMath::parseCount() const {
  std::lock_guard guard(lock_);
  return formulas_.size();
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
  const uint32_t definitions = uint32_t(definers_.size());
  const uint64_t key = keyOf(definitions, display, source);
  uint32_t id = 0;
  auto found = shared_.find(key);
  std::string other;
  if (found != shared_.end() && formulas_[found->second].definitions == definitions &&
      formulas_[found->second].display == display && texOf(document, formulas_[found->second].node, other) == source) {
    id = found->second;
  } else {
    const uint64_t before = lumard_tex_context_changes(context_->tex);
    auto list = std::make_shared<const MathList>(parseWith(source, display, context_->tex));
    id = uint32_t(formulas_.size());
    formulas_.push_back({node, definitions, display});
    shared_.emplace(key, id);
    if (lumard_tex_context_changes(context_->tex) != before) definers_.push_back(node);
    keep(id, std::move(list));
  }
  if (node >= parseOf_.size())
    parseOf_.resize(std::min(std::max(size_t(node) + 1, 2 * parseOf_.size()), document.nodes().size()));
  parseOf_[node] = id + 1;
  return id;
}

MathList DocumentMath::parseWith(std::string_view source, bool display, LumardTexContext *context) const {
  MathList list = MathList::parse(source, display, context);
  if (list.error) {
    // A failed parse keeps no nodes: it is drawn as its source.
    list.nodes.clear();
    list.strings.clear();
  }
  return list;
}

std::shared_ptr<const MathList> DocumentMath::kept(uint32_t id) const {
  if (auto found = young_.lists.find(id); found != young_.lists.end()) return found->second;
  auto found = old_.lists.find(id);
  if (found == old_.lists.end()) return nullptr;
  std::shared_ptr<const MathList> list = std::move(found->second);
  old_.nodes -= list->nodes.size();
  old_.lists.erase(found);
  keep(id, list);
  return list;
}

void DocumentMath::keep(uint32_t id, std::shared_ptr<const MathList> list) const {
  if (young_.nodes + list->nodes.size() > nodeBudget_ / 2 && !young_.lists.empty()) {
    old_ = std::move(young_);
    young_ = {};
  }
  young_.nodes += list->nodes.size();
  young_.lists.insert_or_assign(id, std::move(list));
}

LumardTexContext *DocumentMath::contextBefore(uint32_t definitions) const {
  if (definitions == definers_.size()) return context_->tex;
  if (auto found = replays_.find(definitions); found != replays_.end()) return found->second->tex;
  LumardTexContext *tex = lumard_tex_context_new();
  if (!tex) return context_->tex;  // out of memory: the latest definitions will do
  auto replay = std::make_unique<Context>(tex);
  std::string scratch;
  for (uint32_t k = 0; k < definitions; ++k) {
    const uint32_t definer = definers_[k];
    const bool display = document_->kind(definer) == Kind::mathBlock || (*document_)[definer].level == 3;
    const std::string_view source = texOf(*document_, definer, scratch);
    lumard_tex_free(lumard_tex_parse(tex, reinterpret_cast<const uint8_t *>(source.data()), source.size(), display));
  }
  if (replays_.size() >= replaysKept) replays_.erase(replays_.begin());
  return replays_.emplace(definitions, std::move(replay)).first->second->tex;
}

std::shared_ptr<const DocumentMath> MarkdownDocument::math() const { return companion(mathLock_, parsedMath_); }

}  // namespace lumard
