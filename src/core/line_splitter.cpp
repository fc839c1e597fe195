#include "core/line_splitter.h"

namespace orvelle::core {

void LineSplitter::feed(std::string_view bytes, std::vector<std::string>& lines) {
  for (char c : bytes) {
    if (c == '\n' && after_cr_) {
      after_cr_ = false;
      continue;
    }
    after_cr_ = false;
    if (c == '\n' || c == '\r') {
      lines.push_back(std::move(partial_));
      partial_.clear();
      after_cr_ = (c == '\r');
      continue;
    }
    partial_ += c;
  }
}

std::optional<std::string> LineSplitter::finish() {
  after_cr_ = false;
  if (partial_.empty()) return std::nullopt;
  std::string rest = std::move(partial_);
  partial_.clear();
  return rest;
}

}  // namespace orvelle::core
