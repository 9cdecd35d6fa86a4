/*
 * Runs the core's C parser on a diagram's text and copies what it found into a value that outlives
 * the parser's result. Elements refer to their texts by offset and length, so they are readable
 * only together with the copied string pool. The title, configuration and description readers scan
 * the elements in order and resolve those slices through text().
 */
#include "engine/diagram/DiagramSource.h"

#include <array>
#include <functional>
#include <memory>

#include "engine/document/SourceText.h"

namespace lumard {

namespace {

// Indexed by the numeric value of Kind, so the order must match the enum. A missing name would not
// stop the build: the array would end in an empty one.
constexpr std::array<std::string_view, DiagramSource::kindCount> kKindNames = {
    "diagram", "flowchart", "sequence diagram", "class diagram", "state diagram",
    "entity relationship diagram", "user journey", "Gantt chart", "pie chart", "quadrant chart",
    "requirement diagram", "Git graph", "C4 diagram", "mind map", "timeline", "ZenUML diagram",
    "Sankey diagram", "XY chart", "block diagram", "packet diagram", "Kanban board",
    "architecture diagram", "radar chart", "treemap", "Venn diagram", "Ishikawa diagram",
    "use case diagram", "swimlane diagram", "agent flow", "event model", "Wardley map",
    "Cynefin diagram", "tree view", "railroad diagram", "info"};

// Lets unique_ptr release the C result on every way out of parse.
struct ResultDeleter {
  void operator()(LumardDiagramResult *r) const { lumard_diagram_free(r); }
};

}  // namespace

std::optional<DiagramSource::Kind> DiagramSource::kindFromRaw(uint8_t raw) {
  if (raw >= kindCount) return std::nullopt;
  return Kind(raw);
}

std::string_view DiagramSource::kindName(Kind kind) {
  return uint8_t(kind) < kindCount ? kKindNames[uint8_t(kind)] : kKindNames[0];
}

DiagramSource DiagramSource::parse(std::string_view text) {
  DiagramSource out;
  // Filled before the parser runs, so source and hash are set even when the parser returns null.
  sourcetext::appendDecoded(out.source, text);
  out.sourceHash = std::hash<std::u16string>{}(out.source);
  std::unique_ptr<LumardDiagramResult, ResultDeleter> result(
      lumard_diagram_parse(reinterpret_cast<const uint8_t *>(text.data()), text.size()));
  if (!result) {
    out.error = Error{"Not enough memory to read this diagram", 1, 1};
    return out;
  }
  uint64_t count = 0;
  const LumardDiagramElement *elements = lumard_diagram_elements(result.get(), &count);
  // The pointers belong to the result, which is freed when parse returns; hence the copies.
  if (count) out.elements.assign(elements, elements + count);
  uint64_t poolLen = 0;
  const uint8_t *pool = lumard_diagram_strings(result.get(), &poolLen);
  if (poolLen) out.strings.assign(pool, pool + poolLen);
  uint64_t messageLen = 0;
  uint32_t line = 0, column = 0;
  // A parse error does not end the work: the elements copied so far stay, and the type, subtype
  // and support flag are still read.
  if (const uint8_t *message = lumard_diagram_error(result.get(), &messageLen, &line, &column)) {
    std::string_view bytes(reinterpret_cast<const char *>(message), size_t(messageLen));
    out.error = Error{sourcetext::repaired(bytes), int(line), int(column)};
  }
  out.kind = kindFromRaw(lumard_diagram_type(result.get())).value_or(Kind::unknown);
  out.subtype = lumard_diagram_subtype(result.get());
  out.supported = lumard_diagram_supported(result.get()) != 0;
  return out;
}

std::string DiagramSource::text(LumardStr s) const {
  // The sum is made in 64 bits so it cannot wrap. In a pool of 10 bytes, offset 8 with length 2 is
  // allowed, while length 3 gives "".
  if (uint64_t(s.off) + s.len > strings.size()) return {};
  return sourcetext::repaired({reinterpret_cast<const char *>(strings.data()) + s.off, s.len});
}

std::map<std::string, std::string> DiagramSource::config() const {
  std::map<std::string, std::string> out;
  for (const LumardDiagramElement &e : elements)
    if (e.kind == LUMARD_DIAGRAM_CONFIG) out[text(e.id)] = text(e.label);
  return out;
}

std::optional<std::string> DiagramSource::title() const {
  std::optional<std::string> out;
  // No early exit, so a later title replaces an earlier one.
  for (const LumardDiagramElement &e : elements)
    if (e.kind == LUMARD_DIAGRAM_TITLE) out = text(e.label);
  return out;
}

std::optional<std::string> DiagramSource::accessibilityDescription() const {
  std::optional<std::string> out;
  for (const LumardDiagramElement &e : elements) {
    if (e.kind != LUMARD_DIAGRAM_ACC_TITLE && e.kind != LUMARD_DIAGRAM_ACC_DESCR) continue;
    if (out)
      *out += ". ";
    else
      out.emplace();
    *out += text(e.label);
  }
  return out;
}

}  // namespace lumard
