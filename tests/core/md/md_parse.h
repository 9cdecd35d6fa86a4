// Parses Markdown for a test and frees the result with the fixture.
#pragma once

#include <lumard/lumard.h>

#include <gtest/gtest.h>

#include <span>
#include <string>

#include "core/md/full_tree.h"

namespace lumard::test {

class Parsed {
 public:
  explicit Parsed(std::string text) : text_(std::move(text)) {
    status_ = lumard_parse(reinterpret_cast<const uint8_t *>(text_.data()), text_.size(), &doc_);
  }
  ~Parsed() { lumard_doc_free(doc_); }
  Parsed(const Parsed &) = delete;
  Parsed &operator=(const Parsed &) = delete;

  int32_t status() const { return status_; }
  LumardDoc *doc() const { return doc_; }
  const std::string &source() const { return text_; }
  std::span<const LumardNode> nodes() const {
    size_t count = 0;
    const LumardNode *n = doc_ ? lumard_doc_nodes(doc_, &count) : nullptr;
    return {n, count};
  }
  std::string tree() const { return fullTree(nodes(), text_); }

  // The first reachable node of a kind (and tag, for elements and spans).
  uint32_t find(uint8_t kind, int tag = -1) const {
    auto all = nodes();
    for (uint32_t i = 0; i < all.size(); ++i)
      if (all[i].kind == kind && (tag < 0 || all[i].level == tag)) return i;
    return LUMARD_NONE;
  }

  // lumard_attr as a string, or "(none)".
  std::string attr(uint32_t node, const std::string &name) const {
    const auto *n = reinterpret_cast<const uint8_t *>(name.data());
    ptrdiff_t len = lumard_attr(doc_, node, n, name.size(), nullptr, 0);
    if (len < 0) return "(none)";
    std::string value(size_t(len), '\0');
    lumard_attr(doc_, node, n, name.size(), reinterpret_cast<uint8_t *>(value.data()), value.size());
    return value;
  }

 private:
  std::string text_;
  LumardDoc *doc_ = nullptr;
  int32_t status_ = -1;
};

// Whether paragraphs get inline nodes yet (the inline pass lands on its own).
inline bool inlinePassRan() {
  Parsed p("a\n");
  auto nodes = p.nodes();
  return nodes.size() > 1 && nodes[1].first_child != LUMARD_NONE;
}

}  // namespace lumard::test
