// Texts and lines in the page's ink, kept readable under a diagram's own
// theme colours: a theme text colour meant for dark boxes must not draw
// white texts and messages on a light page, and a dark box colour must not
// leave its names in dark ink.
#pragma once

#include "engine/diagram/scene/DiagramScene.h"

namespace lumard::ThemeInk {

// When the scene's overrides set any colour, or a shape is filled with a
// colour of the source's own, every text, line and head painted in the
// `text` role takes the contrasting paint of what lies under its middle
// instead: the last filled shape drawn before it there (with the
// translucent highlights of the source's colours under it), or the bare
// page. A scene of the page's colours alone is left as it is.
void keepReadable(DiagramScene &scene);

}  // namespace lumard::ThemeInk
