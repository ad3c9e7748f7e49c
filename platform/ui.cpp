#include "platform/ui.h"

#include <algorithm>

#include "platform/files_internal.h"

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

// The file layer's monotonic clock (no <chrono>: the code-page build's
// character set cannot take its sources).
std::int64_t Ui::NowMilliseconds() { return files_detail::NowMilliseconds(); }

FileDialogResult TakeChosenPath(FileDialogRequest& request, bool carried, const tstring& path) {
  FileDialogResult r;
  if (!carried) {
    r.fault = ChosenPathFault::notRepresentable;
  } else if (path.size() + 1 > request.capacity) {
    r.fault = ChosenPathFault::tooLong;
    r.tooLongPath = path;
  } else {
    CopyText(request.buffer, request.capacity, path);
    r.ok = true;
  }
  return r;
}

}  // namespace vask
