#include "ui/reading_order.h"

#include <algorithm>
#include <numeric>

namespace orvelle::ui {

std::vector<std::size_t> reading_order(const std::vector<Rect>& boxes) {
  std::vector<std::size_t> left(boxes.size());
  std::iota(left.begin(), left.end(), std::size_t{0});
  const auto by_position = [&](std::size_t a, std::size_t b) {
    const Rect& ra = boxes[a];
    const Rect& rb = boxes[b];
    if (ra.y != rb.y) return ra.y < rb.y;
    return ra.x < rb.x;
  };
  std::stable_sort(left.begin(), left.end(), by_position);

  std::vector<std::size_t> order;
  order.reserve(boxes.size());
  while (!left.empty()) {
    const Rect& head = boxes[left.front()];
    std::vector<std::size_t> row, rest;
    for (std::size_t i : left) {
      const int centre = boxes[i].y + boxes[i].height / 2;
      const bool in_row = i == left.front() || (centre >= head.y && centre < head.y + std::max(head.height, 1));
      (in_row ? row : rest).push_back(i);
    }
    std::stable_sort(row.begin(), row.end(), [&](std::size_t a, std::size_t b) { return boxes[a].x < boxes[b].x; });
    order.insert(order.end(), row.begin(), row.end());
    left = std::move(rest);
  }
  return order;
}

}  // namespace orvelle::ui
