/*
 * Runs a formula through the TeX parser and keeps the outcome in memory of its own. The parser
 * hands its result to a callback, which copies the arrays, error, root and display flag; parse
 * then adds the source and the hash. A failed parse call or a failed copy gives an unparsed list
 * instead. The child walks follow first_child and next_sibling links and stay in bounds even when
 * a link is bad.
 */
#include "engine/math/MathList.h"

#include <cstring>
#include <new>

#include "platform/unicode/Utf.h"

namespace lumard {
namespace {

// Four independent lanes of eight bytes each (one node is 32 bytes), so a
// block's multiplies overlap; each word is mixed in with a multiply and a
// rotation, and the lanes are spread into one value at the end. The tail
// is padded with zeros, and the caller mixes in the lengths.
class Hasher {
 public:
  // Each call starts at lane a again, on top of what earlier calls left. 45 bytes are one block of
  // 32, one whole word into lane a, and 5 last bytes padded into lane b. Length 0 reads nothing,
  // so data may be null, as for an empty vector.
  void add(const void *data, size_t length) {
    const auto *bytes = static_cast<const uint8_t *>(data);
    uint64_t a = lanes_[0], b = lanes_[1], c = lanes_[2], d = lanes_[3];
    size_t i = 0;
    for (; i + 32 <= length; i += 32) {
      a = round(a, word(bytes + i));
      b = round(b, word(bytes + i + 8));
      c = round(c, word(bytes + i + 16));
      d = round(d, word(bytes + i + 24));
    }
    for (; i + 8 <= length; i += 8) a = round(a, word(bytes + i));
    if (i < length) {
      uint64_t w = 0;
      std::memcpy(&w, bytes + i, length - i);
      b = round(b, w);
    }
    lanes_[0] = a, lanes_[1] = b, lanes_[2] = c, lanes_[3] = d;
  }
  uint64_t value() const {
    uint64_t h = 0;
    for (uint64_t lane : lanes_) {
      h = (h ^ round(0, lane)) * kPrime1;
      h ^= h >> 29;
    }
    h *= kPrime2;
    return h ^ (h >> 32);
  }

 private:
  static constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ull, kPrime2 = 0xC2B2AE3D27D4EB4Full;
  static uint64_t word(const uint8_t *bytes) {
    uint64_t w;
    std::memcpy(&w, bytes, 8);
    return w;
  }
  static uint64_t round(uint64_t lane, uint64_t w) {
    // A multiply carries differences only towards the high bits; the rotation by 31 brings them
    // down again so that the second multiply can spread them.
    lane += w * kPrime2;
    return ((lane << 31) | (lane >> 33)) * kPrime1;
  }

  uint64_t lanes_[4] = {0xcbf29ce484222325ull, 0x84222325cbf29ce4ull, 0x9ce484222325cbf2ull, 0x2325cbf29ce48422ull};
};

}  // namespace

// Root, display, error and source are left out, so lists that differ in these alone get the same
// form.
uint64_t MathList::formOf(const std::vector<LumardTexNode> &nodes, const std::vector<uint8_t> &strings) {
  Hasher hasher;
  const uint64_t count = nodes.size();
  hasher.add(&count, sizeof count);
  hasher.add(nodes.data(), nodes.size() * sizeof(LumardTexNode));
  const uint64_t length = strings.size();
  hasher.add(&length, sizeof length);
  hasher.add(strings.data(), strings.size());
  return hasher.value();
}

// With no nodes and root still 0, holds(root) is false, and layout has only the source to show.
// The form is that of an empty parse, the same for every list made here.
MathList MathList::unparsed(std::string source, bool display, std::string message) {
  MathList list;
  list.display = display;
  list.error = Error{std::move(message), 0};
  list.source = std::move(source);
  list.form = formOf(list.nodes, list.strings);
  return list;
}

namespace {

// Copies a parse straight out of the parser's memory, each array in one
// exactly sized allocation.
struct Receiver {
  MathList &list;
  bool outOfMemory = false;

  static void receive(void *user, const LumardTexResult *result) {
    auto &self = *static_cast<Receiver *>(user);
    // The caller here is the parser, so bad_alloc is stopped and flagged instead of unwinding
    // through it. parse reads the flag after the call and drops the partly filled list.
    try {
      self.fill(*result);
    } catch (const std::bad_alloc &) {
      self.outOfMemory = true;
    }
  }
  void fill(const LumardTexResult &result) {
    size_t count = 0;
    const LumardTexNode *nodes = lumard_tex_nodes(&result, &count);
    if (nodes) list.nodes.assign(nodes, nodes + count);
    size_t poolLength = 0;
    const uint8_t *pool = lumard_tex_strings(&result, &poolLength);
    if (pool) list.strings.assign(pool, pool + poolLength);
    size_t errorLength = 0;
    uint32_t errorOffset = 0;
    if (const uint8_t *message = lumard_tex_error(&result, &errorLength, &errorOffset))
      list.error = MathList::Error{
          unicode::encodeUtf8(unicode::decodeUtf8({reinterpret_cast<const char *>(message), errorLength})),
          errorOffset};
    list.root = lumard_tex_root(&result);
    list.display = lumard_tex_display(&result);
  }
};

}  // namespace

MathList MathList::parse(std::string_view source, bool display, LumardTexContext *context) {
  MathList list;
  Receiver receiver{list};
  if (!lumard_tex_parse_to(context, reinterpret_cast<const uint8_t *>(source.data()), source.size(), display,
                           &Receiver::receive, &receiver) ||
      receiver.outOfMemory)
    return unparsed(std::string(source), display, "Not enough memory to set this formula");
  list.source = std::string(source);
  list.form = formOf(list.nodes, list.strings);
  return list;
}

std::vector<uint32_t> MathList::children(uint32_t node) const {
  std::vector<uint32_t> out;
  if (!holds(node)) return out;
  // With 3 nodes, a loop in the links ends at 4 entries.
  for (uint32_t child = nodes[node].first_child; child != none && holds(child); child = nodes[child].next_sibling) {
    out.push_back(child);
    if (out.size() > nodes.size()) break;  // a cycle; checked lists have none
  }
  return out;
}

size_t MathList::childCount(uint32_t node) const {
  if (!holds(node)) return 0;
  size_t count = 0;
  for (uint32_t child = nodes[node].first_child; child != none && holds(child); child = nodes[child].next_sibling)
    if (++count > nodes.size()) break;  // a cycle, as in children()
  return count;
}

std::string_view MathList::text(uint32_t offset, uint32_t length) const {
  // The offset is tested first, so the subtraction cannot wrap. In a pool of 10 bytes, offset 8
  // with length 3 fails since 3 > 2, while offset 10 with length 0 passes. The view borrows the
  // pool and is valid only while strings is unchanged.
  if (size_t(offset) > strings.size() || size_t(length) > strings.size() - offset) return {};
  return {reinterpret_cast<const char *>(strings.data()) + offset, length};
}

}  // namespace lumard
