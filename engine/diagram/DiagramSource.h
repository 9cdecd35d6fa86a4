// One parsed Mermaid diagram held by the engine: the front end's elements and
// string pool copied out of the core's result, with the type, the first
// error and the source text. Immutable once parsed; read from any thread.
#pragma once

#include <lumard/diagram.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumard {

struct DiagramSource {
  // The diagram types by the parser's type numbers.
  enum class Kind : uint8_t {
    unknown, flowchart, sequence, classDiagram, state, er, journey, gantt, pie, quadrant, requirement,
    gitgraph, c4, mindmap, timeline, zenuml, sankey, xychart, block, packet, kanban, architecture, radar,
    treemap, venn, ishikawa, usecase, swimlane, agentflow, eventmodeling, wardley, cynefin, treeview,
    railroad, info
  };
  static constexpr uint8_t kindCount = 35;

  // Raw values 0 to 34; none for any other.
  static std::optional<Kind> kindFromRaw(uint8_t raw);
  // The name that stands inside sentences ("sequence diagram", "Gantt chart").
  static std::string_view kindName(Kind kind);

  struct Error {
    std::string message;
    int line = 1;
    int column = 1;
    bool operator==(const Error &) const = default;
  };

  // Never fails: running out of memory gives an unknown diagram with the
  // error "Not enough memory to read this diagram" at 1:1.
  static DiagramSource parse(std::string_view text);

  // A pool slice as UTF-8 text (ill-formed bytes repaired); "" when the
  // slice falls outside the pool.
  std::string text(LumardStr s) const;
  // The configuration entries by dotted key; later entries replace earlier.
  std::map<std::string, std::string> config() const;
  // The last title element's text, if any (an empty title is a title).
  std::optional<std::string> title() const;
  // Accessible titles and descriptions joined with ". ", if any.
  std::optional<std::string> accessibilityDescription() const;

  Kind kind = Kind::unknown;
  uint8_t subtype = 0;
  bool supported = false;
  std::vector<LumardDiagramElement> elements;
  std::vector<uint8_t> strings;
  std::optional<Error> error;
  // The Mermaid text handed to the parser: the code block's lines joined
  // with line feeds.
  std::u16string source;
  // Of `source`, made once: every draw looks its scene up by the text.
  size_t sourceHash = 0;
};

}  // namespace lumard
