// Diagram texts for the diagram tests: files read whole, and the Mermaid
// fences of a Markdown file.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace lumard::test {

inline std::string readFile(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

// The bodies of the "```mermaid" fences, each line ending in a line feed.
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

}  // namespace lumard::test
