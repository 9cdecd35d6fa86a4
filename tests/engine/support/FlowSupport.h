// Shared pieces of the flow tests: the page style, tag numbers, a fake
// image loader and the check that a flow's events nest properly.
#pragma once

#include <gtest/gtest.h>
#include <lumard/lumard.h>

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "NodeTree.h"
#include "engine/style/FontCatalog.h"
#include "engine/flow/ImageLookup.h"
#include "engine/flow/PageFlow.h"
#include "engine/style/PageLayoutStyle.h"

namespace lumard::test {

inline PageLayoutStyle readerStyle() {
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  return PageLayoutStyle::readerDefault();
}

// The reader faces at another base size.
inline PageLayoutStyle styleAt(double fontSize) {
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  return PageLayoutStyle(*FontCatalog::face("geist"), *FontCatalog::face("geist-mono"), fontSize, 1.44, 0.92, 80);
}

// The core's number of an HTML tag name (the `level` of element and span
// nodes).
inline uint8_t tag(std::string_view name) {
  for (uint32_t i = 0; i < 256; ++i) {
    const char *known = lumard_tag_name(i);
    if (known && name == known) return uint8_t(i);
  }
  ADD_FAILURE() << "no tag " << name;
  return 0;
}

// An image loader with fixed answers: references resolve to themselves
// unless listed as unresolvable.
class FakeImages final : public ImageLookup {
 public:
  std::map<std::string, graphics::Size> loaded;
  std::set<std::string> failedURLs;
  std::set<std::string> unresolvable;
  mutable std::vector<std::string> asked;  // naturalSize calls, in order

  std::optional<std::string> resolve(std::u16string_view source) const override {
    std::string url(source.begin(), source.end());
    if (unresolvable.count(url)) return std::nullopt;
    return url;
  }
  bool failed(const std::string &url) const override { return failedURLs.count(url) != 0; }
  std::optional<graphics::Size> naturalSize(const std::string &url) const override {
    asked.push_back(url);
    auto it = loaded.find(url);
    if (it == loaded.end()) return std::nullopt;
    return it->second;
  }
};

// Every block once, in order; every box opened once and closed once after
// it, properly nested; boxes numbered in opening order.
inline void expectNested(const PageFlow &flow) {
  std::vector<int> open;
  std::vector<int> closed(flow.boxes().size(), 0);
  int nextBlock = 0;
  int nextBox = 0;
  for (const FlowEvent &event : flow.events()) {
    switch (event.kind) {
      case FlowEvent::Kind::open:
        ASSERT_EQ(event.index, nextBox++);
        open.push_back(event.index);
        break;
      case FlowEvent::Kind::block:
        ASSERT_EQ(event.index, nextBlock++);
        break;
      case FlowEvent::Kind::close:
        ASSERT_FALSE(open.empty());
        ASSERT_EQ(open.back(), event.index);
        open.pop_back();
        ++closed[size_t(event.index)];
        break;
    }
  }
  EXPECT_TRUE(open.empty());
  EXPECT_EQ(nextBlock, int(flow.blocks().size()));
  EXPECT_EQ(nextBox, int(flow.boxes().size()));
  for (int count : closed) EXPECT_EQ(count, 1);
}

// A paragraph with one word.
inline uint32_t para(NodeTree &t, uint32_t parent, std::string_view word = "word") {
  uint32_t p = t.node(parent, Kind::paragraph, word);
  t.node(p, Kind::text, word);
  return p;
}

inline std::string markerOf(const FlowBlock &block) {
  if (!block.marker) return "";
  std::string out;
  for (char32_t c : *block.marker) {
    // Markers are BMP characters: encode as UTF-8.
    if (c < 0x80) {
      out.push_back(char(c));
    } else if (c < 0x800) {
      out.push_back(char(0xC0 | (c >> 6)));
      out.push_back(char(0x80 | (c & 0x3F)));
    } else {
      out.push_back(char(0xE0 | (c >> 12)));
      out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(char(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace lumard::test
