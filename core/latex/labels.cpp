// Labels, cross-references, captions and graphics. The first pass records
// every label with the number, kind and owner current at it; the second
// writes references from those records, so a label defined after its
// reference still resolves.
#include <string>

#include "latex/loader.h"
#include "latex/reader.h"

namespace lumard::latex {

namespace {

constexpr std::string_view kImageExtensions[] = {".png", ".jpg", ".jpeg", ".gif", ".svg", ".pdf", ".tiff", ".eps"};

// Paths an image search may try on the disk per translation; past it,
// images keep their path as written.
constexpr size_t kImageLookupBudget = 100000;

Text trimmed(Text t, Text bytes) {
  while (!t.empty() && bytes.find(t.front()) != Text::npos) t.remove_prefix(1);
  while (!t.empty() && bytes.find(t.back()) != Text::npos) t.remove_suffix(1);
  return t;
}

// A label name that can stand in an anchor and a link destination.
bool safeAnchor(Text name) { return name.find_first_of("\t\n \"#<>") == Text::npos; }

void appendLink(Buffer &out, Text text, Text label) {
  out += '[';
  out += text;
  out += "](<#";
  out += label;
  out += ">)";
}

}  // namespace

void Reader::recordLabel(Text name) {
  // No real label is this long; a formula of unclosed labels would
  // otherwise hash and copy ever longer names, quadratic in its size.
  constexpr size_t kLongestName = 1024;
  if (secondPass() || name.empty() || name.size() > kLongestName || facts.labels.count(name)) return;
  Text kept = keep(arena, name);
  facts.labels.emplace(kept, Label{labelTarget.number, labelTarget.kind, labelTarget.title, owner});
  if (owner != 0) facts.attachLabel(owner, kept);
}

namespace {

// References that name the kind themselves (jmlr's \sectionref and its
// kin): "Section 2", "Sections 2 and 3".
struct NamedReference {
  Text command;
  Text word;
  Text plural;
};

constexpr NamedReference kNamedReferences[] = {
    {"partref", "Part", "Parts"},
    {"chapterref", "Chapter", "Chapters"},
    {"sectionref", "Section", "Sections"},
    {"appendixref", "Appendix", "Appendices"},
    {"figureref", "Figure", "Figures"},
    {"tableref", "Table", "Tables"},
    {"equationref", "Equation", "Equations"},
    {"theoremref", "Theorem", "Theorems"},
    {"lemmaref", "Lemma", "Lemmas"},
    {"corollaryref", "Corollary", "Corollaries"},
    {"propositionref", "Proposition", "Propositions"},
    {"definitionref", "Definition", "Definitions"},
    {"remarkref", "Remark", "Remarks"},
    {"exampleref", "Example", "Examples"},
    {"algorithmref", "Algorithm", "Algorithms"},
};

const NamedReference *namedReference(Text command) {
  for (const NamedReference &named : kNamedReferences)
    if (named.command == command) return &named;
  return nullptr;
}

// A named reference's items: "2", "2 and 3", "2, 3 and 4".
void joinNamed(Buffer &out, const NamedReference &named, const std::pmr::vector<Buffer> &items) {
  out += items.size() > 1 ? named.plural : named.word;
  for (size_t i = 0; i < items.size(); ++i) {
    out += i == 0 ? " " : i + 1 == items.size() ? " and " : ", ";
    out += items[i];
  }
}

}  // namespace

void Reader::reference(Text command) {
  star();
  std::optional<Range> arg = argument();
  if (!arg) return;
  const NamedReference *named = namedReference(command);
  bool parenthesized = command == "eqref" || command == "equationref";
  std::pmr::vector<Buffer> items(arena);
  Text list = slice(*arg);
  for (size_t from = 0; from <= list.size();) {
    size_t comma = list.find(',', from);
    if (comma == Text::npos) comma = list.size();
    Text name = trimmed(list.substr(from, comma - from), " \t\n");
    from = comma + 1;
    if (name.empty()) continue;
    Buffer &out = items.emplace_back();  // the vector gives it the arena
    const Label *label = nullptr;
    if (secondPass()) {
      auto it = firstPass_->labels.find(name);
      if (it != firstPass_->labels.end()) label = &it->second;
    }
    if (!label) {
      out += "??";
      continue;
    }
    Buffer number(arena);
    if (label->number.empty()) {
      number = "??";
    } else {
      escapeInto(number, label->number);
    }
    Buffer text(arena);
    if (parenthesized) {
      text += '(';
      text += number;
      text += ')';
    } else if (command == "cref" || command == "Cref" || command == "autoref") {
      if (!label->kind.empty()) {
        text += label->kind;
        text += ' ';
      }
      text += number;
    } else if (command == "nameref" && !label->title.empty()) {
      text = label->title;
    } else {
      text = number;
    }
    if (label->owner != 0 && safeAnchor(name)) {
      appendLink(out, text, name);
    } else {
      out += text;
    }
  }
  if (items.empty()) return;
  Buffer out(arena);
  if (named) {
    joinNamed(out, *named, items);
  } else {
    for (size_t i = 0; i < items.size(); ++i) {
      if (i) out += ", ";
      out += items[i];
    }
  }
  raw(out);
}

void Reader::hyperref() {
  std::optional<Range> target = optional();
  if (!target) return;
  std::optional<Range> arg = argument();
  if (!arg) return;
  Text text = render(*arg);
  Text name = trimmed(slice(*target), " ");
  const Label *label = nullptr;
  if (secondPass()) {
    auto it = firstPass_->labels.find(name);
    if (it != firstPass_->labels.end()) label = &it->second;
  }
  if (label && label->owner != 0 && safeAnchor(name)) {
    Buffer out(arena);
    appendLink(out, text, name);
    raw(out);
  } else {
    raw(text);
  }
}

namespace {

// A figure or table number, chapter-qualified in a book.
std::string qualified(Reader &r, uint32_t n) {
  std::string s = std::to_string(n);
  // The chapter as its heading shows it (a letter in the appendix).
  return r.bookMode && r.sectionCounters[1] != 0 ? std::string(r.sectionNumber(1)) + "." + s : s;
}

char subfloatLetter(uint32_t k) { return char('a' + std::min<uint32_t>(k, 25)); }

}  // namespace

void Reader::caption(Range text, bool table) {
  uint32_t counter = table ? tableCounter : figureCounter;
  Buffer head(arena);
  std::string number;
  auto qualified = [&](uint32_t n) { return latex::qualified(*this, n); };
  if (subfloatDepth == 0) {
    (table ? tableCounter : figureCounter) = ++counter;
    number = qualified(counter);
    head += "<strong>";
    head += table ? "Table " : "Figure ";
    escapeInto(head, number);
    head += ":</strong>";
  } else {
    char letter = subfloatLetter(subfigureLetter);
    ++subfigureLetter;
    number = qualified(counter + 1) + letter;
    head += '(';
    head += letter;
    head += ')';
  }
  labelTarget = LabelTarget{keep(arena, number), table ? "Table" : "Figure", {}};
  par();
  if (!pendingAnchors.empty()) {
    raw(pendingAnchors);
    pendingAnchors = {};
  }
  head += ' ';
  raw(head);
  if (!atCap()) group(text.start, text.stop);
  par();
}

void Reader::subfloat() {
  std::optional<Range> title = optional();
  optional();
  std::optional<Range> body = argument();
  if (!body) return;
  ++subfloatDepth;
  if (title) {
    // A label in the body (the usual place) names this sub-figure, whose
    // caption is written after the body.
    bool table = insideFloat && floatIsTable;
    std::string number = qualified(*this, (table ? tableCounter : figureCounter) + 1) + subfloatLetter(subfigureLetter);
    labelTarget = LabelTarget{keep(arena, number), table ? "Table" : "Figure", {}};
  }
  if (!atCap()) group(body->start, body->stop);
  hardBreak();
  if (title) caption(*title, insideFloat && floatIsTable);
  --subfloatDepth;
}

void Reader::graphicsPath(Range folders) {
  Text list = slice(folders);
  for (size_t from = 0; from < list.size();) {
    size_t brace = list.find_first_of("{}", from);
    if (brace == Text::npos) brace = list.size();
    Text folder = trimmed(list.substr(from, brace - from), " \t\n");
    from = brace + 1;
    // Each folder once: a folder named again adds no look-ups.
    if (folder.empty() || graphicsFolderSet.count(folder)) continue;
    Text kept = keep(arena, folder);
    graphicsFolderSet.insert(kept);
    graphicsFolders.push_back(kept);
  }
}

void Reader::graphic(Text path) {
  Text destination = path;
  if (secondPass() && loader) {
    constexpr size_t kCandidates = std::size(kImageExtensions) + 1;
    auto search = [&](Text prefix) -> bool {
      if (imageLookups + kCandidates > kImageLookupBudget) return true;
      imageLookups += kCandidates;
      std::string name(prefix);
      name += path;
      if (std::optional<Resolved> found = loader->resolve(name, kImageExtensions)) {
        destination = keep(arena, found->candidate);
        return true;
      }
      return false;
    };
    if (!search({})) {
      for (Text folder : graphicsFolders)
        if (search(folder)) break;
    }
  }
  if (destination.find_first_of("\n<>") != Text::npos) {
    plain(path);
    return;
  }
  Text alt = path;
  while (!alt.empty() && alt.back() == '/') alt.remove_suffix(1);
  if (size_t slash = alt.rfind('/'); slash != Text::npos) alt.remove_prefix(slash + 1);
  Buffer image(arena);
  image += "![";
  escapeInto(image, alt);
  image += "](<";
  image += destination;
  image += ">)";
  raw(image);
}

}  // namespace lumard::latex
