#include "engine/document/MarkdownDocument.h"

#include <algorithm>
#include <array>
#include <utility>
#include <unicode/udat.h>

#include "engine/document/NodeWalk.h"
#include "engine/document/SourceFile.h"
#include "engine/document/SourceText.h"
#include "platform/log/Signposter.h"
#include "platform/unicode/Utf.h"

namespace lumard {
namespace {

using Kind = MarkdownDocument::Kind;

std::string lowerExtension(const std::filesystem::path &path) {
  std::string ext = path.extension().string();
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  for (char &c : ext)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return ext;
}

bool isDiagramExtension(const std::string &ext) { return ext == "mmd" || ext == "mermaid"; }
// With the package, class and docstrip names the desktop's "text/x-tex"
// type claims, so every file the desktop hands over as LaTeX reads as LaTeX.
bool isLatexExtension(const std::string &ext) {
  return ext == "tex" || ext == "ltx" || ext == "latex" || ext == "sty" || ext == "cls" || ext == "dtx" ||
         ext == "ins";
}

MarkdownDocument::ParseError::Code statusError(int32_t status) {
  using Code = MarkdownDocument::ParseError::Code;
  if (status == LUMARD_TOO_LARGE) return Code::tooLarge;
  if (status == LUMARD_INVALID_UTF8) return Code::invalidUTF8;
  return Code::outOfMemory;
}

const log::Signposter &signposter() {
  static const log::Signposter posts("org.lumard.preview", "render");
  return posts;
}

// The file's bytes, with a file over the cap reported as the document error.
std::string readCapped(const std::filesystem::path &path) {
  auto interval = signposter().beginInterval("document.read");
  try {
    return readSourceFile(path, MarkdownDocument::maxFileSize);
  } catch (const FileTooLargeError &) {
    throw MarkdownDocument::ParseError(MarkdownDocument::ParseError::Code::tooLarge);
  }
}

bool isValidScalar(uint32_t v) { return v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF); }

}  // namespace

const char *MarkdownDocument::ParseError::what() const noexcept {
  switch (code_) {
    case Code::invalidUTF8:
      return "The file is not UTF-8 text";
    case Code::tooLarge:
      return "The file is too large to open (the limit is 8 MB)";
    case Code::outOfMemory:
      break;
  }
  return "Not enough memory to open the file";
}

std::u16string MarkdownDocument::Heading::id() const {
  return u"lumard-h-" + unicode::decodeUtf8(std::to_string(ordinal));
}

MarkdownDocument::ChildSequence::Iterator &MarkdownDocument::ChildSequence::Iterator::operator++() {
  uint32_t next = nodes_[at_].next_sibling;
  at_ = next < nodes_.size() ? next : none;
  return *this;
}

std::optional<MarkdownDocument::Kind> MarkdownDocument::kindFromRaw(uint8_t raw) {
  if (raw <= 13 || (raw >= 31 && raw <= 46)) return Kind(raw);
  return std::nullopt;
}

// ---- Construction ----------------------------------------------------------

MarkdownDocument::MarkdownDocument(std::string source) : source_(std::move(source)) {
  // std::string's data() is never null, so an empty source still passes a
  // valid pointer with length 0.
  const auto *bytes = reinterpret_cast<const uint8_t *>(source_.data());
  int32_t status = lumard_parse(bytes, source_.size(), &handle_);
  if (status != LUMARD_OK || !handle_) {
    lumard_doc_free(handle_);
    handle_ = nullptr;
    throw ParseError(status == LUMARD_OK ? ParseError::Code::outOfMemory : statusError(status));
  }
  try {
    size_t count = 0;
    const LumardNode *nodes = lumard_doc_nodes(handle_, &count);
    nodes_ = std::span<const LumardNode>(nodes, nodes ? count : 0);
    size_t definitionCount = 0;
    const LumardDefinition *definitions = lumard_doc_definitions(handle_, &definitionCount);
    if (definitions && definitionCount > 0) definitions_.assign(definitions, definitions + definitionCount);
    headingCount_ = lumard_doc_heading_count(handle_);
  } catch (...) {
    lumard_doc_free(handle_);
    throw;
  }
}

MarkdownDocument::MarkdownDocument(Adopted, std::string source, std::vector<LumardNode> nodes)
    : source_(std::move(source)), adoptedNodes_(std::move(nodes)), nodes_(adoptedNodes_) {}

MarkdownDocument::~MarkdownDocument() { lumard_doc_free(handle_); }

std::shared_ptr<MarkdownDocument> MarkdownDocument::make(std::string source) {
  auto interval = signposter().beginInterval("document.parse");
  return std::make_shared<MarkdownDocument>(std::move(source));
}

std::shared_ptr<MarkdownDocument> MarkdownDocument::make(std::u16string_view text) {
  return make(unicode::encodeUtf8(text));
}

std::shared_ptr<MarkdownDocument> MarkdownDocument::withNodes(std::string source, std::vector<LumardNode> nodes) {
  return std::shared_ptr<MarkdownDocument>(new MarkdownDocument(Adopted{}, std::move(source), std::move(nodes)));
}

std::shared_ptr<MarkdownDocument> MarkdownDocument::contentsOf(const std::filesystem::path &path,
                                                              OtherFiles others) {
  try {
    std::string ext = lowerExtension(path);
    std::string bytes = readCapped(path);
    sourcetext::dropByteOrderMark(bytes);
    if (isDiagramExtension(ext) || isLatexExtension(ext)) {
      // Generated pages start from repaired text: a stray bad byte in a
      // diagram should not keep the diagram from showing.
      std::string generated = page(path, sourcetext::repaired(bytes), others);
      // The limit is the file's: a diagram file within it is shown though
      // its fences take the page past what the parser reads.
      if (isDiagramExtension(ext) && generated.size() > maxFileSize) {
        std::vector<LumardNode> nodes = diagramPageNodes(generated);
        return withNodes(std::move(generated), std::move(nodes));
      }
      return make(std::move(generated));
    }
    // Markdown bytes go to the parser as they are: it rejects bad UTF-8.
    return make(std::move(bytes));
  } catch (const std::bad_alloc &) {
    throw ParseError(ParseError::Code::outOfMemory);
  }
}

bool MarkdownDocument::isDiagramFile(const std::filesystem::path &path) {
  return isDiagramExtension(lowerExtension(path));
}

bool MarkdownDocument::isLatexFile(const std::filesystem::path &path) {
  return isLatexExtension(lowerExtension(path));
}

bool MarkdownDocument::isMarkdownFile(const std::filesystem::path &path) {
  return !isDiagramFile(path) && !isLatexFile(path);
}

std::string MarkdownDocument::page(const std::filesystem::path &path, std::string text, OtherFiles others) {
  std::string ext = lowerExtension(path);
  if (isDiagramExtension(ext)) return diagramPage(text);
  if (isLatexExtension(ext)) {
    if (others == OtherFiles::none) return latexPage(text, std::nullopt, std::chrono::system_clock::now());
    std::error_code error;
    auto absolute = std::filesystem::absolute(path, error);
    return latexPage(text, (error ? path : absolute).parent_path(), std::chrono::system_clock::now());
  }
  return text;
}

std::string MarkdownDocument::diagramPage(std::string_view text) {
  std::string fence = "```";
  while (text.find(fence) != std::string_view::npos) fence += '`';
  std::string page;
  page.reserve(text.size() + 2 * fence.size() + 16);
  page += fence;
  page += "mermaid\n";
  page += text;
  // A line feed closes the last line unless one already does; CR LF counts
  // as a line of its own kind, so it gets one too.
  bool endsWithLineFeed = !text.empty() && text.back() == '\n' && !(text.size() >= 2 && text[text.size() - 2] == '\r');
  if (!endsWithLineFeed) page += '\n';
  page += fence;
  page += '\n';
  return page;
}

std::vector<LumardNode> MarkdownDocument::diagramPageNodes(std::string_view page) {
  const size_t fence = std::min(page.find_first_not_of('`'), page.size());
  const size_t contentStart = std::min(page.find('\n'), page.size()) + 1;
  const size_t contentEnd = page.size() >= fence + 1 + contentStart ? page.size() - fence - 1 : contentStart;
  std::vector<LumardNode> nodes;
  nodes.push_back({.kind = uint8_t(Kind::document), .parent = none, .first_child = 1, .next_sibling = none,
                   .start = 0, .len = uint32_t(page.size())});
  nodes.push_back({.kind = uint8_t(Kind::codeBlock), .depth = 1, .parent = 0, .first_child = none,
                   .next_sibling = none, .start = 0, .len = uint32_t(contentStart), .aux = uint32_t(fence),
                   .aux_len = uint32_t(contentStart - 1 - fence)});
  // One text node a line, without its line feed (or carriage return and
  // line feed); a lone carriage return ends no line.
  for (size_t line = contentStart; line < contentEnd;) {
    const size_t feed = std::min(page.find('\n', line), contentEnd);
    const size_t end = feed > line && page[feed - 1] == '\r' ? feed - 1 : feed;
    const uint32_t index = uint32_t(nodes.size());
    if (nodes.back().kind == uint8_t(Kind::text)) {
      nodes.back().next_sibling = index;
    } else {
      nodes[1].first_child = index;
    }
    nodes.push_back({.kind = uint8_t(Kind::text), .depth = 1, .parent = 1, .first_child = none, .next_sibling = none,
                     .start = uint32_t(line), .len = uint32_t(end - line)});
    nodes[1].len = uint32_t(end);
    line = feed + 1;
  }
  return nodes;
}

std::string MarkdownDocument::longDate(std::chrono::system_clock::time_point today) {
  UErrorCode err = U_ZERO_ERROR;
  UDateFormat *format = udat_open(UDAT_NONE, UDAT_LONG, nullptr, nullptr, -1, nullptr, 0, &err);
  if (U_FAILURE(err)) return {};
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(today.time_since_epoch()).count();
  std::array<UChar, 128> buffer{};
  int32_t n = udat_format(format, UDate(ms), buffer.data(), int32_t(buffer.size()), nullptr, &err);
  udat_close(format);
  if (U_FAILURE(err) || n < 0) return {};
  n = std::min<int32_t>(n, int32_t(buffer.size()));
  return unicode::encodeUtf8(std::u16string_view(reinterpret_cast<const char16_t *>(buffer.data()), size_t(n)));
}

std::string MarkdownDocument::latexPage(std::string_view text, const std::optional<std::filesystem::path> &folder,
                                        std::chrono::system_clock::time_point today) {
  std::string date = longDate(today);
  std::string folderPath = folder ? folder->string() : std::string();
  uint8_t *out = nullptr;
  size_t outLen = 0;
  int32_t status = lumard_latex_translate(
      reinterpret_cast<const uint8_t *>(text.data()), text.size(), reinterpret_cast<const uint8_t *>(date.data()),
      date.size(), reinterpret_cast<const uint8_t *>(folderPath.data()), folderPath.size(), &out, &outLen);
  if (status != LUMARD_OK) throw ParseError(statusError(status));
  if (!out || outLen == 0) return {};
  std::string page = sourcetext::repaired(std::string_view(reinterpret_cast<const char *>(out), outLen));
  lumard_format_free(out, outLen);
  return page;
}

// ---- Node access -----------------------------------------------------------

MarkdownDocument::Kind MarkdownDocument::kind(uint32_t node) const {
  return kindFromRaw(nodes_[node].kind).value_or(Kind::text);
}

std::string_view MarkdownDocument::slice(uint32_t start, uint32_t len) const {
  size_t s = std::min<size_t>(start, source_.size());
  size_t n = std::min<size_t>(len, source_.size() - s);
  return std::string_view(source_).substr(s, n);
}

std::string_view MarkdownDocument::bytes(uint32_t node) const {
  return slice(nodes_[node].start, nodes_[node].len);
}

std::string_view MarkdownDocument::auxBytes(uint32_t node) const {
  return slice(nodes_[node].aux, nodes_[node].aux_len);
}

std::u16string MarkdownDocument::text(uint32_t node) const { return unicode::decodeUtf8(bytes(node)); }

std::u16string MarkdownDocument::auxText(uint32_t node) const { return unicode::decodeUtf8(auxBytes(node)); }

uint8_t MarkdownDocument::byte(long long offset) const {
  if (offset < 0 || offset >= static_cast<long long>(source_.size())) return 0;
  return static_cast<uint8_t>(source_[size_t(offset)]);
}

std::u16string MarkdownDocument::sourceText(long long start, long long end) const {
  long long length = static_cast<long long>(source_.size());
  long long s = std::max(0LL, std::min(start, length));
  long long e = std::max(s, std::min(end, length));
  return unicode::decodeUtf8(std::string_view(source_).substr(size_t(s), size_t(e - s)));
}

std::string_view MarkdownDocument::tagName(uint32_t node) const {
  static const std::array<std::string, 256> names = [] {
    std::array<std::string, 256> table;
    for (uint32_t tag = 0; tag < table.size(); ++tag) {
      const char *name = lumard_tag_name(tag);
      table[tag] = name ? name : "";
    }
    return table;
  }();
  return names[nodes_[node].level];
}

std::optional<std::u16string> MarkdownDocument::attribute(uint32_t node, std::string_view name) const {
  if (!handle_) return std::nullopt;
  const auto *nameBytes = reinterpret_cast<const uint8_t *>(name.data());
  std::string buffer(256, '\0');
  ptrdiff_t length =
      lumard_attr(handle_, node, nameBytes, name.size(), reinterpret_cast<uint8_t *>(buffer.data()), buffer.size());
  if (length < 0) return std::nullopt;
  if (size_t(length) > buffer.size()) {
    buffer.assign(size_t(length), '\0');
    length =
        lumard_attr(handle_, node, nameBytes, name.size(), reinterpret_cast<uint8_t *>(buffer.data()), buffer.size());
    if (length < 0) return std::nullopt;
  }
  buffer.resize(std::min(size_t(length), buffer.size()));
  return unicode::decodeUtf8(buffer);
}

std::u16string MarkdownDocument::emojiText(uint32_t node) const {
  size_t length = 0;
  const uint8_t *emoji = lumard_emoji(nodes_[node].aux, &length);
  if (!emoji || length == 0) return {};
  return unicode::decodeUtf8(std::string_view(reinterpret_cast<const char *>(emoji), length));
}

std::u16string MarkdownDocument::entityText(uint32_t node) const {
  std::u16string text;
  const LumardNode &n = nodes_[node];
  if (isValidScalar(n.aux)) unicode::appendUtf16(text, n.aux);
  if (n.aux_len != 0 && isValidScalar(n.aux_len)) unicode::appendUtf16(text, n.aux_len);
  return text;
}

std::u16string MarkdownDocument::collectText(uint32_t node, bool withImageText) const {
  std::u16string text;
  preorder(nodes_, node, [&](uint32_t at) {
    switch (kind(at)) {
      case Kind::text:
      case Kind::codeSpan:
      case Kind::autolink:
        sourcetext::appendDecoded(text, bytes(at));
        break;
      case Kind::softBreak:
      case Kind::hardBreak:
        text += u' ';
        break;
      case Kind::entity:
        text += entityText(at);
        break;
      case Kind::emoji:
        text += emojiText(at);
        break;
      case Kind::image:
        return withImageText;
      default:
        break;
    }
    return true;
  });
  return text;
}

std::u16string MarkdownDocument::plainText(uint32_t node) const { return collectText(node, true); }

std::u16string MarkdownDocument::tex(uint32_t node) const {
  std::u16string text;
  const bool block = kind(node) == Kind::mathBlock;
  for (uint32_t child : children(node)) {
    switch (kind(child)) {
      case Kind::text:
        if (block && !text.empty()) text += u'\n';
        sourcetext::appendDecoded(text, bytes(child));
        break;
      case Kind::softBreak:
        text += u'\n';
        break;
      default:
        break;
    }
  }
  return text;
}

std::u16string MarkdownDocument::decode(std::u16string_view text) {
  if (text.find(u'&') == std::u16string_view::npos && text.find(u'\\') == std::u16string_view::npos)
    return std::u16string(text);
  std::string in = unicode::encodeUtf8(text);
  std::string out(2 * in.size() + 16, '\0');
  const auto *src = reinterpret_cast<const uint8_t *>(in.data());
  size_t length = lumard_decode(src, in.size(), reinterpret_cast<uint8_t *>(out.data()), out.size());
  if (length > out.size()) {
    // No reference grows past twice its length, but a short buffer must not
    // cut a destination.
    out.assign(length, '\0');
    length = lumard_decode(src, in.size(), reinterpret_cast<uint8_t *>(out.data()), out.size());
  }
  out.resize(std::min(length, out.size()));
  return unicode::decodeUtf8(out);
}

void MarkdownDocument::walk(std::span<const LumardNode> nodes, uint32_t root,
                            const std::function<void(uint32_t)> &visit) {
  preorder(nodes, root, [&](uint32_t at) {
    visit(at);
    return true;
  });
}

}  // namespace lumard
