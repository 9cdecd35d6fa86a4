// Reading the diagrams of the repository's fixtures (files whole, the
// Mermaid fences of a Markdown file), label texts compared by their words,
// the page's label typesetter and a scene's label by its text.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "FlowSupport.h"
#include "engine/diagram/render/DiagramRenderer.h"

namespace lumard::test {

inline std::string readFile(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

inline std::vector<std::string> mermaidFences(const std::string &markdown) {
  std::vector<std::string> out;
  std::istringstream in(markdown);
  std::string line, body;
  bool inside = false;
  while (std::getline(in, line)) {
    if (!inside && line == "```mermaid") {
      inside = true;
      body.clear();
    } else if (inside && line == "```") {
      inside = false;
      out.push_back(body);
    } else if (inside) {
      body += line + "\n";
    }
  }
  return out;
}

// Runs of white space as one space: labels keep their words, not their
// line breaks.
inline std::u16string words(std::u16string_view text) {
  std::u16string out;
  for (char16_t c : text) {
    const bool blank = c == u' ' || c == u'\n' || c == u'\t';
    if (blank && (out.empty() || out.back() == u' ')) continue;
    out += blank ? u' ' : c;
  }
  if (!out.empty() && out.back() == u' ') out.pop_back();
  return out;
}

inline const DiagramText &labelText() {
  static const DiagramText text = DiagramRenderer::labelText(readerStyle());
  return text;
}

inline const DiagramScene::Label *labelNamed(const DiagramScene &scene, std::u16string_view text) {
  for (const auto &l : scene.labels)
    if (l.text == text) return &l;
  return nullptr;
}

}  // namespace lumard::test
