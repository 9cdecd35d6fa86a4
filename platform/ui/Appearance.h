// Light or dark, as the window (and so every view in it) is shown.
#pragma once

namespace lumard::ui {

enum class Appearance { light, dark };

}  // namespace lumard::ui
