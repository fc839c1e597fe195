// The order in which a person reads controls on a page: rows from top to bottom, left to right
// inside a row. A row starts with the highest control left over (the leftmost of equally high
// ones) and takes every other one whose vertical centre lies within that control's height.
// Grouping first and sorting each row afterwards keeps the order the same whatever order the
// controls come in, which a pairwise "reads before" comparison could not promise.
#pragma once

#include <cstddef>
#include <vector>

#include "ui/geometry.h"

namespace orvelle::ui {

// Indexes into `boxes` in reading order; ties keep the order of `boxes`.
std::vector<std::size_t> reading_order(const std::vector<Rect>& boxes);

}  // namespace orvelle::ui
