// lumard-diagram-dump [--scene] [FILE]: parses one Mermaid diagram
// (standard input without FILE) and prints what the parser made of it, for
// testers:
//   type T subtype S
//   INDEX KIND SHAPE FLAGS EXTRA PARENT A B "ID" "LABEL" "STYLE" LINE VALUE
//   error LINE:COLUMN MESSAGE
// Shape and flags are hex; a missing index is "-"; strings are quoted with
// C escapes, so separators and line feeds inside labels stay visible.
// With --scene it prints the finished scene in the reader style instead:
//   size W H
//   description "TEXT"
//   label X Y W H "TEXT"
#include <lumard/diagram.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "engine/diagram/DiagramSource.h"
#include "engine/diagram/render/DiagramRenderer.h"
#include "engine/style/FontCatalog.h"
#include "platform/unicode/Utf.h"

namespace {

std::string quoted(const uint8_t *pool, uint64_t poolLen, LumardStr s) {
  if (uint64_t(s.off) + s.len > poolLen) return "<out of range>";
  std::string out = "\"";
  for (uint32_t i = 0; i < s.len; ++i) {
    unsigned char c = pool[s.off + i];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

std::string quoted(const std::u16string &text) {
  const std::string utf8 = lumard::unicode::encodeUtf8(text);
  LumardStr all{0, uint32_t(utf8.size())};
  return quoted(reinterpret_cast<const uint8_t *>(utf8.data()), utf8.size(), all);
}

int dumpScene(const std::string &text) {
  lumard::FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  const lumard::DiagramSource source = lumard::DiagramSource::parse(text);
  const lumard::DiagramScene scene = lumard::DiagramRenderer::scene(source, lumard::PageLayoutStyle::readerDefault());
  std::printf("size %g %g\n", scene.size.width, scene.size.height);
  std::printf("description %s\n", quoted(scene.description).c_str());
  for (const lumard::DiagramScene::Label &label : scene.labels)
    std::printf("label %g %g %g %g %s\n", label.frame.origin.x, label.frame.origin.y, label.frame.size.width,
                label.frame.size.height, quoted(label.text).c_str());
  return 0;
}

std::string index(uint32_t i) { return i == LUMARD_NONE ? "-" : std::to_string(i); }

}  // namespace

int main(int argc, char **argv) {
  const bool scene = argc > 1 && std::string(argv[1]) == "--scene";
  if (scene) {
    --argc;
    ++argv;
  }
  if (argc > 2 || (argc == 2 && std::string(argv[1]) == "--help")) {
    std::fprintf(stderr, "usage: lumard-diagram-dump [--scene] [FILE]\n");
    return 2;
  }
  std::string text;
  if (argc == 2) {
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "lumard-diagram-dump: cannot read %s\n", argv[1]);
      return 1;
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } else {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  }
  if (scene) return dumpScene(text);
  LumardDiagramResult *r = lumard_diagram_parse(reinterpret_cast<const uint8_t *>(text.data()), text.size());
  if (!r) {
    std::fprintf(stderr, "lumard-diagram-dump: out of memory\n");
    return 1;
  }
  std::printf("type %u subtype %u\n", lumard_diagram_type(r), lumard_diagram_subtype(r));
  uint64_t count = 0, poolLen = 0;
  const LumardDiagramElement *elements = lumard_diagram_elements(r, &count);
  const uint8_t *pool = lumard_diagram_strings(r, &poolLen);
  for (uint64_t i = 0; i < count; ++i) {
    const LumardDiagramElement &e = elements[i];
    std::printf("%llu %u %02x %02x %u %s %s %s %s %s %s %u %g\n", (unsigned long long)i, e.kind, e.shape, e.flags,
                e.extra, index(e.parent).c_str(), index(e.a).c_str(), index(e.b).c_str(),
                quoted(pool, poolLen, e.id).c_str(), quoted(pool, poolLen, e.label).c_str(),
                quoted(pool, poolLen, e.style).c_str(), e.line, double(e.value));
  }
  uint64_t len = 0;
  uint32_t line = 0, column = 0;
  if (const uint8_t *message = lumard_diagram_error(r, &len, &line, &column))
    std::printf("error %u:%u %.*s\n", line, column, int(len), reinterpret_cast<const char *>(message));
  lumard_diagram_free(r);
  return 0;
}
