// Canonical HTML rendering of a parsed document.
//
// The output is deterministic (one fixed form per node kind, attributes in a
// fixed order from short allow-lists) so two renders can be compared byte for
// byte, and safe by construction: raw HTML never passes through, every text
// and attribute value is escaped, and destinations with unsafe schemes are
// dropped.
#ifndef LUMARD_MD_HTML_H
#define LUMARD_MD_HTML_H

#include <lumard/lumard.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumard::md {

namespace html {

// Relative destinations and the schemes http, https and mailto are safe.
bool safeDestination(std::string_view destination);

// Writes one document. Each writer has its own decode scratch, so writers on
// different threads never share state.
class Writer {
 public:
  static constexpr size_t kDecodeCapacity = 4096;

  Writer(std::span<const LumardNode> nodes, std::string_view source)
      : nodes_(nodes), source_(source) {}

  // What comes before a node's children, and what comes after them.
  void enter(uint32_t node);
  void exit(uint32_t node);

  void put(std::string_view bytes) { out_.append(bytes); }
  void escaped(std::string_view bytes);
  // Allowed attributes of an HTML-made node's opening tag, in list order.
  void attributes(uint32_t node, std::span<const std::string_view> names);

  std::string &output() { return out_; }

 private:
  std::string_view text(uint32_t start, uint32_t len) const;
  std::string_view text(const LumardNode &node) const { return text(node.start, node.len); }
  // References decoded into the scratch; the raw bytes when that overflows.
  std::string_view decoded(std::string_view raw);
  void number(uint32_t value);
  void tagName(uint8_t tag);
  bool tightItemParagraph(const LumardNode &node) const;
  uint32_t firstBodyRow(uint32_t table) const;
  void enterImage(uint32_t node);
  void enterAutolink(const LumardNode &node);

  std::span<const LumardNode> nodes_;
  std::string_view source_;
  std::string out_;
  std::vector<uint32_t> bodyRows_;  // first row without header, per open table
  std::array<uint8_t, kDecodeCapacity> decodeBuffer_{};
};

}  // namespace html

// The whole document (node 0 down) as one HTML fragment; empty for an empty
// node array. Throws std::bad_alloc when memory runs out.
std::string renderHtml(std::span<const LumardNode> nodes, std::string_view source);

}  // namespace lumard::md

#endif
