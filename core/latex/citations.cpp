// Citations, `\bibitem`, and the reference list printed from the BibTeX
// entries: numbered links to anchors named "cite-" + key. The first pass
// reads the bibliography files and records what is cited; the numbers are
// fixed between the passes.
#include <unordered_map>

#include "latex/bib.h"
#include "latex/loader.h"
#include "latex/reader.h"

namespace lumard::latex {

namespace {

// How a citing command shows its keys. The nocite form records them like the others but writes
// nothing.
enum class Form : uint8_t { plain, textual, author, year, nocite };

// The table is built on the first call and shared by later ones. A name missing from it isn't an
// error: citation() treats it as plain.
const std::unordered_map<Text, Form> &citationForms() {
  static const std::unordered_map<Text, Form> table = {
      {"cite", Form::plain},       {"citep", Form::plain},        {"autocite", Form::plain},
      {"footcite", Form::plain},   {"parencite", Form::plain},    {"citet", Form::textual},
      {"textcite", Form::textual}, {"citeauthor", Form::author},  {"citeyear", Form::year},
      {"nocite", Form::nocite},
  };
  return table;
}

// Cuts blanks, tabs and line feeds from both ends, so a key list may be broken over lines. The
// result is a view into the same bytes, not a copy.
Text trimKey(Text t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t' || t.front() == '\n')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\n')) t.remove_suffix(1);
  return t;
}

// The non-empty trimmed pieces of a comma-separated list.
template <typename Each>
void eachListed(Text list, Each each) {
  // The test is <= because a cut at the last comma leaves one more, empty piece. For "a, b," the
  // pieces are "a", "b" and "", the last one skipped; then from is 6, past the size of 5, and the
  // loop ends.
  for (size_t from = 0; from <= list.size();) {
    size_t comma = list.find(',', from);
    if (comma == Text::npos) comma = list.size();
    Text piece = trimKey(list.substr(from, comma - from));
    if (!piece.empty()) each(piece);
    from = comma + 1;
  }
}

Text trimSpaces(Text t) {
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  return t;
}

constexpr Text kEmphasisTypes[] = {"book", "phdthesis", "mastersthesis"};
// The order here is the order in print, after the journal or book title, volume and number.
constexpr Text kDetailFields[] = {"pages", "publisher", "school", "institution", "organization", "howpublished",
                                  "year"};

}  // namespace

// Both commands load their files in the first pass, but only \bibliography also marks the place
// where the list is printed. An \addbibresource document needs \printbibliography for that.
void Reader::bibliographyFiles(Text command) {
  if (command == "addbibresource") optional();
  std::optional<Range> arg = argument();
  if (!arg) return;
  if (!secondPass()) readBibliography(slice(*arg));
  if (command == "bibliography") printReferences();
}

void Reader::readBibliography(Text names) {
  if (!loader) return;
  static constexpr Text kExtensions[] = {".bib"};
  eachListed(names, [&](Text name) {
    // A return inside this lambda skips only the current name, so one missing file doesn't keep
    // the rest of the list from being read.
    std::optional<Loaded> file = loader->read(name, kExtensions);
    // A file named twice is parsed once: its entries are already in.
    if (!file || !facts.bibFiles.insert(file->path).second) return;
    bib::Parser parser(arena, file->text);
    parser.read(facts.bibEntries);
  });
}

// Reads all arguments in both passes, even when nothing will be written, so that pos ends up
// behind the command either way.
void Reader::citation(Text command) {
  auto it = citationForms().find(command);
  Form form = it == citationForms().end() ? Form::plain : it->second;
  star();
  std::optional<Range> first = optional();
  std::optional<Range> second = optional();
  std::optional<Range> keys = argument();
  // A single option is the note after the number; with two, the first goes before it. If k has
  // number 1, \cite[p. 4]{k} shows [1, p. 4] and \cite[see][p. 4]{k} shows [see 1, p. 4].
  std::optional<Range> note = second ? second : first;
  std::optional<Range> prenote = second ? first : std::nullopt;

  std::pmr::vector<Text> list(arena);
  if (keys) eachListed(slice(*keys), [&](Text key) { list.push_back(key); });
  if (!secondPass()) {
    for (Text key : list) {
      // The star asks for the whole bibliography and is never recorded as a key. It is accepted
      // from any citing command, not just \nocite.
      if (key == "*") {
        facts.nociteAll = true;
      } else {
        facts.cite(keep(arena, key));
      }
    }
  }
  // This has to come after the recording above: \nocite exists for that side effect alone, and a
  // pass that doesn't write must still collect its keys.
  if (form == Form::nocite || !writes()) return;

  Buffer text(arena);
  if (form == Form::plain) {
    text += "\\[";
    if (prenote) {
      text += render(*prenote);
      text += ' ';
    }
    for (size_t i = 0; i < list.size(); ++i) {
      if (i) text += ", ";
      text += citeNumber(list[i]);
    }
    if (note) {
      Text rendered = render(*note);
      // An empty note adds no separator, so \cite[see][]{k} ends in the number and not in a stray
      // comma.
      if (!rendered.empty()) {
        text += ", ";
        text += rendered;
      }
    }
    text += "\\]";
    raw(text);
    return;
  }
  // The other forms repeat their whole pattern for each key, where the plain form puts all numbers
  // into one pair of brackets.
  for (size_t i = 0; i < list.size(); ++i) {
    if (i) text += ", ";
    Text key = list[i];
    if (form == Form::textual) {
      Text authors = citedAuthors(key);
      text += authors;
      if (!authors.empty()) text += ' ';
      text += "\\[";
      text += citeNumber(key);
      text += "\\]";
    } else if (form == Form::author) {
      text += citedAuthors(key);
    } else if (const bib::Entry *entry = bibEntries().find(key)) {
      if (const bib::Field *year = entry->field("year")) text += renderText(year->value);
    }
  }
  if (!text.empty()) raw(text);
}

// In the second pass the entries come from the first pass's facts, because readBibliography()
// isn't called again. firstPass_ must therefore be set whenever secondPass() holds.
const bib::Entries &Reader::bibEntries() const { return secondPass() ? firstPass_->bibEntries : facts.bibEntries; }

Text Reader::citeNumber(Text key) {
  auto it = facts.numbers.find(key);
  // An unknown key has no anchor to link to.
  if (it == facts.numbers.end()) return "?";
  Text number = it->second;
  // These characters would end or break the <#cite-...> link target, so such a key gets its number
  // without a link.
  if (key.empty() || key.find_first_of("\t\n \"#<>") != Text::npos) return number;
  Buffer link(arena);
  link += '[';
  link += number;
  link += "](<#cite-";
  link += key;
  link += ">)";
  return keep(arena, link);
}

// Gives "A" for one person, "A and B" for two and "A et al." for more, using family names only.
// Editors stand in when there is no author field. The result is empty in the first pass and for
// unknown keys, which callers must allow for.
Text Reader::citedAuthors(Text key) {
  if (!secondPass()) return {};
  const bib::Entry *entry = firstPass_->bibEntries.find(key);
  if (!entry) return {};
  const bib::Field *names = entry->field("author");
  if (!names) names = entry->field("editor");
  if (!names) return {};
  std::pmr::vector<Text> persons = bib::names(arena, names->value);
  Buffer text(arena);
  text += renderText(bib::family(persons[0]));
  if (persons.size() == 2) {
    text += " and ";
    text += renderText(bib::family(persons[1]));
  } else if (persons.size() > 2) {
    text += " et al.";
  }
  return keep(arena, text);
}

// The first pass stores the key and rendered label. Only the anchor and number are written here;
// the item's own text follows as ordinary content.
void Reader::bibitem() {
  std::optional<Range> label = optional();
  std::optional<Range> arg = argument();
  Text key = arg ? trimKey(slice(*arg)) : Text();
  if (!secondPass()) facts.bibItems.push_back(BibItem{keep(arena, key), label ? render(*label) : Text()});
  par();
  referenceStart(key);
}

// Shared by \bibitem and the printed list, so both produce the anchor name that citeNumber() links
// to. A key without a number still gets its anchor, with "?" as the number.
void Reader::referenceStart(Text key) {
  auto it = facts.numbers.find(key);
  Buffer start(arena);
  start += "<a name=\"cite-";
  start += attribute(arena, key);
  start += "\"></a>\\[";
  start += it == facts.numbers.end() ? Text("?") : it->second;
  start += "\\] ";
  raw(start);
}

void Reader::referencesHeading() {
  par();
  flushNotes();
  // The first non-zero depth wins, index 2 before index 1, and 2 is used if both are zero. A depth
  // of 3 gives a heading that starts with ###.
  int level = headingDepths[2] ? headingDepths[2] : headingDepths[1] ? headingDepths[1] : 2;
  Buffer heading(arena);
  heading.append(size_t(level), '#');
  heading += bookMode ? " Bibliography" : " References";
  gap();
  writeLine(heading);
  pendingBlank = true;
}

void Reader::printBibliography() {
  while (optional()) {  // biblatex's options
  }
  printReferences();
}

// Nothing is printed in the first pass, for an empty list, or while text is being captured, so no
// heading appears without a list to follow it.
void Reader::printReferences() {
  if (!secondPass() || facts.printList.empty() || capturing()) return;
  referencesHeading();
  const bib::Entries &entries = firstPass_->bibEntries;
  for (Text key : facts.printList) {
    if (stopped()) return;
    const bib::Entry *entry = entries.find(key);
    if (!entry) continue;
    par();
    referenceStart(key);
    // An entry with only a doi or url yields a line that starts with a space. Trimming avoids a
    // second space after the one that ends referenceStart().
    raw(trimSpaces(referenceLine(*entry)));
    par();
  }
}

Text Reader::referenceLine(const bib::Entry &entry) {
  Buffer line(arena);
  const bib::Field *names = entry.field("author");
  if (!names) names = entry.field("editor");
  if (names) {
    std::pmr::vector<Text> persons = bib::names(arena, names->value);
    for (size_t i = 0; i < persons.size(); ++i) {
      // Two persons give "A and B", three give "A, B, and C": at i = 1 of 3 the comma is chosen,
      // at i = 2 the ", and ".
      if (i) line += i + 1 < persons.size() ? ", " : persons.size() == 2 ? " and " : ", and ";
      line += renderText(persons[i]);
    }
    line += "\\. ";
  }
  if (const bib::Field *title = entry.field("title")) {
    bool emphasis = false;
    for (Text type : kEmphasisTypes) emphasis |= entry.type == type;
    if (emphasis) line += "<em>";
    line += renderText(title->value);
    if (emphasis) line += "</em>";
    line += "\\. ";
  }
  // Collected apart from the line so that each part can tell whether it needs a comma before it,
  // and so that the closing period appears only if there are details. Journal J, volume 5, number
  // 2 and year 1999 give "J, 5(2), 1999" with J emphasised.
  Buffer details(arena);
  if (const bib::Field *journal = entry.field("journal")) {
    details += "<em>";
    details += renderText(journal->value);
    details += "</em>";
  } else if (const bib::Field *booktitle = entry.field("booktitle")) {
    details += "In <em>";
    details += renderText(booktitle->value);
    details += "</em>";
  }
  if (const bib::Field *volume = entry.field("volume")) {
    if (!details.empty()) details += ", ";
    details += renderText(volume->value);
  }
  if (const bib::Field *number = entry.field("number")) {
    details += '(';
    details += renderText(number->value);
    details += ')';
  }
  for (Text name : kDetailFields) {
    if (const bib::Field *field = entry.field(name)) {
      if (!details.empty()) details += ", ";
      details += renderText(field->value);
    }
  }
  if (!details.empty()) {
    line += details;
    line += "\\.";
  }
  // A doi takes precedence, and the url is then left out. The url is written unescaped inside <>,
  // so one with a line feed, space or angle bracket is dropped.
  if (const bib::Field *doi = entry.field("doi")) {
    line += " doi\\:";
    escapeInto(line, trimSpaces(doi->value));
  } else if (const bib::Field *url = entry.field("url");
             url && url->value.find_first_of("\n <>") == Text::npos) {
    line += " [";
    escapeInto(line, url->value);
    line += "](<";
    line += url->value;
    line += ">)";
  }
  return keep(arena, line);
}

}  // namespace lumard::latex
