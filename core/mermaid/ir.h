// What every diagram parser writes through: the element builder with its
// per-parse budget, the prepared source with its line-start table, and the
// outcome a parser hands back to the front end.
#pragma once

#include <lumard/diagram.h>

#include <cstdint>
#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

namespace lumard::mermaid {

constexpr uint32_t kNone = 0xFFFFFFFFu;

// A parse stops with "the diagram is too large" past either limit: a
// megabyte of text can otherwise ask for gigabytes of elements (cross
// products of node groups, key paths copied into every child key), and
// pool offsets are 32-bit.
constexpr size_t kMaxElements = 1048576;
constexpr size_t kMaxPoolBytes = 64u << 20;

inline constexpr std::string_view kTooLarge = "the diagram is too large";

// Thrown by the builder past its budget; the statement or line being read
// reports it as a diagram error.
struct TooLarge {};

inline LumardDiagramElement element(uint8_t kind, uint32_t line) {
  LumardDiagramElement e{};
  e.kind = kind;
  e.parent = kNone;
  e.a = kNone;
  e.b = kNone;
  e.line = line;
  return e;
}

class Builder {
 public:
  explicit Builder(std::pmr::memory_resource *arena) : elements(arena), pool(arena) {}

  // Appends a copy of e; its index is the old count.
  uint32_t add(const LumardDiagramElement &e) {
    if (elements.size() >= kMaxElements) throw TooLarge{};
    grow(elements, 1);
    elements.push_back(e);
    return uint32_t(elements.size() - 1);
  }

  // Appends a copy of the bytes to the pool.
  LumardStr string(std::string_view bytes) {
    LumardStr s = reserve(bytes.size());
    pool.append(bytes);
    return s;
  }

  // Room for n more pool bytes; the returned slice starts at the current end
  // and is n long once the caller has appended them.
  LumardStr reserve(size_t n) {
    if (n > kMaxPoolBytes - pool.size()) throw TooLarge{};
    grow(pool, n);
    return {uint32_t(pool.size()), uint32_t(n)};
  }

  // The slice from `start` to the pool's current end.
  LumardStr since(uint32_t start) const { return {start, uint32_t(pool.size() - start)}; }
  // Throws past the budget once an append of unknown size is done.
  void checkPool() const {
    if (pool.size() > kMaxPoolBytes) throw TooLarge{};
  }

  LumardDiagramElement &operator[](uint32_t i) { return elements[i]; }
  std::pmr::memory_resource *arena() const { return elements.get_allocator().resource(); }
  uint32_t count() const { return uint32_t(elements.size()); }

  std::pmr::vector<LumardDiagramElement> elements;
  std::pmr::string pool;  // a string: its growth copies with memcpy

 private:
  // Capacity grows by half plus 2, so growth stays linear overall.
  template <class V>
  static void grow(V &v, size_t n) {
    if (v.size() + n <= v.capacity()) return;
    size_t want = v.capacity() + v.capacity() / 2 + 2;
    if (want < v.size() + n) want = v.size() + n;
    v.reserve(want);
  }
};

// The prepared text of one diagram (comments, directives and front matter
// blanked, line feeds kept) and the offsets where its lines start, made once
// per parse so positions become lines and columns without rescanning.
class Source {
 public:
  Source(std::string_view text, std::pmr::memory_resource *arena);

  std::string_view text;
  const char *data() const { return text.data(); }
  size_t size() const { return text.size(); }

  // 1 plus the line feeds before `at` (clamped to the text).
  uint32_t line(size_t at) const;
  // 1-based byte column of `at` on its line.
  uint32_t column(size_t at) const;

 private:
  std::pmr::vector<uint32_t> starts_;
};

// What a parser hands back: the first failure, if any.
struct Outcome {
  std::string_view message;  // static text or arena bytes
  uint32_t line = 0;
  uint32_t column = 0;
  bool failed = false;

  // Records a failure at `at` unless one is already recorded.
  void fail(const Source &src, size_t at, std::string_view text) {
    if (failed) return;
    message = text;
    line = src.line(at);
    column = src.column(at);
    failed = true;
  }
};

// Builds a message of fixed text around a quoted piece of source in the
// arena, the piece cut to at most 40 bytes (never inside a character);
// "syntax error" when that allocation fails.
std::string_view message(std::pmr::memory_resource *arena, std::string_view before, std::string_view piece,
                         std::string_view after);

}  // namespace lumard::mermaid
