// C4, architecture and block texts that push their parsers to their
// limits, shared by the robustness test and the benchmark: deep nesting,
// parent loops, searches that would rescan a long line, huge argument lists
// and random tokens.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "hostile_inputs.h"

namespace lumard::mermaid::testing {

// Picks single characters of `alphabet`, not whole words, and the alphabet must not be empty
// because its size is the divisor. A std::mt19937 gives the same sequence for a seed on every
// platform, and taking the remainder keeps that true of the text, so a failure can be repeated.
inline std::string randomTokens(const char *header, const std::string &alphabet, unsigned seed) {
  std::mt19937 rng(seed);
  std::string out = header;
  for (int i = 0; i < 200000; ++i) out += alphabet[rng() % alphabet.size()];
  return out;
}

inline std::vector<HostileInput> c4HostileInputs() {
  std::vector<HostileInput> out;
  std::string nested = "C4Context\n";
  // The unclosed text is kept apart so that the same nesting can be used twice: once ending while
  // 50,000 boundaries are open, and once with a `}` for each.
  for (int i = 0; i < 50000; ++i) nested += "Node(b" + std::to_string(i) + "){\n";
  out.push_back({"50,000 nested boundaries never closed", nested});
  std::string closed = nested;
  for (int i = 0; i < 50000; ++i) closed += "}\n";
  out.push_back({"50,000 nested boundaries", closed});

  std::string self = "C4Context\n";
  // The alias is the same on each level, so a parser that nested each declaration in the one
  // before would make `b` its own parent.
  for (int i = 0; i < 50000; ++i) self += "Boundary(b, \"x\"){\n";
  out.push_back({"one boundary re-declared inside itself 50,000 times", self + std::string(50000, '}')});

  std::string parens = "C4Context\nPerson(";
  parens += std::string(1000000, '(');
  out.push_back({"a million open parentheses", parens});

  std::string quote = "C4Context\nPerson(a, \"";
  while (quote.size() < 1000000) quote += "never closed\n";
  out.push_back({"a quote that never closes", quote});

  // No newline is added between the calls, so the whole text after the header is one line.
  std::string calls = "C4Context\n";
  while (calls.size() < 1000000) calls += "Person(a, \"A\") Rel(a, b, \"x\"); ";
  out.push_back({"one piece of many statements", calls});

  std::string args = "C4Context\nUpdateElementStyle(a";
  while (args.size() < 1000000) args += ", $k=\"v\", x";
  out.push_back({"a call with half a million arguments", args + ")"});

  std::string layout = "C4Context\nUpdateLayoutConfig(";
  while (layout.size() < 1000000) layout += "$k=,";
  out.push_back({"a layout update of a quarter of a million entries", layout + ")"});

  out.push_back({"random C4 tokens",
                 randomTokens("C4Container\n", "Person(Rel(Boundary( {}$=,\"\n)x_Ext", 19)});
  return out;
}

inline std::vector<HostileInput> architectureHostileInputs() {
  std::vector<HostileInput> out;
  std::string loop = "architecture-beta\n";
  for (int i = 0; i < 40000; ++i) loop += "group g" + std::to_string(i) + " in g" + std::to_string((i + 1) % 40000) + "\n";
  out.push_back({"a parent loop through 40,000 groups", loop});
  out.push_back({"a group inside itself", "architecture-beta\ngroup g in g\n"});

  std::string chain = "architecture-beta\n";
  // Without a remainder the chain ends: g29999 is in g30000, which the line after the loop
  // declares with no parent.
  for (int i = 0; i < 30000; ++i) chain += "group g" + std::to_string(i) + " in g" + std::to_string(i + 1) + "\n";
  chain += "group g30000\n";
  // Each service hangs at the deep end of the chain. Climbing it afresh for each one would take
  // about 10,000 times 30,000 steps, 300 million.
  for (int i = 0; i < 10000; ++i) chain += "service s" + std::to_string(i) + " in g0\n";
  out.push_back({"a chain of 30,000 groups under many services", chain});

  std::string edges = "architecture-beta\n";
  while (edges.size() < 1000000) edges += "a:R --> L:b\n";
  out.push_back({"edges to items never declared", edges});

  std::string ins = "architecture-beta\nservice s";
  while (ins.size() < 1000000) ins += " in [ (";
  out.push_back({"a declaration of many ` in `", ins});

  std::string brackets = "architecture-beta\nservice s(x)";
  brackets += std::string(1000000, '[');
  out.push_back({"a million title brackets", brackets});

  out.push_back({"random architecture tokens",
                 randomTokens("architecture-beta\n", "group service junction a:LRTB-<>[]{group}() in \n", 23)});
  return out;
}

inline std::vector<HostileInput> blockHostileInputs() {
  std::vector<HostileInput> out;
  std::string nested = "block-beta\n";
  for (int i = 0; i < 50000; ++i) nested += "block\n";
  out.push_back({"50,000 nested composites never closed", nested});
  std::string closed = nested;
  for (int i = 0; i < 50000; ++i) closed += "end\n";
  out.push_back({"50,000 nested composites", closed});

  // Each `((` needs a `))`, which this text does not contain. A search to the end of the line from
  // each opener would cost quadratic time.
  std::string shapes = "block-beta\n";
  while (shapes.size() < 1000000) shapes += "a((x) ";
  out.push_back({"shape openers whose long closer never comes", shapes});

  // Each later quote is followed by `x`, not by the `)` that would close the label.
  std::string quotes = "block-beta\n";
  while (quotes.size() < 1000000) quotes += "a(\"x) ";
  out.push_back({"quoted labels that never close", quotes});

  std::string texts = "block-beta\na";
  while (texts.size() < 1000000) texts += " -- \"t\" --";
  out.push_back({"link texts chained along one line", texts + "> b"});

  std::string refs = "block-beta\n";
  // Links come first and the blocks are placed after them. The second loop writes shorter lines
  // into an equal number of bytes, so it gets past the last name used here and places them all.
  for (int i = 0; refs.size() < 500000; ++i) refs += "a --> b" + std::to_string(i) + "\n";
  for (int i = 0; refs.size() < 1000000; ++i) refs += "b" + std::to_string(i) + "\n";
  out.push_back({"many referenced-only blocks placed later", refs});

  // Every link and class line refers to the one `hub`, which is placed only on the last line, when
  // all of them have to move to the new element.
  std::string hub = "block-beta\n";
  while (hub.size() < 1000000) hub += "a --> hub\nclass hub c\n";
  out.push_back({"one referenced-only block with many referrers", hub + "hub\n"});

  std::string commas = "block-beta\nclass ";
  // The 2 leaves room for the closing ` c`, which brings the text to exactly 1,048,576 bytes, the
  // most the robustness test accepts.
  commas += std::string(1048576 - commas.size() - 2, ',');
  out.push_back({"a class list of a million empty names", commas + " c"});

  std::string colons = "block-beta\nblock:";
  while (colons.size() < 1000000) colons += "a:";
  out.push_back({"a composite id of half a million pieces", colons});

  out.push_back({"random block tokens",
                 randomTokens("block-beta\n", "ab-.=<>x o\"([{}])/\\:3 space block end <[]>(right,up) class style \n", 29)});
  return out;
}

}  // namespace lumard::mermaid::testing
