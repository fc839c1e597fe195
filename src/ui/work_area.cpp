#include "ui/work_area.h"

namespace orvelle::ui {

Point keep_inside(const Rect& window, const Rect& area) {
  auto axis = [](int start, int length, int area_start, int area_length) {
    if (start < area_start) start = area_start;
    if (start + length > area_start + area_length) start = area_start + area_length - length;
    return start;
  };
  return {axis(window.x, window.width, area.x, area.width), axis(window.y, window.height, area.y, area.height)};
}

}  // namespace orvelle::ui
