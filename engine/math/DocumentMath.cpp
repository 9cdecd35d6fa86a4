#include "engine/math/DocumentMath.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "engine/document/MarkdownDocument.h"
#include "platform/dispatch/ConcurrentPerform.h"
#include "platform/dispatch/WorkerPool.h"
#include "platform/unicode/Utf.h"

namespace lumard {

namespace {

using Kind = MarkdownDocument::Kind;

// Replay contexts kept at once: formulas parsed again come in runs of one
// macro state.
constexpr size_t replaysKept = 4;
// Formulas parsed in one run at most, so a far formula asked for does not
// hold every formula above it at once.
constexpr size_t runLength = 8192;
// Runs of fewer new formulas than this, or in documents of more
// definitions, are parsed one formula at a time.
constexpr size_t parallelFrom = 256;
constexpr size_t replayedAtMost = 256;
constexpr size_t formulasPerWorker = 64;
constexpr uint32_t none = 0xFFFFFFFFu;

bool isFormula(const MarkdownDocument &document, uint32_t node) {
  const Kind kind = document.kind(node);
  return kind == Kind::mathBlock || kind == Kind::mathInline;
}

bool isDisplay(const MarkdownDocument &document, uint32_t node) {
  return document.kind(node) == Kind::mathBlock || document[node].level == 3;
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

// What a parse weighs in the keep, in nodes: its own record and
// allocations weigh about eight more, which counts for small formulas.
size_t weightOf(const MathList &list) { return list.nodes.size() + 8; }

std::pair<uint64_t, uint64_t> spent(const LumardTexContext *context) {
  uint64_t tokens = 0, expansions = 0;
  lumard_tex_context_spent(context, &tokens, &expansions);
  return {tokens, expansions};
}

}  // namespace

struct DocumentMath::Context {
  explicit Context(LumardTexContext *tex) : tex(tex) {}
  ~Context() { lumard_tex_context_free(tex); }
  LumardTexContext *tex;
};

// A formula of a run, with what is known of it before it is taken: the
// number it shares with a formula above, or its parse in a worker's
// context and what that spent.
struct DocumentMath::Pending {
  uint32_t node = 0;
  bool display = false;
  std::string owned;  // the source, when not read in place
  std::string_view source;
  uint64_t key = 0;
  std::optional<uint32_t> id;
  std::shared_ptr<const MathList> list;
  bool defined = false;
  uint64_t tokens = 0, expansions = 0;
};

DocumentMath::Numbers::Numbers(size_t size)
    : size_(size),
      chunks_(size ? std::make_unique<std::atomic<std::atomic<uint32_t> *>[]>((size >> shift) + 1) : nullptr) {}

DocumentMath::Numbers::~Numbers() {
  if (!chunks_) return;
  for (size_t k = 0; k <= (size_ >> shift); ++k) delete[] chunks_[k].load(std::memory_order_relaxed);
}

uint32_t DocumentMath::Numbers::get(uint32_t node) const {
  if (node >= size_) return 0;
  const std::atomic<uint32_t> *chunk = chunks_[node >> shift].load(std::memory_order_acquire);
  return chunk ? chunk[node & ((1u << shift) - 1)].load(std::memory_order_acquire) : 0;
}

void DocumentMath::Numbers::set(uint32_t node, uint32_t value) {
  if (node >= size_) return;
  std::atomic<uint32_t> *chunk = chunks_[node >> shift].load(std::memory_order_relaxed);
  if (!chunk) {
    chunk = new std::atomic<uint32_t>[size_t(1) << shift]();
    chunks_[node >> shift].store(chunk, std::memory_order_release);
  }
  chunk[node & ((1u << shift) - 1)].store(value, std::memory_order_release);
}

namespace {
// A key's 32 bits kept in its slot (never 0, the empty slot's), and the
// slot its probe starts from, made from those bits so a growing table can
// place it again.
uint32_t checkOf(uint64_t key) { return uint32_t((key * 0x9E3779B97F4A7C15ull) >> 32) | 1; }
size_t slotOf(uint32_t check, size_t mask) { return size_t((uint64_t(check) * 0xD6E8FEB86659FD93ull) >> 24) & mask; }
}  // namespace

std::optional<uint32_t> DocumentMath::Shared::find(uint64_t key) const {
  if (slots_.empty()) return std::nullopt;
  const uint32_t check = checkOf(key);
  const size_t mask = slots_.size() - 1;
  for (size_t at = slotOf(check, mask);; at = (at + 1) & mask) {
    if (slots_[at].check == check) return slots_[at].id;
    if (slots_[at].check == 0) return std::nullopt;
  }
}

void DocumentMath::Shared::insert(uint64_t key, uint32_t id) {
  // At most three quarters full, so a probe ends soon.
  if (4 * (used_ + 1) > 3 * slots_.size()) {
    const std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(std::max<size_t>(64, 2 * slots_.size())));
    used_ = 0;
    for (const Slot &slot : old)
      if (slot.check) place(slot);
  }
  place({checkOf(key), id});
}

void DocumentMath::Shared::place(Slot slot) {
  const size_t mask = slots_.size() - 1;
  size_t at = slotOf(slot.check, mask);
  while (slots_[at].check != 0) {
    if (slots_[at].check == slot.check) return;
    at = (at + 1) & mask;
  }
  slots_[at] = slot;
  ++used_;
}

DocumentMath::DocumentMath() = default;
DocumentMath::~DocumentMath() = default;

DocumentMath::DocumentMath(const MarkdownDocument &document, size_t nodeBudget)
    : document_(&document), nodeBudget_(nodeBudget), numbers_(document.nodes().size()) {
  if (document.nodes().empty()) return;
  LumardTexContext *tex = lumard_tex_context_new();
  if (!tex) return;
  context_ = std::make_unique<Context>(tex);
  tokenBudget_ = LUMARD_TEX_CONTEXT_TOKEN_BUDGET;
  expansionBudget_ = LUMARD_TEX_CONTEXT_EXPANSION_BUDGET;
  lumard_tex_context_set_budget(tex, tokenBudget_, expansionBudget_);
  cursor_.emplace(document.nodes(), 0);
}

bool DocumentMath::holds(uint32_t node) const {
  return context_ && node < document_->nodes().size() && isFormula(*document_, node);
}

uint32_t DocumentMath::numberLocked(uint32_t node) const {
  if (const uint32_t known = numbers_.get(node)) return known - 1;
  parseUpTo(node);
  if (const uint32_t known = numbers_.get(node)) return known - 1;
  // A node the walk never reaches (a damaged tree) is parsed as it is.
  return parse(node);
}

std::optional<uint32_t> DocumentMath::number(uint32_t node) const {
  if (!holds(node)) return std::nullopt;
  if (const uint32_t known = numbers_.get(node)) return known - 1;
  std::lock_guard guard(lock_);
  return numberLocked(node);
}

std::optional<DocumentMath::Parsed> DocumentMath::find(uint32_t node) const {
  if (!holds(node)) return std::nullopt;
  std::lock_guard guard(lock_);
  const uint32_t id = numberLocked(node);
  return Parsed{id, findLocked(id)};
}

std::vector<DocumentMath::Parsed> DocumentMath::find(std::span<const uint32_t> nodes) const {
  std::vector<Parsed> found(nodes.size());
  std::lock_guard guard(lock_);
  for (size_t k = 0; k < nodes.size(); ++k) {
    if (!holds(nodes[k])) continue;
    found[k].id = numberLocked(nodes[k]);
    found[k].list = findLocked(found[k].id);
  }
  return found;
}

std::shared_ptr<const MathList> DocumentMath::findLocked(uint32_t id) const {
  if (std::shared_ptr<const MathList> list = kept(id)) return list;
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
  return list;
}

size_t DocumentMath::parseCount() const {
  std::lock_guard guard(lock_);
  return formulas_.size();
}

// Document order, so a macro reaches exactly the formulas below it (node
// indexes put every block before every inline).
void DocumentMath::parseUpTo(uint32_t node) const {
  std::vector<uint32_t> run;
  bool below = true;
  for (uint32_t at = cursor_->next(); at != PreorderCursor::none; at = cursor_->next(below)) {
    below = !isFormula(*document_, at);
    if (below) continue;
    run.push_back(at);
    if (at == node) break;
    if (run.size() == runLength) {
      parseRun(run);
      run.clear();
    }
  }
  parseRun(run);
}

void DocumentMath::parseRun(std::span<const uint32_t> nodes) const {
  if (nodes.size() < parallelFrom || definers_.size() > replayedAtMost) {
    for (uint32_t node : nodes) parse(node);
    return;
  }
  // The run's room is kept from run to run: made anew, its pages would be
  // mapped and cleared each time.
  std::vector<Pending> &run = run_;
  run.resize(nodes.size());
  for (size_t k = 0; k < nodes.size(); ++k) {
    run[k] = Pending();
    run[k].node = nodes[k];
  }
  const uint32_t definitions = uint32_t(definers_.size());
  prepare(run);
  // Taken in document order; from the first parse that cannot stand, one
  // formula at a time in the one context.
  Shared firsts;  // the first formula of the run with a source
  bool inOrder = true;
  auto [tokens, expansions] = remaining();
  uint64_t chargedTokens = 0, chargedExpansions = 0;
  for (size_t k = 0; k < run.size(); ++k) {
    Pending &formula = run[k];
    if (!inOrder) {
      parse(formula.node);
      continue;
    }
    if (!formula.id) {
      const std::optional<uint32_t> first = firsts.find(formula.key);
      if (first && run[*first].display == formula.display && run[*first].source == formula.source) {
        formula.id = run[*first].id;
      } else if (formula.list && !formula.defined && !formula.list->error && formula.tokens < tokens &&
                 formula.expansions < expansions) {
        // Within what is left, the budget could not have stopped it.
        tokens -= formula.tokens;
        expansions -= formula.expansions;
        chargedTokens += formula.tokens;
        chargedExpansions += formula.expansions;
        formula.id = add(formula.node, formula.key, definitions, formula.display, std::move(formula.list));
      } else {
        charge(std::exchange(chargedTokens, 0), std::exchange(chargedExpansions, 0));
        formula.id = parse(formula.node);
        inOrder = definers_.size() == definitions;
        std::tie(tokens, expansions) = remaining();
      }
      if (!first) firsts.insert(formula.key, uint32_t(k));
    }
    numbers_.set(formula.node, *formula.id + 1);
  }
  charge(chargedTokens, chargedExpansions);
}

// Over the workers, each with a share of the run in document order: reads
// each formula's source, finds the number it shares with the formulas
// above, or parses it in a context of the definitions made so far and the
// budget left.
void DocumentMath::prepare(std::vector<Pending> &run) const {
  const MarkdownDocument &document = *document_;
  const uint32_t definitions = uint32_t(definers_.size());
  const size_t count = run.size();
  const size_t workers = std::max<size_t>(1, std::min(dispatch::workerCount() + 1, count / formulasPerWorker));
  if (!workersInStep_ || workerDefinitions_ != definitions) {
    workers_.clear();
    workerDefinitions_ = definitions;
    workersInStep_ = true;
  }
  if (workers_.size() < workers) workers_.resize(workers);
  // Plain names: older compilers cannot capture structured bindings.
  uint64_t tokens = 0, expansions = 0;
  std::tie(tokens, expansions) = remaining();
  std::atomic<bool> ahead = false;
  dispatch::concurrentPerform(workers, [&](size_t k) {
    std::unique_ptr<Context> &context = workers_[k];
    if (!context) context = replay(definitions);
    LumardTexContext *tex = context ? context->tex : nullptr;
    uint64_t read = 0, expanded = 0;
    if (tex) {
      std::tie(read, expanded) = spent(tex);
      lumard_tex_context_set_budget(tex, read + tokens, expanded + expansions);
    }
    for (size_t i = k * count / workers; i < (k + 1) * count / workers; ++i) {
      Pending &formula = run[i];
      formula.display = isDisplay(document, formula.node);
      formula.source = texOf(document, formula.node, formula.owned);
      formula.key = keyOf(definitions, formula.display, formula.source);
      formula.id = sharedNumber(formula.key, definitions, formula.display, formula.source);
      if (formula.id || !tex) continue;
      const uint64_t changes = lumard_tex_context_changes(tex);
      formula.list = std::make_shared<const MathList>(parseWith(formula.source, formula.display, tex));
      const auto [nowRead, nowExpanded] = spent(tex);
      formula.tokens = nowRead - read;
      formula.expansions = nowExpanded - expanded;
      read = nowRead;
      expanded = nowExpanded;
      // A definition puts this context ahead of the run: the rest of its
      // share waits for the one context.
      if (lumard_tex_context_changes(tex) != changes) {
        formula.defined = true;
        ahead = true;
        tex = nullptr;
      }
    }
  });
  if (ahead) workersInStep_ = false;
}

uint32_t DocumentMath::parse(uint32_t node) const {
  const MarkdownDocument &document = *document_;
  const bool display = isDisplay(document, node);
  std::string scratch;
  const std::string_view source = texOf(document, node, scratch);
  const uint32_t definitions = uint32_t(definers_.size());
  const uint64_t key = keyOf(definitions, display, source);
  std::optional<uint32_t> id = sharedNumber(key, definitions, display, source);
  if (!id) {
    const uint64_t before = lumard_tex_context_changes(context_->tex);
    auto list = std::make_shared<const MathList>(parseWith(source, display, context_->tex));
    id = add(node, key, definitions, display, std::move(list));
    if (lumard_tex_context_changes(context_->tex) != before) definers_.push_back(node);
  }
  numbers_.set(node, *id + 1);
  return *id;
}

uint32_t DocumentMath::add(uint32_t node, uint64_t key, uint32_t definitions, bool display,
                           std::shared_ptr<const MathList> list) const {
  const uint32_t id = uint32_t(formulas_.size());
  formulas_.push_back({node, definitions, 0, 0, display});
  shared_.insert(key, id);
  keep(id, std::move(list));
  return id;
}

std::optional<uint32_t> DocumentMath::sharedNumber(uint64_t key, uint32_t definitions, bool display,
                                                   std::string_view source) const {
  const std::optional<uint32_t> found = shared_.find(key);
  if (!found) return std::nullopt;
  const Formula &formula = formulas_[*found];
  std::string scratch;
  if (formula.definitions != definitions || formula.display != display ||
      texOf(*document_, formula.node, scratch) != source)
    return std::nullopt;
  return *found;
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
  const Formula &formula = formulas_[id];
  if (formula.generation == generation_) return young_[formula.place];
  if (formula.generation + 1 != generation_ || formula.place >= old_.size() || !old_[formula.place]) return nullptr;
  // Met again: it moves to the young generation.
  std::shared_ptr<const MathList> list = std::move(old_[formula.place]);
  keep(id, list);
  return list;
}

void DocumentMath::keep(uint32_t id, std::shared_ptr<const MathList> list) const {
  const size_t weight = weightOf(*list);
  if (youngNodes_ + weight > nodeBudget_ / 2 && !young_.empty()) {
    // The old generation's parses not met again go, freed on a worker.
    dispatch::postGlobal([dropped = std::exchange(old_, std::move(young_))] {});
    young_.clear();
    youngNodes_ = 0;
    ++generation_;
  }
  Formula &formula = formulas_[id];
  formula.generation = generation_;
  formula.place = uint32_t(young_.size());
  young_.push_back(std::move(list));
  youngNodes_ += weight;
}

std::unique_ptr<DocumentMath::Context> DocumentMath::replay(uint32_t definitions) const {
  LumardTexContext *tex = lumard_tex_context_new();
  if (!tex) return nullptr;
  auto replay = std::make_unique<Context>(tex);
  std::string scratch;
  for (uint32_t k = 0; k < definitions; ++k) {
    const uint32_t definer = definers_[k];
    const std::string_view source = texOf(*document_, definer, scratch);
    lumard_tex_free(
        lumard_tex_parse(tex, reinterpret_cast<const uint8_t *>(source.data()), source.size(), isDisplay(*document_, definer)));
  }
  return replay;
}

LumardTexContext *DocumentMath::contextBefore(uint32_t definitions) const {
  if (definitions == definers_.size()) return context_->tex;
  if (auto found = replays_.find(definitions); found != replays_.end()) return found->second->tex;
  std::unique_ptr<Context> made = replay(definitions);
  if (!made) return context_->tex;  // out of memory: the latest definitions will do
  if (replays_.size() >= replaysKept) replays_.erase(replays_.begin());
  return replays_.emplace(definitions, std::move(made)).first->second->tex;
}

std::pair<uint64_t, uint64_t> DocumentMath::remaining() const {
  const auto [tokens, expansions] = spent(context_->tex);
  return {tokenBudget_ > tokens ? tokenBudget_ - tokens : 0, expansionBudget_ > expansions ? expansionBudget_ - expansions : 0};
}

void DocumentMath::charge(uint64_t tokens, uint64_t expansions) const {
  if (tokens == 0 && expansions == 0) return;
  tokenBudget_ -= std::min(tokens, tokenBudget_);
  expansionBudget_ -= std::min(expansions, expansionBudget_);
  lumard_tex_context_set_budget(context_->tex, tokenBudget_, expansionBudget_);
}

std::shared_ptr<const DocumentMath> MarkdownDocument::math() const { return companion(mathLock_, parsedMath_); }

}  // namespace lumard
