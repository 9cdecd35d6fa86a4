// TEMPORARY stand-ins until the block pass lands (tree builder, segments,
// reference map, HTML matchers). Replaced by the real headers on rebase.
#pragma once

#include <lumard/lumard.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lumard::md {

// Folds link labels into map keys, grows a tree of nodes held in one vector and linked by index,
// and recognizes raw HTML constructs in a byte buffer. The tag matchers take the buffer, its
// length and the offset of a '<', and give the offset just past the construct or kNoMatch. They
// are built on tagName and attribute, which report failure as SIZE_MAX, the same value as
// kNoMatch.
struct Segment {
  uint32_t start;
  uint32_t len;
};

inline constexpr size_t kMaxLabel = 999;
inline constexpr size_t kNoMatch = size_t(-1);

struct Reference {
  uint32_t start;
  uint32_t len;
};

// Being transparent, together with std::equal_to<>, it lets the map be searched by string_view
// without building a std::string key.
struct LabelHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using ReferenceMap = std::unordered_map<std::string, Reference, LabelHash, std::equal_to<>>;

// Whitespace only marks a pending space, written before the next other byte, so blanks at both
// ends vanish and inner runs shrink to one: "  Foo   BAR " gives "foo bar". Only ASCII letters are
// folded. A label of nothing but blanks succeeds with an empty out.
inline bool normalizeLabel(const uint8_t *p, size_t n, std::string &out) {
  out.clear();
  if (n > kMaxLabel) return false;
  bool space = false;
  for (size_t i = 0; i < n; ++i) {
    uint8_t c = p[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      space = !out.empty();
      continue;
    }
    if (space) out.push_back(' ');
    space = false;
    out.push_back(char(c >= 'A' && c <= 'Z' ? c + 32 : c));
  }
  return true;
}

struct NodeTemplate {
  uint8_t kind = 0;
  uint8_t flags = 0;
  uint8_t level = 0;
  uint8_t depth = 0;
  uint32_t start = 0;
  uint32_t len = 0;
  uint32_t aux = 0;
  uint32_t auxLen = 0;
};

class Builder {
 public:
  // lastChild_ runs parallel to nodes_, so a child is linked without walking its siblings. The
  // parent must already exist; LUMARD_NONE makes a root that keeps the template's depth. The
  // push_back may move the nodes, so a reference from operator[] must not be held across an add.
  uint32_t add(uint32_t parent, const NodeTemplate &t) {
    LumardNode n{t.kind, t.flags, t.level, t.depth, parent, LUMARD_NONE, LUMARD_NONE, t.start, t.len, t.aux, t.auxLen};
    // Kinds below 32 sit one level deeper than their parent; the others share its depth.
    if (parent != LUMARD_NONE) n.depth = uint8_t(nodes_[parent].depth + (t.kind < 32 ? 1 : 0));
    uint32_t index = uint32_t(nodes_.size());
    nodes_.push_back(n);
    lastChild_.push_back(LUMARD_NONE);
    if (parent != LUMARD_NONE) {
      if (lastChild_[parent] == LUMARD_NONE)
        nodes_[parent].first_child = index;
      else
        nodes_[lastChild_[parent]].next_sibling = index;
      lastChild_[parent] = index;
    }
    return index;
  }
  LumardNode &operator[](uint32_t i) { return nodes_[i]; }
  const LumardNode &operator[](uint32_t i) const { return nodes_[i]; }
  std::vector<LumardNode> &nodes() { return nodes_; }
  const std::vector<LumardNode> &nodes() const { return nodes_; }

 private:
  std::vector<LumardNode> nodes_;
  std::vector<uint32_t> lastChild_;
};


inline bool htmlWs(uint8_t c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }
inline bool hAlpha(uint8_t c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
inline bool hDigit(uint8_t c) { return c >= '0' && c <= '9'; }

inline size_t tagName(const uint8_t *b, size_t n, size_t i) {
  if (i >= n || !hAlpha(b[i])) return SIZE_MAX;
  ++i;
  while (i < n && (hAlpha(b[i]) || hDigit(b[i]) || b[i] == '-')) ++i;
  return i;
}

inline size_t attribute(const uint8_t *b, size_t n, size_t i) {
  if (i >= n || !(hAlpha(b[i]) || b[i] == '_' || b[i] == ':')) return SIZE_MAX;
  ++i;
  while (i < n && (hAlpha(b[i]) || hDigit(b[i]) || b[i] == '_' || b[i] == '.' || b[i] == ':' || b[i] == '-')) ++i;
  size_t j = i;
  while (j < n && htmlWs(b[j])) ++j;
  // Without a '=' the result is the end of the name, not of the blanks after it, because
  // matchOpenTag needs to see those blanks before the next attribute.
  if (j >= n || b[j] != '=') return i;
  ++j;
  while (j < n && htmlWs(b[j])) ++j;
  if (j >= n) return SIZE_MAX;
  if (b[j] == '"' || b[j] == '\'') {
    uint8_t q = b[j];
    ++j;
    while (j < n && b[j] != q) ++j;
    return j < n ? j + 1 : SIZE_MAX;
  }
  size_t s = j;
  while (j < n && !htmlWs(b[j]) && b[j] != '"' && b[j] != '\'' && b[j] != '=' && b[j] != '<' && b[j] != '>' && b[j] != '`') ++j;
  return j > s ? j : SIZE_MAX;
}

inline size_t matchOpenTag(const uint8_t *b, size_t n, size_t p) {
  size_t i = tagName(b, n, p + 1);
  if (i == SIZE_MAX) return kNoMatch;
  for (;;) {
    size_t j = i;
    while (j < n && htmlWs(b[j])) ++j;
    // An attribute must be preceded by whitespace, so a name directly after a closing quote ends
    // the loop and the tag fails below.
    if (j == i) break;
    size_t a = attribute(b, n, j);
    if (a == SIZE_MAX) {
      // In "<br />" the name ends at 3, no attribute starts at 4, and the slash and '>' there give
      // 6.
      i = j;
      break;
    }
    i = a;
  }
  while (i < n && htmlWs(b[i])) ++i;
  if (i < n && b[i] == '/') ++i;
  if (i < n && b[i] == '>') return i + 1;
  return kNoMatch;
}

inline size_t matchClosingTag(const uint8_t *b, size_t n, size_t p) {
  if (p + 1 >= n || b[p + 1] != '/') return kNoMatch;
  size_t i = tagName(b, n, p + 2);
  if (i == SIZE_MAX) return kNoMatch;
  while (i < n && htmlWs(b[i])) ++i;
  if (i < n && b[i] == '>') return i + 1;
  return kNoMatch;
}

inline size_t findSeq(const uint8_t *b, size_t n, size_t from, const char *s) {
  std::string_view hay(reinterpret_cast<const char *>(b), n);
  size_t at = hay.find(s, from);
  return at == std::string_view::npos ? SIZE_MAX : at + std::strlen(s);
}

inline size_t matchSpecial(const uint8_t *b, size_t n, size_t p) {
  std::string_view s(reinterpret_cast<const char *>(b) + p, n - p);
  size_t e = SIZE_MAX;
  if (s.substr(0, 4) == "<!--") {
    // "<!-->" and "<!--->" are complete comments; the search from p + 4 would miss their end.
    if (s.substr(4, 1) == ">") return p + 5;
    if (s.substr(4, 2) == "->") return p + 6;
    e = findSeq(b, n, p + 4, "-->");
  } else if (s.substr(0, 2) == "<?") {
    e = findSeq(b, n, p + 2, "?>");
  } else if (s.size() > 2 && s[1] == '!' && hAlpha(uint8_t(s[2]))) {
    e = findSeq(b, n, p + 2, ">");
  } else if (s.substr(0, 9) == "<![CDATA[") {
    e = findSeq(b, n, p + 9, "]]>");
  }
  if (e == SIZE_MAX) return kNoMatch;
  return e;
}

}  // namespace lumard::md
