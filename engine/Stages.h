// The engine turns a document into a drawn, interactive page through these
// stages, one folder each, in order. A stage includes headers only of the
// stages above it (checked by the engine-stages test):
//
//   style/     font catalogue, page colours, page layout style, text roles
//   document/  the parsed Markdown document: nodes, headings, inline pieces
//   math/      the document's formulas, typeset into boxes
//   diagram/   the document's Mermaid diagrams, laid out into scenes
//   highlight/ code highlighting
//   flow/      the page's blocks and their attributed text and images
//   layout/    measuring, line breaking, tables, block positions
//   text/      page text: selection, find, copy, accessibility text
//   draw/      drawing the page and its snapshots
//   view/      the page view and its interaction
#pragma once
