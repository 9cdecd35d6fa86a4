// Lists become Markdown lists whose marker style alternates between
// neighbouring lists at one depth, so the Markdown core never merges them;
// footnotes become superscript marks with their notes collected and
// written as small paragraphs at the next heading or the end.
#include <algorithm>
#include <cstdio>
#include <string>

#include "latex/reader.h"

namespace lumard::latex {

namespace {

constexpr uint8_t kBullets = 0, kOrdered = 1, kDescription = 2;

}  // namespace

// Ends the open item of the innermost list. An item that never wrote its
// marker writes it alone, so an empty item still shows.
// False when the item cannot end here: a quote opened inside it is still
// open, so the item's container is not the innermost.
static bool closeItem(Reader &r) {
  ListLevel &level = r.lists.back();
  if (!level.itemOpen) return true;
  if (r.containers.size() != level.container + 1) return false;
  level.itemOpen = false;
  if (r.containers.back().markerPending && !r.capturing()) r.writeLine({});
  r.containers.pop_back();
  return true;
}

void Reader::list(Text name) {
  uint8_t kind = name.starts_with('e') || name == "compactenum" ? kOrdered
                 : name.starts_with('d')                       ? kDescription
                                                               : kBullets;
  optional();
  par();
  if (!lists.empty()) pendingBlank = false;  // a nested list follows its item's text
  if (!capturing()) gap();
  size_t depth = std::min<size_t>(lists.size(), 15);
  listToggles[depth] ^= 1;
  lists.push_back(ListLevel{0, kind, false, listToggles[depth] != 0});
  body(name);
  par();
  if (!closeItem(*this)) lists.back().itemOpen = false;
  lists.pop_back();
  pendingBlank = true;
}

void Reader::item() {
  std::optional<Range> label = optional();
  if (lists.empty()) {
    par();
    return;
  }
  par();
  // Inside a quote of the previous item the item only ends the paragraph.
  if (!closeItem(*this)) return;
  ListLevel &level = lists.back();
  ++level.counter;
  level.itemOpen = true;
  std::string marker;
  if (level.kind == kOrdered && !label) {
    marker = std::to_string(level.counter) + (level.alternate ? ")" : ".") + " ";
  } else {
    marker = level.alternate ? "* " : "- ";
  }
  pendingBlank = false;
  level.container = containers.size();
  containers.push_back(Container{keep(arena, marker), false, true});
  pendingPrefix = ownerStart();
  if (level.kind == kOrdered) {
    labelTarget = LabelTarget{keep(arena, std::to_string(level.counter)), "item", {}};
  }
  if (label) {
    Text text = render(*label);
    if (!text.empty()) {
      Buffer term(arena);
      term += "<strong>";
      term += text;
      term += "</strong> ";
      raw(term);
    }
  }
}

// The mark's text is built apart from the note's rendering, which nested
// notes repeat, and only when it can be written: the first pass and a pass
// cut short write nothing.
[[gnu::noinline]] static void writeMark(Reader &r, uint32_t number) {
  if (!r.writes() || r.stopped()) return r.raw({});
  // Built in place: half a million marks make no string each.
  char mark[32];
  const int length = std::snprintf(mark, sizeof mark, "<sup>%u</sup>", unsigned(number));
  r.raw(Text(mark, size_t(std::max(length, 0))));
}

void Reader::footnote(Range range) {
  uint32_t number = ++footnoteCounter;
  // Rendered on every pass: the first gathers the labels a note holds.
  keepNote(number, render(range));
  writeMark(*this, number);
}

void Reader::keepNote(uint32_t number, Text text) {
  ++notesCounted;
  // A note no line will show is not kept: half a million of them would
  // only grow the arena.
  if (secondPass() && !stopped()) notes.push_back(Note{number, text});
}

void Reader::flushNotes() {
  if (notesCounted == 0 || capturing()) return;
  notesCounted = 0;
  par();
  // The first pass and a pass cut short write no line: half a million
  // notes would be built for nothing.
  if (!secondPass() || stopped()) {
    notes.clear();
    pendingBlank = true;
    return;
  }
  for (const Note &note : notes) {
    gap();
    Buffer line(arena);
    line += "<small><sup>";
    line += std::to_string(note.number);
    line += "</sup> ";
    line += oneLine(arena, note.text);
    line += "</small>";
    writeLine(line);
    pendingBlank = true;
  }
  notes.clear();
}

}  // namespace lumard::latex
