// Turns one parsed diagram into its finished scene: the kind's layout, or a
// message box when the diagram has an error or no layout yet; then the
// title, the diagram's own theme colours and the margin. Pure: the same
// source and style always give the same scene.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "engine/diagram/DiagramSource.h"
#include "engine/diagram/scene/CSSStyle.h"
#include "engine/diagram/scene/DiagramScene.h"
#include "engine/diagram/text/DiagramText.h"
#include "engine/style/PageLayoutStyle.h"

namespace lumard {

namespace DiagramRenderer {

DiagramScene scene(const DiagramSource &source, const PageLayoutStyle &style);

// The scene `draw` makes; when it runs out of memory (std::bad_alloc,
// std::length_error), the error box of `source` saying "the diagram is too
// large", so one diagram never costs the whole page.
DiagramScene withinMemory(const DiagramSource &source, const PageLayoutStyle &style,
                          const std::function<DiagramScene()> &draw);

// The box of a diagram the page's budget leaves out: a note saying so over
// its source.
DiagramScene pastPageBudget(const DiagramSource &source, const PageLayoutStyle &style);

// The label typesetter of a page style: body and bold at 0.9 of its size,
// wrapping at 200 points.
DiagramText labelText(const PageLayoutStyle &style);

// A message above the diagram's source in the code font, in a box framed in
// the error colour when `isError`.
DiagramScene message(std::string_view message, std::u16string_view source, const PageLayoutStyle &style,
                     bool isError);
// What a message box lists of a source: its first 200 lines that show
// (blank ones never do), each cut with an ellipsis at 1,000 characters,
// then a line telling how many more there are.
std::u16string listed(std::u16string_view source);
// The scene moved down under a centred bold title.
DiagramScene titled(const DiagramScene &scene, std::string_view title, const DiagramText &text);
// The room left around every drawn diagram, on each side.
inline constexpr double sceneMargin = 4;
// The scene moved so its items start `margin` from the top left, sized to
// them plus the margin on every side.
DiagramScene normalized(DiagramScene scene, double margin);

}  // namespace DiagramRenderer

namespace DiagramThemeVariables {

// Role colours set by "config.themeVariables.*" entries.
DiagramOverrides overrides(const std::map<std::string, std::string> &config);

}  // namespace DiagramThemeVariables

}  // namespace lumard
