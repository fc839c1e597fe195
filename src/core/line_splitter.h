// Cuts a stream of bytes into lines. A line ends at LF, CR LF or a lone CR: progress bars
// rewrite their line with a bare CR, and each rewrite should reach the reader as it
// happens rather than when the next LF finally comes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvelle::core {

class LineSplitter {
 public:
  // Appends each line completed by `bytes` to `lines`, without its ending. A CR at the end
  // of `bytes` completes its line at once; an LF that follows in the next piece is then
  // recognised as the second half of CR LF and swallowed.
  void feed(std::string_view bytes, std::vector<std::string>& lines);

  // The text after the last line ending, when there is any (the stream has ended).
  std::optional<std::string> finish();

 private:
  std::string partial_;
  bool after_cr_ = false;
};

}  // namespace orvelle::core
