#pragma once
// Qt input in the programs' terms: keys as virtual-key codes, scroll-bar
// actions as scroll request codes, scroll records applied to a QScrollBar.
#include <functional>

#include "platform/ui.h"

class QScrollBar;

namespace vask {

// The virtual-key code of a Qt key (Left 37, Up 38, Right 39, Down 40, F1 112
// … F24 135, letters and digits as their upper-case characters, + and = 0xBB,
// - 0xBD, [ 0xDB, ] 0xDD); 0 for keys without one.
int VirtualKeyFromQt(int qtKey);

// Applies a record to a bar (range, page and position together) and returns
// the position it accepted. With `disableNoScroll` a bar that cannot scroll
// stays visible but disabled.
int ApplyScrollRecord(QScrollBar* bar, const ScrollRecord& record);

// Calls `request` with the scroll request code and thumb position of every
// user action on the bar, by pointer or by key. The bar itself does not move:
// only the record the program applies in answer moves it.
void ConnectScrollRequests(QScrollBar* bar, const std::function<void(int request, int thumbPosition)>& request);

}  // namespace vask
