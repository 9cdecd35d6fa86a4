// Reading diagram texts for the robustness tests: whole files, the Mermaid
// fences of a Markdown file, and label text with its white space folded.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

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

}  // namespace lumard::test
