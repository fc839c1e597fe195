// The property both archive targets assert on a member's relative path.
#pragma once

#include <string_view>

#include "core/file_path.h"
#include "fuzz_support.h"

namespace orvelle::fuzz {

// Relative under both path styles, and no part of it can climb out of or leave the folder:
// no ".." or "." part, nothing Windows reads as a drive, stream or device path.
inline void require_inside_folder(const core::FilePath& relative) {
  using core::PathStyle;
  namespace rules = core::path_text_rules;
  const std::string& text = relative.utf8();
  require(!rules::is_absolute(text, PathStyle::posix) && !rules::is_absolute(text, PathStyle::windows),
          "an absolute member path");
  require(rules::root_length(text, PathStyle::windows) == 0, "a member path with a root");
  require(text.find(':') == std::string::npos, "a member path naming a drive or stream");
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t end = rest.find_first_of("/\\");
    const std::string_view part = rest.substr(0, end);
    require(part != ".." && part != ".", "a member path with a dot part");
    require(!part.empty(), "a member path with an empty part");
    require(part.back() != '.' && part.back() != ' ', "a member path part that Windows would shorten");
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
}

}  // namespace orvelle::fuzz
