#include "md/definitions.h"

#include <algorithm>

namespace lumard::md {
namespace {

bool isSpaceTab(uint8_t c) { return c == ' ' || c == '\t'; }

size_t skipSpaceTab(const uint8_t *b, size_t n, size_t p) {
  while (p < n && isSpaceTab(b[p])) ++p;
  return p;
}

// Spaces and tabs, at most one line feed, then spaces and tabs again (lines
// in the buffer carry no leading white space, but stay safe).
size_t skipToNextToken(const uint8_t *b, size_t n, size_t p) {
  p = skipSpaceTab(b, n, p);
  if (p < n && b[p] == '\n') p = skipSpaceTab(b, n, p + 1);
  return p;
}

// Maps offsets of the joined buffer back to the source.
class LineMap {
 public:
  LineMap(const Segment *lines, uint32_t count, std::vector<uint32_t> &offsets)
      : lines_(lines), offsets_(offsets) {
    offsets_.resize(count);
    uint32_t off = 0;
    for (uint32_t i = 0; i < count; ++i) {
      offsets_[i] = off;
      off += lines[i].len + 1;
    }
  }
  // Source position of buffer offset `off`.
  uint32_t at(size_t off) const {
    size_t i = lineOf(off);
    return lines_[i].start + uint32_t(off - offsets_[i]);
  }
  // Source position just past the range ending at buffer offset `end` > 0.
  uint32_t endAt(size_t end) const { return at(end - 1) + 1; }

 private:
  size_t lineOf(size_t off) const {
    auto it = std::upper_bound(offsets_.begin(), offsets_.end(), uint32_t(off));
    return size_t(it - offsets_.begin()) - 1;
  }
  const Segment *lines_;
  std::vector<uint32_t> &offsets_;
};

// The label from the `[` at u: returns the position of its `]`, or 0 when
// there is no acceptable label.
size_t scanLabel(const uint8_t *b, size_t n, size_t u) {
  size_t p = u + 1;
  while (p < n) {
    uint8_t c = b[p];
    if (c == '\\') {
      p += 2;
      continue;
    }
    if (c == '[') return 0;
    if (c == ']') break;
    if (p - u > kMaxLabel) return 0;  // too long already: stop scanning
    ++p;
  }
  if (p >= n || b[p] != ']') return 0;
  size_t len = p - (u + 1);
  if (len == 0 || len > kMaxLabel) return 0;
  bool blank = std::all_of(b + u + 1, b + p, [](uint8_t c) { return c == ' ' || c == '\t' || c == '\n'; });
  return blank ? 0 : p;
}

struct Range {
  size_t start = 0, end = 0;
};

// Destination at p; returns false when there is none. `next` is the
// position after it.
bool scanDestination(const uint8_t *b, size_t n, size_t p, Range &dest, size_t &next) {
  if (b[p] == '<') {
    size_t q = p + 1;
    while (q < n) {
      uint8_t c = b[q];
      if (c == '\\') {
        q += 2;
        continue;
      }
      if (c == '\n' || c == '<') return false;
      if (c == '>') break;
      ++q;
    }
    if (q >= n) return false;
    dest = {p + 1, q};
    next = q + 1;
    return dest.end > dest.start;
  }
  size_t q = p;
  int depth = 0;
  while (q < n && b[q] > 0x20) {
    uint8_t c = b[q];
    if (c == '\\' && q + 1 < n && b[q + 1] > 0x20) {
      q += 2;
      continue;
    }
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (depth == 0) break;
      --depth;
    }
    ++q;
  }
  if (q == p || depth != 0) return false;
  dest = {p, q};
  next = q;
  return true;
}

// A title starting at t; returns the end of the definition (after its line
// feed, or n) or 0 when the title does not stand.
size_t scanTitle(const uint8_t *b, size_t n, size_t t) {
  uint8_t open = b[t];
  if (open != '"' && open != '\'' && open != '(') return 0;
  uint8_t close = open == '(' ? ')' : open;
  size_t r = t + 1;
  while (r < n) {
    uint8_t c = b[r];
    if (c == '\\') {
      r += 2;
      continue;
    }
    if (c == '\n' && r + 1 < n && b[r + 1] == '\n') return 0;
    if (c == close) break;
    ++r;
  }
  if (r >= n) return 0;
  r = skipSpaceTab(b, n, r + 1);
  if (r < n && b[r] != '\n') return 0;
  return r < n ? r + 1 : n;
}

}  // namespace

bool normalizeLabel(const uint8_t *label, size_t len, std::string &out) {
  out.clear();
  if (len > kMaxLabel) return false;
  bool pendingSpace = false;
  for (size_t i = 0; i < len; ++i) {
    uint8_t c = label[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      pendingSpace = !out.empty();
      continue;
    }
    if (pendingSpace) out.push_back(' ');
    pendingSpace = false;
    if (c >= 'A' && c <= 'Z') c = uint8_t(c + 32);
    out.push_back(char(c));
  }
  return true;
}

uint32_t extractDefinitions(const uint8_t *src, const Segment *lines, uint32_t count,
                            uint32_t parent, DefinitionSink sink) {
  if (count == 0 || lines[0].len == 0 || src[lines[0].start] != '[') return 0;

  std::string &buf = sink.scratch;
  buf.clear();
  for (uint32_t i = 0; i < count; ++i) {
    if (i) buf.push_back('\n');
    buf.append(reinterpret_cast<const char *>(src + lines[i].start), lines[i].len);
  }
  std::vector<uint32_t> offsets;
  LineMap map(lines, count, offsets);
  const uint8_t *b = reinterpret_cast<const uint8_t *>(buf.data());
  const size_t n = buf.size();

  std::string key;
  size_t u = 0, consumed = 0;
  while (u < n && b[u] == '[') {
    size_t close = scanLabel(b, n, u);
    if (close == 0 || close + 1 >= n || b[close + 1] != ':') break;
    size_t p = skipToNextToken(b, n, close + 2);
    if (p >= n) break;
    Range dest;
    size_t afterDest;
    if (!scanDestination(b, n, p, dest, afterDest)) break;

    size_t t = skipToNextToken(b, n, afterDest);
    size_t end = t > afterDest && t < n ? scanTitle(b, n, t) : 0;
    if (end == 0) {  // no title that stands: the destination must end its line
      size_t r = skipSpaceTab(b, n, afterDest);
      if (r < n && b[r] != '\n') break;
      end = r < n ? r + 1 : n;
    }

    size_t last = end;
    while (last > u && (b[last - 1] == ' ' || b[last - 1] == '\t' || b[last - 1] == '\n')) --last;
    uint32_t start = map.at(u);
    sink.definitions.push_back({start, map.endAt(last) - start, parent});

    normalizeLabel(b + u + 1, close - u - 1, key);
    if (!key.empty() && sink.map.find(std::string_view(key)) == sink.map.end()) {
      uint32_t ds = map.at(dest.start);
      sink.map.emplace(key, Reference{ds, map.endAt(dest.end) - ds});
    }
    consumed = end;
    u = end;
  }
  if (consumed == 0) return 0;
  uint32_t used = uint32_t(std::count(b, b + consumed, uint8_t('\n')));
  if (consumed == n) ++used;
  return used;
}

}  // namespace lumard::md
