// Entity-relationship and requirement texts that push their parsers to
// their limits, shared by the robustness test and the benchmark: deep
// nesting, huge blocks, fan-out lines, blocks that never close, random
// tokens.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "hostile_inputs.h"

namespace lumard::mermaid::testing {

// Generates very large or malformed diagram texts, each paired with a name that a failing check
// can print. One list holds entity-relationship texts and the other requirement texts, and each
// text begins with its diagram's header line so that the matching parser gets the rest. Random
// texts use fixed seeds, which makes a failure repeatable.
inline std::string randomBytes(size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::string out(size, '\0');
  for (char &c : out) c = char(rng());
  return out;
}

inline std::vector<HostileInput> erHostileInputs() {
  std::vector<HostileInput> out;
  std::string nested = "erDiagram\n";
  // Each level holds an entity of its own, so the number of elements grows along with the depth.
  for (int i = 0; i < 50000; ++i) nested += "subgraph s" + std::to_string(i) + "\nA" + std::to_string(i) + "\n";
  out.push_back({"50,000 nested subgraphs never closed", nested});
  std::string closed = nested;
  for (int i = 0; i < 50000; ++i) closed += "end\n";
  out.push_back({"50,000 nested subgraphs", closed});

  std::string block = "erDiagram\nA {\n";
  while (block.size() < 1000000) block += "  string name PK, FK \"a comment\"\n";
  // The closing brace goes on a copy, which leaves `block` open for the next input.
  out.push_back({"a 1 MiB attribute block", block + "}\n"});
  out.push_back({"a 1 MiB attribute block never closed", block});

  // Each ",a" takes two bytes, so a million bytes hold about 500,000 names, all of the same
  // entity.
  std::string classes = "erDiagram\nclass a";
  while (classes.size() < 1000000) classes += ",a";
  out.push_back({"a class list of half a million entities", classes + " hot\n"});

  std::string styles = "erDiagram\nstyle a";
  // Counting up makes each name new, as in ",e0:::c,e1:::c", so no item can reuse an earlier
  // entity.
  for (int i = 0; styles.size() < 1000000; ++i) styles += ",e" + std::to_string(i) + ":::c";
  out.push_back({"a style list of new entities with classes", styles + " fill:red\n"});

  // Operators can begin all along this line but none has cardinalities beside it, so a search for
  // one that counts has to go through the whole line.
  std::string operators = "erDiagram\nA ";
  while (operators.size() < 1000000) operators += "--..-.";
  out.push_back({"a long line of operators without cardinalities", operators + " B\n"});

  // The joint word `to` returns every ten characters with cardinality words around it, which gives
  // about 100,000 places where the line might split.
  std::string words = "erDiagram\nA";
  while (words.size() < 1000000) words += " to one or";
  out.push_back({"a long line of word joints", words + " B\n"});

  // The text starts inside a quote and each piece ends with one, so quoting flips from piece to
  // piece: the first operator is hidden, the second is open, the third is hidden again.
  std::string quotes = "erDiagram\n\"";
  while (quotes.size() < 1000000) quotes += "A ||--o{ B : \"";
  out.push_back({"quotes that hide and show operators", quotes});

  std::mt19937 rng(19);
  std::string random = "erDiagram\n";
  const char alphabet[] = "AB|o{}-.:\"[]u1 \n subgraph end to one or more ";
  // sizeof counts the terminating NUL of the literal; the - 1 keeps it from being drawn.
  for (int i = 0; i < 200000; ++i) random += alphabet[rng() % (sizeof alphabet - 1)];
  out.push_back({"random entity-relationship tokens", random});
  out.push_back({"random bytes", "erDiagram\n" + randomBytes(1 << 20, 29)});
  return out;
}

inline std::vector<HostileInput> requirementHostileInputs() {
  std::vector<HostileInput> out;
  std::string nested = "requirementDiagram\n";
  for (int i = 0; i < 50000; ++i) nested += "requirement r" + std::to_string(i) + " {\n";
  out.push_back({"50,000 block openings", nested});

  std::string block = "requirementDiagram\nrequirement r {\n";
  while (block.size() < 1000000) block += "  text: \"a field value\"\n";
  out.push_back({"a 1 MiB block", block + "}\n"});
  out.push_back({"a 1 MiB block never closed", block});

  std::string reopened = "requirementDiagram\n";
  while (reopened.size() < 1000000) reopened += "requirement r {\n  id: 1\n}\n";
  out.push_back({"one block written again and again", reopened});

  std::string classes = "requirementDiagram\nclass a";
  while (classes.size() < 1000000) classes += ",a";
  out.push_back({"a class list of half a million names", classes + " hot\n"});

  std::string relations = "requirementDiagram\n";
  // Each target is the source of the next line, r0 to r1 and then r1 to r2, so after the first
  // line every relation joins a known name to a new one.
  for (int i = 0; relations.size() < 1000000; ++i)
    relations += "r" + std::to_string(i) + " - traces -> r" + std::to_string(i + 1) + "\n";
  out.push_back({"a long chain of relations", relations});

  std::string dashes = "requirementDiagram\na ";
  while (dashes.size() < 1000000) dashes += "- ";
  // The second line turns the case round: a `<` followed by a million dashes without a blank.
  out.push_back({"a line of dashes before an arrow", dashes + "-> b\n<" + std::string(1000000, '-') + "\n"});

  std::mt19937 rng(23);
  std::string random = "requirementDiagram\n";
  // U+001F is in the mix because parsed element texts use it as a separator, so here it also
  // arrives as input.
  const char alphabet[] = "ab-<>{}:\"\x1e\x1f \n requirement element class style -> <- ";
  for (int i = 0; i < 200000; ++i) random += alphabet[rng() % (sizeof alphabet - 1)];
  out.push_back({"random requirement tokens", random});
  out.push_back({"random bytes", "requirementDiagram\n" + randomBytes(1 << 20, 31)});
  return out;
}

}  // namespace lumard::mermaid::testing
