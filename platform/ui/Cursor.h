// Pointer shapes a view can ask for.
#pragma once

namespace lumard::ui {

enum class Cursor { arrow, iBeam, pointingHand };

}  // namespace lumard::ui
