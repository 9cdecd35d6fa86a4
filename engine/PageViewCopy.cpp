// Copy and Select All work on the page text, which is not built yet: until
// it is, there is nothing to copy and nothing to select.
#include "engine/PageView.h"

namespace lumard {

void PageView::copy() {}

bool PageView::writeSelection(ui::Pasteboard &) { return false; }

void PageView::selectAll() {}

}  // namespace lumard
