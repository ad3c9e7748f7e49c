#include "platform/ui.h"

#include <algorithm>

namespace vask {

int AcceptedScrollPosition(const ScrollRecord& r) {
  // A page of 0 reaches the whole range; a negative page (a client area
  // smaller than its margins) can scroll nowhere.
  int top = r.maximum;
  if (r.page > 0) top = r.maximum - r.page + 1;
  if (r.page < 0) top = r.minimum;
  top = std::max(r.minimum, top);
  return std::clamp(r.position, r.minimum, top);
}

}  // namespace vask
