// lumard-preview: for now, parses a Markdown file and prints what the page
// will be built from. The window comes with the preview host.
#include <lumard/lumard.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

const char *kindName(uint8_t kind) {
  static const std::map<uint8_t, const char *> names = {
      {0, "document"},  {1, "heading"},    {2, "paragraph"},  {3, "quote"},      {4, "list"},
      {5, "listItem"},  {6, "codeBlock"},  {7, "rule"},       {8, "table"},      {9, "tableRow"},
      {10, "tableCell"}, {11, "htmlBlock"}, {12, "element"},  {13, "mathBlock"}, {31, "unused"},
      {32, "text"},     {33, "softBreak"}, {34, "hardBreak"}, {35, "emphasis"},  {36, "strong"},
      {37, "strike"},   {38, "codeSpan"},  {39, "link"},      {40, "image"},     {41, "autolink"},
      {42, "htmlInline"}, {43, "entity"},  {44, "span"},      {45, "emoji"},     {46, "mathInline"}};
  auto it = names.find(kind);
  return it == names.end() ? "?" : it->second;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: lumard-preview FILE\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "Preview failed: cannot open %s\n", argv[1]);
    return 1;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LumardDoc *doc = nullptr;
  static const uint8_t empty = 0;
  int32_t status = lumard_parse(bytes.empty() ? &empty : bytes.data(), bytes.size(), &doc);
  if (status != LUMARD_OK) {
    std::fprintf(stderr, "Preview failed: parse status %d\n", status);
    return 1;
  }
  size_t count = 0;
  const LumardNode *nodes = lumard_doc_nodes(doc, &count);
  // Pre-order walk over the links, climbing through parents: no recursion.
  uint32_t i = 0;
  while (i != LUMARD_NONE) {
    const LumardNode &n = nodes[i];
    std::printf("%*s%s [%u+%u]\n", 2 * n.depth, "", kindName(n.kind), n.start, n.len);
    if (n.first_child != LUMARD_NONE) {
      i = n.first_child;
      continue;
    }
    while (i != LUMARD_NONE && nodes[i].next_sibling == LUMARD_NONE) i = nodes[i].parent;
    if (i != LUMARD_NONE) i = nodes[i].next_sibling;
  }
  std::printf("%zu nodes. The preview window comes with the preview host.\n", count);
  lumard_doc_free(doc);
  return 0;
}
