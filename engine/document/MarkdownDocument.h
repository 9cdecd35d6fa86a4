// The engine's parsed document: the Markdown bytes and the core's node array
// over them, with every question later stages ask about a node. Diagram and
// LaTeX files become a generated Markdown page first. Immutable once built,
// except for the lazily made math and diagram companions.
//
// The document stage: takes a file's bytes; gives nodes and the answers
// about them (text, headings, inline pieces) that later stages read.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <lumard/lumard.h>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/document/InlineFormulas.h"
#include "engine/document/InlinePiece.h"

namespace lumard {

class DocumentMath;
class DocumentDiagrams;

class MarkdownDocument final {
 public:
  static constexpr uint32_t none = LUMARD_NONE;
  // The largest file read, and the most the core parses.
  static constexpr size_t maxFileSize = LUMARD_MAX_INPUT;

  enum class Kind : uint8_t {
    document = 0,
    heading = 1,
    paragraph = 2,
    quote = 3,
    list = 4,
    listItem = 5,
    codeBlock = 6,
    rule = 7,
    table = 8,
    tableRow = 9,
    tableCell = 10,
    htmlBlock = 11,
    element = 12,
    mathBlock = 13,
    unused = 31,
    text = 32,
    softBreak = 33,
    hardBreak = 34,
    emphasis = 35,
    strong = 36,
    strike = 37,
    codeSpan = 38,
    link = 39,
    image = 40,
    autolink = 41,
    htmlInline = 42,
    entity = 43,
    span = 44,
    emoji = 45,
    mathInline = 46,
  };
  // The kind a raw byte names; none for 14 to 30 and above 46.
  static std::optional<Kind> kindFromRaw(uint8_t raw);

  enum class Flag : uint8_t {
    ordered = 0x01,
    tight = 0x02,
    task = 0x04,
    checked = 0x08,
    header = 0x10,
    bare = 0x20,
    indented = 0x40,
    html = 0x80,
  };
  struct Flags {
    uint8_t rawValue = 0;
    bool contains(Flag flag) const { return (rawValue & uint8_t(flag)) != 0; }
  };

  class ParseError : public std::exception {
   public:
    enum class Code { invalidUTF8, tooLarge, outOfMemory };
    explicit ParseError(Code code) : code_(code) {}
    Code code() const { return code_; }
    const char *what() const noexcept override;
    bool operator==(const ParseError &other) const { return code_ == other.code_; }

   private:
    Code code_;
  };

  struct Heading {
    uint32_t node = none;
    int level = 0;
    int ordinal = 0;
    // The visible text with white space collapsed.
    std::u16string text;

    // "lumard-h-" and the ordinal: the id the HTML writer gives the heading.
    std::u16string id() const;
    bool operator==(const Heading &) const = default;
  };

  // The children of a node, in order.
  class ChildSequence {
   public:
    class Iterator {
     public:
      using value_type = uint32_t;
      using difference_type = std::ptrdiff_t;
      Iterator() = default;
      Iterator(std::span<const LumardNode> nodes, uint32_t at) : nodes_(nodes), at_(at) {}
      uint32_t operator*() const { return at_; }
      Iterator &operator++();
      Iterator operator++(int) {
        Iterator old = *this;
        ++*this;
        return old;
      }
      bool operator==(const Iterator &other) const { return at_ == other.at_; }

     private:
      std::span<const LumardNode> nodes_;
      uint32_t at_ = none;
    };
    ChildSequence(std::span<const LumardNode> nodes, uint32_t first) : nodes_(nodes), first_(first) {}
    Iterator begin() const { return {nodes_, first_ < nodes_.size() ? first_ : none}; }
    Iterator end() const { return {nodes_, none}; }

   private:
    std::span<const LumardNode> nodes_;
    uint32_t first_;
  };

  // Parses Markdown bytes (UTF-8); throws ParseError.
  explicit MarkdownDocument(std::string source);
  ~MarkdownDocument();
  MarkdownDocument(const MarkdownDocument &) = delete;
  MarkdownDocument &operator=(const MarkdownDocument &) = delete;

  static std::shared_ptr<MarkdownDocument> make(std::string source);
  static std::shared_ptr<MarkdownDocument> make(std::u16string_view text);
  // Whether a LaTeX file's includes and bibliographies are read from its
  // folder, or shown as missing so that only the file itself is read.
  enum class OtherFiles { fromFolder, none };
  // Opens a file by its type. Throws ParseError, and FileReadError when the
  // file cannot be read.
  static std::shared_ptr<MarkdownDocument> contentsOf(const std::filesystem::path &path,
                                                      OtherFiles others = OtherFiles::fromFolder);
  // A document over a node array built elsewhere, with no core handle (so
  // no HTML attributes): lets tests pin down tree shapes exactly.
  static std::shared_ptr<MarkdownDocument> withNodes(std::string source, std::vector<LumardNode> nodes);

  static bool isDiagramFile(const std::filesystem::path &path);
  static bool isLatexFile(const std::filesystem::path &path);
  static bool isMarkdownFile(const std::filesystem::path &path);
  // The Markdown page for a file's text (UTF-8).
  static std::string page(const std::filesystem::path &path, std::string text,
                          OtherFiles others = OtherFiles::fromFolder);
  // A Mermaid source wrapped as one mermaid code fence.
  static std::string diagramPage(std::string_view text);
  // The nodes the parser makes of a `diagramPage`, made directly (one
  // fenced code block of the text's lines), for a page its fences take past
  // the parser's input limit.
  static std::vector<LumardNode> diagramPageNodes(std::string_view page);
  // Today as a long localised date ("14 December 2026"), no time of day:
  // what a LaTeX page shows as today.
  static std::string longDate(std::chrono::system_clock::time_point today);
  // A LaTeX source translated into Markdown; `folder` is where included
  // files are read (none: nothing is read).
  static std::string latexPage(std::string_view text, const std::optional<std::filesystem::path> &folder,
                               std::chrono::system_clock::time_point today);

  std::string_view source() const { return source_; }
  std::span<const LumardNode> nodes() const { return nodes_; }
  // Made on first use, once: a preview asks for none, and a page of
  // millions of headings would hold a record for each all the same.
  const std::vector<Heading> &headings() const;
  const std::vector<LumardDefinition> &definitions() const { return definitions_; }

  const LumardNode &operator[](uint32_t node) const { return nodes_[node]; }
  // A byte that names no kind reads as text.
  Kind kind(uint32_t node) const;
  Flags flags(uint32_t node) const { return Flags{nodes_[node].flags}; }
  ChildSequence children(uint32_t node) const { return {nodes_, nodes_[node].first_child}; }
  std::u16string text(uint32_t node) const;
  std::u16string auxText(uint32_t node) const;
  std::string_view bytes(uint32_t node) const;
  std::string_view auxBytes(uint32_t node) const;
  // The source byte at an offset; 0 outside the source.
  uint8_t byte(long long offset) const;
  std::u16string sourceText(long long start, long long end) const;
  std::string_view tagName(uint32_t node) const;
  std::optional<std::u16string> attribute(uint32_t node, std::string_view name) const;
  std::u16string emojiText(uint32_t node) const;
  std::u16string entityText(uint32_t node) const;
  std::u16string plainText(uint32_t node) const;
  std::u16string tex(uint32_t node) const;
  // Character references and backslash escapes decoded.
  static std::u16string decode(std::u16string_view text);
  // Calls `visit` for root and every descendant in document order.
  static void walk(std::span<const LumardNode> nodes, uint32_t root, const std::function<void(uint32_t)> &visit);

  // The companions, each built on first use, once. Each is defined by its
  // own stage (math/, diagram/), which reads this document to build it.
  std::shared_ptr<const DocumentMath> math() const;
  std::shared_ptr<const DocumentDiagrams> diagrams() const;

  // Headings and anchors.
  std::optional<uint32_t> anchorTarget(std::u16string_view fragment) const;
  static std::u16string slug(std::u16string_view text);

  // Inline flattening.
  void walkInlines(uint32_t block, bool bold, const ImageSizes &images, const InlineFormulas *math,
                   const std::function<void(const InlinePiece &)> &deliver) const;
  // The same walk, ended once `deliver` returns false.
  void walkInlinesWhile(uint32_t block, bool bold, const ImageSizes &images, const InlineFormulas *math,
                        const std::function<bool(const InlinePiece &)> &deliver) const;
  std::u16string inlineText(uint32_t block, bool bold, const ImageSizes &images, const InlineFormulas *math) const;
  static bool isSafeDestination(std::u16string_view destination);

 private:
  struct Adopted {};
  MarkdownDocument(Adopted, std::string source, std::vector<LumardNode> nodes);

  // `count`, when known, is how many there are: the search ends at the
  // last one instead of reading every node after it.
  static std::vector<Heading> collectHeadings(const MarkdownDocument &document, size_t count = SIZE_MAX);
  std::u16string headingText(uint32_t node) const;
  // The text of a subtree's inlines; images' alt text only when asked for.
  std::u16string collectText(uint32_t node, bool withImageText) const;
  std::string_view slice(uint32_t start, uint32_t len) const;

  // Returns the slot's companion, building one outside the lock when empty;
  // when two threads race, the first stored wins and both get it.
  template <class Companion>
  std::shared_ptr<const Companion> companion(std::mutex &lock, std::shared_ptr<const Companion> &slot) const {
    {
      std::lock_guard guard(lock);
      if (slot) return slot;
    }
    auto built = std::make_shared<const Companion>(*this);
    std::lock_guard guard(lock);
    if (!slot) slot = std::move(built);
    return slot;
  }

  std::string source_;
  LumardDoc *handle_ = nullptr;
  std::vector<LumardNode> adoptedNodes_;
  std::span<const LumardNode> nodes_;
  size_t headingCount_ = SIZE_MAX;  // as the core counts them, when known
  std::vector<LumardDefinition> definitions_;

  mutable std::once_flag headingsOnce_;
  mutable std::vector<Heading> headings_;

  mutable std::mutex mathLock_;
  mutable std::shared_ptr<const DocumentMath> parsedMath_;
  mutable std::mutex diagramsLock_;
  mutable std::shared_ptr<const DocumentDiagrams> parsedDiagrams_;
};

}  // namespace lumard
