// The parser entries the front end dispatches to. Each appends its elements
// to the builder and fills the outcome with its first failure; running out
// of memory throws std::bad_alloc through it, and a TooLarge from the
// builder is caught by the parser and reported at the statement it reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "mermaid/ir.h"

namespace lumard::mermaid {

// Every entry: (outcome, builder, prepared text, offset after the keyword,
// mode byte where the entry takes one).
using ParserEntry = void (*)(Outcome &, Builder &, const Source &, size_t at, uint8_t mode);

namespace flowchart {
// Dialect 0 flowchart and swimlane, 1 agent flow, 2 use case.
void parseDialect(Outcome &, Builder &, const Source &, size_t at, uint8_t dialect);
}
namespace sequence {
void parse(Outcome &, Builder &, const Source &, size_t at, uint8_t mode);
}
namespace zenuml {
void parse(Outcome &, Builder &, const Source &, size_t at, uint8_t mode);
}
namespace classdiagram {
void parse(Outcome &, Builder &, const Source &, size_t at, uint8_t mode);
}
namespace state {
void parse(Outcome &, Builder &, const Source &, size_t at, uint8_t mode);
}
namespace er {
void parse(Outcome &, Builder &, const Source &, size_t at, uint8_t mode);
}
namespace requirement {
void parse(Outcome &, Builder &, const Source &, size_t at, uint8_t mode);
}
namespace c4 {
// Mode: the variant, 1 Context to 5 Deployment.
void parse(Outcome &, Builder &, const Source &, size_t at, uint8_t variant);
}
namespace block {
void parse(Outcome &, Builder &, const Source &, size_t at, uint8_t mode);
}
namespace architecture {
void parse(Outcome &, Builder &, const Source &, size_t at, uint8_t mode);
}

// Chart, plan and figure diagrams.
namespace treeview {
void parse(Outcome &, Builder &, const Source &, size_t at, uint8_t mode);
}
namespace outline {
// Mode 0 mind map, 1 kanban, 2 Ishikawa.
void parse(Outcome &, Builder &, const Source &, size_t at, uint8_t mode);
}
namespace timeline {
void parse(Outcome &, Builder &, const Source &, size_t at, uint8_t mode);
}
namespace charts {
// Mode 0 pie, 1 XY chart, 2 quadrant chart, 3 radar.
void parse(Outcome &, Builder &, const Source &, size_t at, uint8_t mode);
// A radar name and its display label: `a["Alpha"]` gives a and Alpha, a
// bare name is both.
std::pair<std::string_view, std::string_view> nameAndLabel(std::string_view text);
}
namespace figures {
// Mode 0 Sankey, 1 treemap, 2 packet, 3 Venn.
void parse(Outcome &, Builder &, const Source &, size_t at, uint8_t mode);
}
namespace plans {
// Mode 0 Gantt, 1 journey, 2 Git graph, 3 Cynefin, 4 info.
void parse(Outcome &, Builder &, const Source &, size_t at, uint8_t mode);
// A Git command's property: `key: value` or `key: "value"` in its rest, the
// key standing at the start or after a blank or comma; none when absent.
std::optional<std::string_view> prop(std::string_view rest, std::string_view key);
// The commit type of a type property: 1 "REVERSE", 2 "HIGHLIGHT", else 0.
uint8_t typeOf(std::optional<std::string_view> type);
}
namespace wardley {
void parse(Outcome &, Builder &, const Source &, size_t at, uint8_t mode);
// A coordinate pair as elements hold it: the text's first comma field and
// its second (up to the next comma), trimmed, joined by U+001F.
std::string pair(std::string_view text);
// The bytes between the first double quote and the next, with the offset of
// the opening quote and the offset just past the closing one.
struct Quoted {
  std::string_view text;
  size_t open;
  size_t end;
};
std::optional<Quoted> quoted(std::string_view text);
// The bytes between the first "[" and the first "]" after it.
std::optional<std::string_view> bracket(std::string_view text);
}
namespace eventmodel {
void parse(Outcome &, Builder &, const Source &, size_t at, uint8_t mode);
}
namespace railroad {
// Mode: the grammar dialect, 0 plain, 1 EBNF, 2 ABNF, 3 PEG.
void parse(Outcome &, Builder &, const Source &, size_t at, uint8_t mode);
// A rule's name and the offset just past its operator, when a rule
// definition begins on the line starting at `lineStart`.
struct Definition {
  std::string_view name;
  size_t body;
};
std::optional<Definition> definition(std::string_view text, size_t lineStart);
}

}  // namespace lumard::mermaid
