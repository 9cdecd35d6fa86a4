// Theorem-like environments: their declarations, shared counters,
// numbering within sections, and the italic body of the plain style.
#include <string>

#include "latex/reader.h"

namespace lumard::latex {

namespace {

// The position is the level number that sectionLevel gives, part 0 to subparagraph 6;
// theorem.within stores it and later indexes sectionSerial with it, so the order must not change.
constexpr Text kLevels[] = {"part", "chapter", "section", "subsection", "subsubsection", "paragraph", "subparagraph"};
constexpr Tag kEmphasis{"<em>", "</em>", 0};

Text trimSpaces(Text t) {
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  return t;
}

}  // namespace

// Raises only an ASCII first letter, so a bare name of lemma prints as Lemma. Style 1 keeps the
// body of the four upright names out of the emphasis that theorem() adds for style 0.
Theorem builtinTheoremRecord(std::pmr::memory_resource *arena, Text name, Text bare) {
  Buffer printed(bare, arena);
  if (!printed.empty() && printed[0] >= 'a' && printed[0] <= 'z') printed[0] = char(printed[0] - 'a' + 'A');
  bool upright = bare == "definition" || bare == "example" || bare == "remark" || bare == "note";
  return Theorem{keep(arena, printed), name, 0, false, false, uint8_t(upright ? 1 : 0)};
}

void Reader::newtheorem() {
  // Looked at before the calls below move pos; a starred declaration gets no number.
  bool starred = pos < end && source_[pos] == '*';
  star();
  std::optional<Range> environment = argument();
  if (!environment) return;
  // The place of the bracket decides its meaning: before the printed name it shares a counter, as
  // in \newtheorem{lemma}[theorem]{Lemma}; after it, it names the sectioning level to number
  // within.
  std::optional<Range> shared = optional();
  std::optional<Range> printed = argument();
  if (!printed) return;
  std::optional<Range> within = optional();

  Theorem theorem;
  Text name = trimSpaces(slice(*environment));
  theorem.numbered = !starred;
  theorem.style = theoremStyleNow;
  if (within) {
    Text level = trimSpaces(slice(*within));
    for (int i = 0; i < 7; ++i) {
      // A level name that matches no entry leaves within and numberedWithin as they were.
      if (level != kLevels[i]) continue;
      theorem.within = i;
      theorem.numberedWithin = true;
    }
  }
  theorem.counter = shared ? trimSpaces(slice(*shared)) : name;
  // A shared counter follows the numbering of the environment that owns it.
  if (auto owner = theorems.find(theorem.counter); owner != theorems.end()) {
    // The copy is made now, so the owner has to be declared first. If theorem is numbered within
    // section, a lemma sharing its counter gets level 2 too, and both heads reset the counter by
    // the same rule.
    theorem.within = owner->second.within;
    theorem.numberedWithin = owner->second.numberedWithin;
  }
  theorem.printed = render(*printed);
  theorems.insert_or_assign(keep(arena, name), theorem);
}

void Reader::theoremStyle(Range style) {
  Text name = trimSpaces(slice(style));
  // Lasts until the next style command, for the declarations that follow; an unknown name selects
  // 0, the style with the emphasised body.
  theoremStyleNow = name == "definition" ? 1 : name == "remark" ? 2 : 0;
}

// The head: the printed name and, when numbered, the next number, which
// becomes what a label in the body refers to. Apart from `theorem`, whose
// frame nested theorems repeat.
[[gnu::noinline]] static void theoremHead(Reader &r, const Theorem &theorem) {
  Buffer head(r.arena);
  head += "<strong>";
  head += theorem.printed;
  if (theorem.numbered) {
    Reader::TheoremCounter &counter = r.theoremCounters[theorem.counter];
    // The reset happens lazily, at the first theorem after the section's serial has changed. With
    // the counter at 2 in section 3, a new section 4 sets it to 0 here, the increment makes it 1,
    // and the head shows 4.1.
    if (theorem.numberedWithin && counter.serial != r.sectionSerial[theorem.within]) {
      counter.value = 0;
      counter.serial = r.sectionSerial[theorem.within];
    }
    ++counter.value;
    std::string number = std::to_string(counter.value);
    if (theorem.numberedWithin) number = std::string(r.sectionNumber(theorem.within)) + "." + number;
    // Set before theorem() reads the body, so that a label there finds this number.
    r.labelTarget = Reader::LabelTarget{keep(r.arena, number), theorem.printed, {}};
    head += ' ';
    escapeInto(head, number);
  }
  head += "</strong>";
  r.raw(head);
}

[[gnu::noinline]] static void theoremNote(Reader &r, Text note) {
  Buffer text(r.arena);
  text += " (";
  text += note;
  text += ')';
  r.raw(text);
}

void Reader::theorem(Text name, const Theorem &theorem) {
  std::optional<Range> note = optional();
  par();
  pendingPrefix = ownerStart();
  theoremHead(*this, theorem);
  if (note) theoremNote(*this, render(*note));
  raw(". ");
  pos = skipLineSpace(source_, pos, end);  // not across a blank line
  if (theorem.style == 0) {
    ++groupDepth;
    pushTag(kEmphasis);
    body(name);
    // Must run before groupDepth drops: the emphasis was pushed at this depth and is closed by it,
    // along with tags the body left open there.
    closeTags(groupDepth);
    --groupDepth;
  } else {
    body(name);
  }
  par();
}

}  // namespace lumard::latex
