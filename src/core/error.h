// The base of the exceptions the program throws of its own. Each module names its failures with
// a class of its own (FileSystemError, DownloadError, SettingsError, ...) derived from this one,
// so that a caller can tell ours from the library's and still catch every failure as a
// std::exception. what() is the text for the log and, where a page shows it, for the user.
#pragma once

#include <stdexcept>

namespace orvelle::core {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace orvelle::core
