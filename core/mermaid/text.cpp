#include "mermaid/text.h"

#include <algorithm>
#include <vector>

#include "md/entities.h"

namespace lumard::mermaid::text {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlnum(char c) { return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

void appendUtf8(uint32_t cp, std::pmr::string &out) {
  if (cp < 0x80) {
    out.push_back(char(cp));
  } else if (cp < 0x800) {
    out.push_back(char(0xC0 | (cp >> 6)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(char(0xE0 | (cp >> 12)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (cp >> 18)));
    out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  }
}

// A reference at the `#` at `i`: the bytes consumed (0 when none) after
// writing its replacement, if any. The `;` is looked for at most 33 bytes
// ahead, so a long text of `#` stays linear.
size_t reference(std::string_view in, size_t i, std::pmr::string &out) {
  size_t limit = std::min(in.size(), i + 34);
  size_t semi = i + 1;
  while (semi < limit && in[semi] != ';') ++semi;
  if (semi >= limit) return 0;
  std::string_view name = in.substr(i + 1, semi - i - 1);
  if (name.empty() || name.size() > 32) return 0;
  bool decimal = true;
  bool alnum = true;
  for (char c : name) {
    decimal = decimal && isDigit(c);
    alnum = alnum && isAlnum(c);
  }
  if (decimal) {
    uint32_t cp = 0;
    for (char c : name) cp = std::min<uint32_t>(cp * 10 + uint32_t(c - '0'), 2097152);
    if (cp <= 2097151) {
      // Control codes other than tab and line feed (a NUL from `#0;`) would
      // reach the label as glyphs no font has.
      if (cp < 0x20 && cp != '\t' && cp != '\n') cp = 0xFFFD;
      if (cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF)) appendUtf8(cp, out);
      return semi + 1 - i;
    }
  }
  if (!alnum) return 0;
  ptrdiff_t index = md::findNamedReference(name);
  if (index < 0) return 0;
  appendUtf8(md::kNamedReferences[index].first, out);
  return semi + 1 - i;
}

// A `<br>` tag at the `<` at `i` (any run of spaces and `/` before `>`):
// its length, or 0.
size_t lineBreak(std::string_view in, size_t i) {
  if (i + 2 >= in.size()) return 0;
  if ((in[i + 1] | 0x20) != 'b' || (in[i + 2] | 0x20) != 'r') return 0;
  size_t j = i + 3;
  while (j < in.size() && (in[j] == ' ' || in[j] == '/')) ++j;
  if (j < in.size() && in[j] == '>') return j + 1 - i;
  return 0;
}

// An HTML reference at the `&` at `i`: the bytes consumed (0 when none)
// after writing its replacement.
size_t htmlReference(std::string_view in, size_t i, std::pmr::string &out) {
  const auto match = md::matchReference(reinterpret_cast<const uint8_t *>(in.data()), in.size(), i);
  if (!match) return 0;
  for (uint32_t cp : {match->first, match->second}) {
    if (!cp) continue;
    // As for `#…;`: a control code would reach the label as a missing glyph.
    if (cp < 0x20 && cp != '\t' && cp != '\n') cp = 0xFFFD;
    appendUtf8(cp, out);
  }
  return match->end - i;
}

// `labels`: `#…;` references and `<br>` tags; `html`: `&…;` references.
void decode(std::string_view in, std::pmr::string &out, bool labels, bool html) {
  size_t i = 0;
  while (i < in.size()) {
    char c = in[i];
    size_t used = 0;
    if (c == '&' && html) {
      used = htmlReference(in, i, out);
    } else if (c == '#' && labels) {
      used = reference(in, i, out);
    } else if (c == '<' && labels) {
      used = lineBreak(in, i);
      if (used) out.push_back('\n');
    }
    if (used) {
      i += used;
      continue;
    }
    // Copy the plain run up to the next byte that may start something.
    size_t j = i + 1;
    while (j < in.size() && !(labels && (in[j] == '#' || in[j] == '<')) && !(html && in[j] == '&')) ++j;
    out.append(in.data() + i, j - i);
    i = j;
  }
}

}  // namespace

void decodeAppend(std::string_view in, std::pmr::string &out) { decode(in, out, true, false); }

LumardStr decodeHtmlInto(Builder &builder, std::string_view in, bool labels) {
  // A reference may stand for two code points longer than itself, so the
  // text is decoded aside first.
  std::pmr::string out;
  out.reserve(in.size());
  decode(in, out, labels, true);
  return builder.string(out);
}

std::pmr::string decode(std::string_view in, std::pmr::memory_resource *arena) {
  std::pmr::string out(arena);
  out.reserve(in.size());
  decodeAppend(in, out);
  return out;
}

LumardStr decodeInto(Builder &builder, std::string_view in) {
  // Decoding never lengthens a text, so the reservation bounds it.
  LumardStr s = builder.reserve(in.size());
  decodeAppend(in, builder.pool);
  return builder.since(s.off);
}

std::string_view trim(std::string_view in) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!in.empty() && blank(in.front())) in.remove_prefix(1);
  while (!in.empty() && blank(in.back())) in.remove_suffix(1);
  return in;
}

std::pmr::string plain(std::string_view in, std::pmr::memory_resource *arena) { return decode(trim(in), arena); }

Unquoted unquote(std::string_view in) {
  Unquoted out{trim(in), false};
  std::string_view &t = out.text;
  if (t.size() >= 2 && t.front() == '"' && t.back() == '"') {
    t = t.substr(1, t.size() - 2);
    if (t.size() >= 2 && t.front() == '`' && t.back() == '`') {
      t = t.substr(1, t.size() - 2);
      out.markdown = true;
    }
  }
  return out;
}

Label label(std::string_view in, std::pmr::memory_resource *arena) {
  Unquoted u = unquote(in);
  return {decode(u.text, arena), u.markdown};
}

}  // namespace lumard::mermaid::text
