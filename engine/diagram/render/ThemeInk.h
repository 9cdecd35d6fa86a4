// Texts and lines in the page's ink, kept readable under a diagram's own
// theme colours: a theme text colour meant for dark boxes must not draw
// white texts and messages on a light page, and a dark box colour must not
// leave its names in dark ink.
#pragma once

#include "engine/diagram/scene/DiagramScene.h"

namespace lumard::ThemeInk {

// When the scene's overrides set any colour, every text, line and head
// painted in the `text` role takes the contrasting paint of what lies
// under its middle instead: the last filled shape drawn before it there,
// or the bare page. A scene without overrides is left as it is.
void keepReadable(DiagramScene &scene);

}  // namespace lumard::ThemeInk
