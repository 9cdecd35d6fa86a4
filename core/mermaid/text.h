// Label text shared by every diagram parser: character references written
// with `#` and `;`, `<br>` line breaks, trimming, quotes and Markdown strings.
#pragma once

#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

#include "mermaid/ir.h"

namespace lumard::mermaid::text {

// Appends `in` to `out` with `#name;` / `#123;` references and `<br>` tags
// replaced.
void decodeAppend(std::string_view in, std::pmr::string &out);
std::pmr::string decode(std::string_view in, std::pmr::memory_resource *arena);

// Decodes `in` straight into the builder's pool.
LumardStr decodeInto(Builder &builder, std::string_view in);

// HTML character references (`&nbsp;`, `&#160;`, `&#xA0;`) decoded too,
// for labels that are HTML where they come from; with `labels` false only
// those (a text otherwise kept as written).
LumardStr decodeHtmlInto(Builder &builder, std::string_view in, bool labels = true);

// Spaces, tabs, line feeds and carriage returns removed from both ends.
std::string_view trim(std::string_view in);

// Trimmed, then decoded.
std::pmr::string plain(std::string_view in, std::pmr::memory_resource *arena);

// The raw text a label stands for (trimmed; one pair of outer double quotes
// dropped; inside them, one pair of backquotes marks a Markdown string).
struct Unquoted {
  std::string_view text;
  bool markdown = false;
};
Unquoted unquote(std::string_view in);

struct Label {
  std::pmr::string text;
  bool markdown = false;
};
Label label(std::string_view in, std::pmr::memory_resource *arena);

}  // namespace lumard::mermaid::text
