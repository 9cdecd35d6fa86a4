// Diagrams kept from other renderers' packages: one diagram per `.mmd` file,
// several per `.samples` file, each after a line `%% sample ORIGIN`.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace lumard::mermaid::testing {

struct PeerSample {
  std::string origin;  // the file, and for a `.samples` file where it came from
  std::string prefix;  // the file name up to its first "-": the diagram type
  std::string text;
};

inline std::vector<PeerSample> peerSamples(const std::filesystem::path &dir) {
  std::vector<PeerSample> out;
  for (const auto &entry : std::filesystem::directory_iterator(dir)) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".mmd" && ext != ".samples") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str(), name = entry.path().filename().string();
    const std::string prefix = name.substr(0, name.find('-'));
    if (ext == ".mmd") {
      out.push_back({name, prefix, text});
      continue;
    }
    const std::string mark = "%% sample ";
    for (size_t at = text.find(mark); at != std::string::npos;) {
      const size_t body = text.find('\n', at);
      if (body == std::string::npos) break;
      const size_t next = text.find("\n" + mark, body);
      const size_t end = next == std::string::npos ? text.size() : next + 1;
      out.push_back({name + " " + text.substr(at + mark.size(), body - at - mark.size()), prefix,
                     text.substr(body + 1, end - body - 1)});
      at = next == std::string::npos ? next : next + 1;
    }
  }
  return out;
}

}  // namespace lumard::mermaid::testing
