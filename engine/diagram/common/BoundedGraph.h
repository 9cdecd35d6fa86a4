// The nested layered layout of a graph diagram within the diagram budget.
// A script can write a megabyte of states, classes or entities, or the same
// link fifty thousand times; laid out whole, that takes seconds and makes a
// scene millions of points wide. The layout places boxes in source order
// up to the budget's elements, none nested deeper than its nesting, and
// the links between placed boxes up to its links, no more than its columns
// between one pair of boxes (side by side, a reader cannot tell more
// apart). Unconnected groups that would stand in one row wider than a scene
// may be are set in rows, and so are those wider than the options' legible
// width where rows bring them within it; a scene still too large places
// fewer links, then fewer boxes. A graph within the budget and that width
// is laid out exactly as the nested layout lays it out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "engine/diagram/layered/NestedLayout.h"

namespace lumard::BoundedGraph {

// The widest and tallest scene a graph layout makes: a page fits a diagram
// to its width, and past this its text is too small to read even zoomed in.
inline constexpr double widest = 8'000;
inline constexpr double tallest = 200'000;

// How wide a row of unconnected groups stands when they are set in rows:
// about as wide as the groups (of `area` all together) are tall, no
// narrower than the widest group and no wider than a scene may be.
double rowWidth(double area, double widestGroup);

struct Placed {
  // Per input node and edge; a node left out has an empty frame and title,
  // an edge left out no route.
  NestedLayout::Output laid;
  std::vector<bool> node, edge;  // placed
  size_t nodesLeftOut = 0, edgesLeftOut = 0;
};

// The nodes the layout may place at most: in source order up to the
// budget's elements, none nested deeper than its nesting, none in a cluster
// left out. A layout need measure no other node (their sizes choose
// nothing).
std::vector<bool> placeable(const std::vector<LayeredLayout::Node> &nodes);

// Which of `edges` are placed: those between placed nodes (`node`) in
// source order up to `most`, no more than the budget's columns between one
// pair of nodes, either way round.
std::vector<bool> links(const std::vector<LayeredLayout::Edge> &edges, const std::vector<bool> &node, size_t most);

// Pure, safe from any thread. The arguments are those of
// NestedLayout::layout.
Placed layout(const std::vector<LayeredLayout::Node> &nodes, const std::vector<LayeredLayout::Edge> &edges,
              const std::map<int64_t, LayeredLayout::Direction> &directions,
              const std::map<int64_t, double> &titleRoom, const LayeredLayout::Options &options);

}  // namespace lumard::BoundedGraph
