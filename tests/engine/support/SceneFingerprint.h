// A scene as text: its size, every shape's points and line width, every
// text line's origin, the labels and the description. Equal scenes give
// equal texts, so scenes made on several threads can be compared.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/diagram/render/DiagramRenderer.h"

namespace lumard::test {

inline std::string fingerprint(const DiagramScene &scene) {
  std::string out = std::to_string(scene.size.width) + "x" + std::to_string(scene.size.height) + "\n";
  for (const DiagramItem &item : scene.items) {
    if (auto *s = std::get_if<DiagramShape>(&item.payload)) {
      for (const auto &e : s->path->elements())
        for (const graphics::Point &p : e.points) out += std::to_string(p.x) + "," + std::to_string(p.y) + " ";
      out += std::to_string(s->lineWidth) + "\n";
    } else if (auto *t = std::get_if<DiagramTextLine>(&item.payload)) {
      out += "text " + std::to_string(t->at.x) + "," + std::to_string(t->at.y) + "\n";
    }
  }
  for (const auto &l : scene.labels)
    out += std::string(l.text.begin(), l.text.end()) + std::to_string(l.frame.minX()) + "\n";
  return out + std::string(scene.description.begin(), scene.description.end());
}

// The scene of `source` made on six threads at once equals the one made
// alone: a layout keeps no state between calls.
inline void expectEqualScenesFromThreads(const DiagramSource &source, const PageLayoutStyle &style) {
  const std::string expected = fingerprint(DiagramRenderer::scene(source, style));
  std::vector<std::string> seen(6);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < seen.size(); ++t)
    threads.emplace_back([&, t] { seen[t] = fingerprint(DiagramRenderer::scene(source, style)); });
  for (std::thread &t : threads) t.join();
  for (const std::string &s : seen) EXPECT_EQ(s, expected);
}

}  // namespace lumard::test
