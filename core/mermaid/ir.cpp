#include "mermaid/ir.h"

#include <algorithm>
#include <new>

#include "mermaid/statement.h"

namespace lumard::mermaid {

Source::Source(std::string_view text, std::pmr::memory_resource *arena) : text(text), starts_(arena) {
  // Counted first so the table is allocated once.
  size_t lines = 1 + size_t(std::count(text.begin(), text.end(), '\n'));
  starts_.reserve(lines);
  starts_.push_back(0);
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') starts_.push_back(uint32_t(i + 1));
}

uint32_t Source::line(size_t at) const {
  if (at > text.size()) at = text.size();
  // The last start at or before `at`; a start equal to at+1 follows a line
  // feed at `at`, which still belongs to the earlier line.
  auto it = std::upper_bound(starts_.begin(), starts_.end(), uint32_t(at));
  return uint32_t(it - starts_.begin());
}

uint32_t Source::column(size_t at) const {
  if (at > text.size()) at = text.size();
  return uint32_t(at - starts_[line(at) - 1] + 1);
}

std::string_view message(std::pmr::memory_resource *arena, std::string_view before, std::string_view piece,
                         std::string_view after) {
  // A quote stays short whatever the source: a megabyte word would make a
  // megabyte message. Callers that quote one line cut it there themselves.
  piece = leadingBytes(piece);
  size_t n = before.size() + piece.size() + after.size();
  try {
    char *out = static_cast<char *>(arena->allocate(n, 1));
    std::copy(before.begin(), before.end(), out);
    std::copy(piece.begin(), piece.end(), out + before.size());
    std::copy(after.begin(), after.end(), out + before.size() + piece.size());
    return {out, n};
  } catch (const std::bad_alloc &) {
    return "syntax error";
  }
}

}  // namespace lumard::mermaid
