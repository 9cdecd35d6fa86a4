// Column specifications of LaTeX tables, and the limits that keep a
// specification or a merged cell from asking for millions of columns.
#pragma once

#include <cstddef>
#include <memory_resource>
#include <string_view>
#include <vector>

namespace lumard::latex {

// More columns than anyone lays out; repeats and \multicolumn stop here.
inline constexpr size_t kMaxTableColumns = 1000;
// Tables nested deeper than this are read as plain content.
inline constexpr uint32_t kMaxTableNesting = 8;
// Nested `*{n}{…}` repeats deeper than this add no columns.
inline constexpr size_t kMaxSpecNesting = 8;

// One of 'l', 'c', 'r' per column of the specification.
std::pmr::vector<char> columnAligns(std::pmr::memory_resource *arena, std::string_view spec);

}  // namespace lumard::latex
