#include "engine/math/PageMath.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <thread>
#include <type_traits>
#include <variant>

#include "engine/document/MarkdownDocument.h"
#include "engine/math/MathFont.h"
#include "engine/math/MathLayoutCache.h"
#include "engine/math/MathTypesetter.h"
#include "engine/style/PageLayoutStyle.h"
#include "platform/dispatch/ConcurrentPerform.h"
#include "platform/dispatch/WorkerPool.h"
#include "platform/text/Line.h"

namespace lumard {

namespace {
constexpr uint8_t unknown = 0, busy = 1, measured = 2, unset = 3;
}  // namespace

// Extents by math size, then by parse number, in rows that never move, so
// a span handed out stays valid. A row once measured is read without a
// lock: laying out lines asks for every formula of a block on each pass.
struct PageMath::Extents {
  struct Row {
    double ascent = 0;
    double descent = 0;
    union {
      double width;          // the one piece's
      const double *widths;  // when more than one
    };
    uint32_t count = 0;
    std::atomic<uint8_t> state = unknown;

    Row() : width(0) {}
    std::optional<MathExtent> extent() const {
      if (state.load(std::memory_order_acquire) != measured) return std::nullopt;
      return MathExtent{ascent, descent, {count == 1 ? &width : widths, count}};
    }
  };
  // The rows of one math size, with its font.
  struct Table {
    static constexpr unsigned shift = 12;
    Table(double size, std::shared_ptr<const MathFont> font, size_t capacity)
        : size(size), font(std::move(font)), capacity(capacity),
          chunks(std::make_unique<std::atomic<Row *>[]>((capacity >> shift) + 1)) {}
    ~Table() {
      for (size_t k = 0; k <= (capacity >> shift); ++k) delete[] chunks[k].load(std::memory_order_relaxed);
    }
    Row *row(uint32_t id) {
      std::atomic<Row *> &slot = chunks[id >> shift];
      Row *chunk = slot.load(std::memory_order_acquire);
      if (!chunk) {
        Row *made = new Row[size_t(1) << shift];
        if (slot.compare_exchange_strong(chunk, made, std::memory_order_acq_rel)) {
          chunk = made;
        } else {
          delete[] made;  // another thread's came first
        }
      }
      return &chunk[id & ((1u << shift) - 1)];
    }
    // The font of a worker's share: each worker sets in its own copy, so
    // workers touch no reference count or glyph cache another one holds.
    std::shared_ptr<const MathFont> fontFor(size_t worker) {
      if (worker >= workerCount) return font;
      if (ready[worker].load(std::memory_order_acquire)) return fonts[worker];
      std::lock_guard guard(lock);
      if (!fonts[worker]) {
        fonts[worker] = MathFont::twin(*font, unsigned(worker));
        ready[worker].store(true, std::memory_order_release);
      }
      return fonts[worker];
    }

    static constexpr size_t workerCount = 16;
    const double size;
    const std::shared_ptr<const MathFont> font;
    const size_t capacity;
    std::unique_ptr<std::atomic<Row *>[]> chunks;
    std::mutex lock;
    std::shared_ptr<const MathFont> fonts[workerCount];
    std::atomic<bool> ready[workerCount] = {};
  };

  explicit Extents(size_t capacity) : capacity(capacity) {}
  ~Extents() {
    for (std::atomic<Table *> &table : tables) delete table.load(std::memory_order_relaxed);
  }

  // The table of a size, made on first use; none past the sizes a page
  // may hold, or without a math font.
  Table *table(double size) {
    for (std::atomic<Table *> &slot : tables) {
      Table *table = slot.load(std::memory_order_acquire);
      if (!table) break;
      if (table->size == size) return table;
    }
    std::lock_guard guard(lock);
    for (std::atomic<Table *> &slot : tables) {
      Table *table = slot.load(std::memory_order_relaxed);
      if (table && table->size == size) return table;
      if (table) continue;
      std::shared_ptr<const MathFont> font = MathFont::at(size);
      if (!font) return nullptr;
      table = new Table(size, std::move(font), capacity);
      slot.store(table, std::memory_order_release);
      return table;
    }
    return nullptr;
  }

  // The row of a parse number at a size: in its table, or past the sizes
  // a page may hold, in the spare rows.
  Row *row(uint32_t id, double size) {
    if (Table *sized = table(size); sized && id < capacity) return sized->row(id);
    std::lock_guard guard(lock);
    std::unique_ptr<Row> &row = spare[{id, size}];
    if (!row) row = std::make_unique<Row>();
    return row.get();
  }

  // Fills the row from a box, unless another thread did first.
  std::optional<MathExtent> store(Row &row, const std::optional<MathBox> &box) {
    uint8_t state = unknown;
    if (!row.state.compare_exchange_strong(state, busy, std::memory_order_acquire)) {
      while (row.state.load(std::memory_order_acquire) == busy) std::this_thread::yield();
      return row.extent();
    }
    if (box) {
      const size_t count = box->segmentCount();
      double *widths = count == 1 ? &row.width : pieces(count);
      double x = 0;
      for (size_t i = 0; i < box->breaks.size(); ++i) {
        widths[i] = std::max(0.0, box->breaks[i].second - x);
        x = box->breaks[i].second;
      }
      widths[count - 1] = std::max(0.0, box->width - x);
      if (count > 1) row.widths = widths;
      row.ascent = box->ascent;
      row.descent = box->descent;
      row.count = uint32_t(count);
    }
    row.state.store(box ? measured : unset, std::memory_order_release);
    return row.extent();
  }

  // Room for the widths of a formula of several pieces.
  double *pieces(size_t count) {
    std::lock_guard guard(lock);
    if (blocks.empty() || used + count > blockLength) {
      blocks.push_back(std::make_unique<double[]>(std::max(blockLength, count)));
      used = 0;
    }
    double *widths = blocks.back().get() + used;
    used += count;
    return widths;
  }

  // Math sizes a page holds at most in tables (headings, body, code).
  static constexpr size_t tableCount = 16;
  static constexpr size_t blockLength = 1 << 14;
  const size_t capacity;
  std::atomic<Table *> tables[tableCount] = {};
  std::mutex lock;
  std::map<std::pair<uint32_t, double>, std::unique_ptr<Row>> spare;
  std::vector<std::unique_ptr<double[]>> blocks;
  size_t used = 0;
};

PageMath::PageMath(std::shared_ptr<const DocumentMath> lists)
    : lists(std::move(lists)), extents_(std::make_unique<Extents>(this->lists ? this->lists->numberLimit() : 0)) {}

PageMath::~PageMath() = default;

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

std::optional<MathBox> PageMath::box(uint32_t node, double textSize) const { return set(node, textSize, true); }

namespace {

// Widens [bottom, top] to the ink of the operations moved up by `dy`.
void reachOf(const std::vector<MathDrawOp> &ops, double dy, double &bottom, double &top) {
  const auto cover = [&](const graphics::Rect &r, double y) {
    if (r.isEmpty()) return;
    bottom = std::min(bottom, y + r.minY());
    top = std::max(top, y + r.maxY());
  };
  for (const MathDrawOp &op : ops) {
    std::visit(
        [&](const auto &o) {
          using T = std::decay_t<decltype(o)>;
          if constexpr (std::is_same_v<T, MathDrawOp::Group>) {
            if (o.ops) reachOf(*o.ops, dy + o.offset.y, bottom, top);
          } else if constexpr (std::is_same_v<T, MathDrawOp::Glyphs>) {
            const size_t n = std::min(o.glyphs.size(), o.positions.size());
            for (size_t i = 0; i < n; ++i) cover(o.font.bounds(o.glyphs[i]), dy + o.positions[i].y);
          } else if constexpr (std::is_same_v<T, MathDrawOp::Line>) {
            if (o.line) cover(o.line->imageBounds(), dy + o.origin.y);
          } else if constexpr (std::is_same_v<T, MathDrawOp::Stroke>) {
            cover(o.path.bounds().insetBy(-o.width / 2, -o.width / 2), dy);
          } else {
            cover(o.rect, dy);
          }
        },
        op.op);
  }
}

}  // namespace

std::pair<double, double> inkExtent(const MathBox &box) {
  double bottom = 0, top = 0;
  reachOf(box.ops(), 0, bottom, top);
  return {top, -bottom};
}

std::optional<MathBox> PageMath::displayBox(uint32_t node, double textSize) const {
  std::optional<MathBox> shown = box(node, textSize);
  if (!shown) return shown;
  const auto [above, below] = inkExtent(*shown);
  shown->ascent = std::max(shown->ascent, above);
  shown->descent = std::max(shown->descent, below);
  return shown;
}

std::optional<MathBox> PageMath::set(uint32_t node, double textSize, bool keep) const {
  if (!lists) return std::nullopt;
  const std::optional<DocumentMath::Parsed> parsed = lists->find(node);
  if (!parsed) return std::nullopt;
  return typeset(*parsed->list, mathSize(textSize, scale), nullptr, keep ? Cache::keep : Cache::look);
}

std::optional<MathBox> PageMath::typeset(const MathList &list, double size, std::shared_ptr<const MathFont> font,
                                         Cache cache) const {
  const MathLayoutCache::Key key{list.form, list.source, list.display, size, faceID};
  MathLayoutCache &shared = MathLayoutCache::shared();
  if (cache != Cache::skip)
    if (std::optional<MathBox> cached = shared.get(key)) return cached;
  if (!font) font = MathFont::at(size);
  if (!font || !textFont) return std::nullopt;
  // The typesetter takes its own copy of the text font source: one that
  // points here copies without touching the reference counts that the
  // page's source holds, which every worker would share.
  const auto text = [this](bool bold, bool italic, bool mono, double textSize) {
    return textFont(bold, italic, mono, textSize);
  };
  MathBox box = MathTypesetter(list, std::move(font), text, 1 / scale).layout();
  if (cache == Cache::keep) shared.put(key, box);
  return box;
}

std::optional<MathBox> PageMath::inlineBox(uint32_t node, double textSize) const {
  return withTags(box(node, textSize), textSize);
}

std::optional<MathBox> PageMath::withTags(std::optional<MathBox> typeset, double textSize) const {
  if (typeset && !typeset->tags.empty()) typeset = typeset->withTagsPlaced(mathSize(textSize, scale));
  return typeset;
}

std::optional<MathExtent> PageMath::extent(uint32_t node, double textSize) const {
  if (!lists) return std::nullopt;
  const std::optional<uint32_t> number = lists->number(node);
  if (!number) return std::nullopt;
  const double size = mathSize(textSize, scale);
  Extents::Row &row = *extents_->row(*number, size);
  if (row.state.load(std::memory_order_acquire) >= measured) return row.extent();
  // Measured once per page, the box is not kept: drawing asks again for
  // the few formulas it shows.
  return extents_->store(row, withTags(set(node, textSize, false), textSize));
}

// Formulas are measured a group at a time: while the workers set one
// group, one of them parses the next (in document order, itself over the
// cores, see DocumentMath). A cancelled pass stops between groups.
void PageMath::measure(std::span<const std::pair<uint32_t, double>> formulas, const std::function<bool()> &stop) const {
  if (!lists || formulas.empty()) return;
  constexpr size_t group = 8192;
  // A block of more formulas than the layout cache holds would only look
  // for boxes it cannot have kept.
  const Cache cache = formulas.size() > MathLayoutCache::limit ? Cache::skip : Cache::look;
  lists->number(formulas[std::min(group, formulas.size()) - 1].first);
  for (size_t from = 0; from < formulas.size(); from += group) {
    if (stop && stop()) return;
    const size_t to = std::min(formulas.size(), from + group);
    const auto next = formulas.subspan(to, std::min(group, formulas.size() - to));
    measureGroup(formulas.subspan(from, to - from), cache, [&] {
      if (!next.empty()) lists->number(next.back().first);
    });
  }
}

// Each formula not yet measured is set once, by a worker in fonts of its
// own, from parses taken for the whole group at once.
void PageMath::measureGroup(std::span<const std::pair<uint32_t, double>> formulas, Cache cache,
                            const std::function<void()> &alongside) const {
  struct Job {
    Extents::Row *row;
    size_t formula;
  };
  std::vector<Job> jobs;
  for (size_t i = 0; i < formulas.size(); ++i) {
    const std::optional<uint32_t> number = lists->number(formulas[i].first);
    if (!number) continue;
    Extents::Row *row = extents_->row(*number, mathSize(formulas[i].second, scale));
    if (row->state.load(std::memory_order_acquire) < measured) jobs.push_back({row, i});
  }
  // One job per row: a formula met again in the group is set once.
  std::stable_sort(jobs.begin(), jobs.end(), [](const Job &a, const Job &b) { return a.row < b.row; });
  jobs.erase(std::unique(jobs.begin(), jobs.end(), [](const Job &a, const Job &b) { return a.row == b.row; }),
             jobs.end());
  std::vector<uint32_t> nodes;
  for (const Job &job : jobs) nodes.push_back(formulas[job.formula].first);
  const std::vector<DocumentMath::Parsed> parses = lists->find(nodes);
  constexpr size_t share = 16;
  const size_t workers = std::min({Extents::Table::workerCount, dispatch::workerCount() + 1, (jobs.size() + share - 1) / share});
  std::atomic<size_t> taken = 0;
  dispatch::concurrentPerform(workers + 1, [&](size_t k) {
    if (k == workers) return alongside();
    for (size_t at; (at = taken.fetch_add(share)) < jobs.size();)
      for (size_t i = at; i < std::min(jobs.size(), at + share); ++i) {
        const auto [node, textSize] = formulas[jobs[i].formula];
        std::optional<MathBox> box;
        if (const MathList *list = parses[i].list.get()) {
          const double size = mathSize(textSize, scale);
          Extents::Table *table = extents_->table(size);
          box = typeset(*list, size, table ? table->fontFor(k) : nullptr, cache);
        }
        extents_->store(*jobs[i].row, withTags(std::move(box), textSize));
      }
  });
}

}  // namespace lumard
