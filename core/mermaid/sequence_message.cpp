// Sequence messages: the arrow search, the message reader and the wrap
// prefix notes share.
#include "mermaid/sequence.h"

#include <array>
#include <charconv>
#include <cmath>

#include "mermaid/parsers.h"
#include "mermaid/text.h"

namespace lumard::mermaid::sequence {

namespace {

// Takes a sequence message such as `A->>+B: hi` apart and adds it to the builder as one element.
// message() relies on findArrow() for the arrow's span, and findArrow() lets tryArrow() match
// dashes and heads at one position after another until a match succeeds. Whatever lies before that
// span is the sender; an optional `+` or `-`, the receiver and the text follow it. The arrow's
// flags, the activation mark, the numbering and the wrap prefix are gathered in one flags byte
// along the way.
struct Head {
  std::string_view written;
  uint8_t code;
};

constexpr Head kLeftHeads[] = {{"<<", 1}, {"/|", 4}, {"\\|", 5}, {"//", 6}, {"\\\\", 7}};
// The first match wins, so `>>` has to stand before `>`; the other way round, `->>` would end
// after its first `>` and leave the second to the receiver.
constexpr Head kRightHeads[] = {{">>", 1}, {">", 0}, {"x", 2}, {")", 3}, {"|\\", 4}, {"|/", 5}, {"\\\\", 6}, {"//", 7}};

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool startsCaseless(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (lower(text[i]) != lower(word[i])) return false;
  return true;
}

// The counter as shown: whole numbers digit for digit, others to 15
// significant digits (the element's float value would merge neighbours
// from 2^24 on). to_chars, never the locale's printf.
std::string_view counterText(double v, std::array<char, 32> &buffer) {
  char *const end = buffer.data() + buffer.size();
  // Below 2^53 the cast to long long is exact and in range. A counter that has summed to
  // 0.30000000000000004 takes the other branch and reads "0.3". The result points into `buffer`,
  // so the caller must keep that alive.
  const auto done = std::fabs(v) < 9007199254740992.0 && v == std::trunc(v)
                        ? std::to_chars(buffer.data(), end, static_cast<long long>(v))
                        : std::to_chars(buffer.data(), end, v, std::chars_format::general, 15);
  return {buffer.data(), size_t(done.ptr - buffer.data())};
}

// One bounded try at `i` of a region ending at `end`.
Arrow tryArrow(std::string_view s, size_t i, size_t end, size_t firstNamed) {
  Arrow a;
  size_t c = i;
  // Measured against `end`, not the statement's size, so no part of an arrow can reach past the
  // colon.
  auto remains = [&](std::string_view w) { return c + w.size() <= end && s.substr(c, w.size()) == w; };
  if (remains("()")) {
    a.flags |= 0x02;
    c += 2;
  }
  uint8_t left = 0;
  for (const Head &h : kLeftHeads) {
    if (remains(h.written)) {
      left = h.code;
      c += 2;
      break;
    }
  }
  if (c >= end || s[c] != '-') return {};
  ++c;
  if (c < end && s[c] == '-') {
    a.flags |= 0x01;
    ++c;
  }
  const Head *right = nullptr;
  for (const Head &h : kRightHeads) {
    if (remains(h.written)) {
      right = &h;
      break;
    }
  }
  uint8_t rightCode = 0;
  if (left == 1) {
    if (!right || right->code != 1) return {};
  }
  if (right) {
    rightCode = right->code;
    c += right->written.size();
  } else if (!(left >= 4 && left <= 7)) {
    return {};
  }
  if (remains("()")) {
    a.flags |= 0x04;
    c += 2;
  }
  if (firstNamed >= i) return {};  // nothing but blanks before the arrow
  a.start = i;
  a.end = c;
  // Left code in the high four bits, right code in the low four: `->>` gives 0x01, `<<->>` gives
  // 0x11. A missing right head and `>` both give 0, so `/|-` and `/|->` are both 0x40.
  a.heads = uint8_t(left << 4 | rightCode);
  a.found = true;
  return a;
}

}  // namespace

bool startsWithWord(std::string_view text, std::string_view word) {
  if (!startsCaseless(text, word)) return false;
  if (text.size() == word.size()) return true;
  const char c = text[word.size()];
  return !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_');
}

Arrow findArrow(std::string_view st) {
  const size_t colon = st.find(':');
  const size_t end = colon == std::string_view::npos ? st.size() : colon;
  // Where the sender's first byte lies, found once, so each try is a
  // bounded look at a few bytes and a long statement stays linear.
  size_t firstNamed = 0;
  while (firstNamed < st.size() && isBlank(st[firstNamed])) ++firstNamed;
  for (size_t i = 1; i < end; ++i) {
    Arrow a = tryArrow(st, i, end, firstNamed);
    if (a.found) return a;
  }
  return {};
}

std::string_view wrapPrefix(std::string_view text, uint8_t &flags) {
  std::string_view t = text;
  while (!t.empty() && isBlank(t.front())) t.remove_prefix(1);
  if (startsCaseless(t, "wrap:")) {
    flags |= 0x40;
    return t.substr(5);
  }
  if (startsCaseless(t, "nowrap:")) {
    flags |= 0x80;
    return t.substr(7);
  }
  return text;
}

// Needs a statement in which findArrow() succeeds: `found` is not checked here, and without an
// arrow the sender would be empty.
void Parser::message(std::string_view st, size_t offset, uint32_t line) {
  const Arrow arrow = findArrow(st);
  const std::string_view sender = trimBlanks(st.substr(0, arrow.start));
  // The arrow supplies the bits 0x01 to 0x04; the code below adds 0x08 or 0x10 for `+` or `-`,
  // 0x20 for numbering and 0x40 or 0x80 for the wrap prefix, which fills the byte.
  uint8_t flags = arrow.flags;
  size_t c = arrow.end;
  while (c < st.size() && isBlank(st[c])) ++c;
  if (c < st.size() && st[c] == '+') {
    flags |= 0x08;
    ++c;
  } else if (c < st.size() && st[c] == '-') {
    flags |= 0x10;
    ++c;
  }
  // This is the statement's first colon, as the arrow ends before it. Later colons stay in the
  // text: `A->>B: at 10:30` keeps "at 10:30" whole.
  const size_t colon = st.find(':', c);
  const size_t receiverEnd = colon == std::string_view::npos ? st.size() : colon;
  const std::string_view receiver = trimBlanks(st.substr(c, receiverEnd - c));
  if (receiver.empty()) fail(offset + c, "a message needs a receiver");
  std::string_view text = colon == std::string_view::npos ? std::string_view() : st.substr(colon + 1);
  text = wrapPrefix(text, flags);
  float value = 0;
  LumardDiagramElement e = element(kMessage, line);
  if (numbering_) {
    flags |= 0x20;
    value = float(counter_);
    std::array<char, 32> buffer;
    e.id = b_.string(counterText(counter_, buffer));
    counter_ += step_;
  }
  e.a = participant(sender, line);
  e.b = participant(receiver, line);
  e.shape = arrow.heads;
  e.flags = flags;
  e.label = decoded(text);
  e.value = value;
  b_.add(e);
}

}  // namespace lumard::mermaid::sequence
