// A temporary folder for one test, removed with everything in it when the test ends.
#pragma once

#include <filesystem>
#include <string>

#include "core/file_path.h"

namespace orvelle::test_kit {

class TempDir {
 public:
  // `hint` becomes part of the folder name; it may hold non-ASCII text (our users' profile
  // folders often do), so tests can put paths like that through the code under test.
  explicit TempDir(const std::string& hint = "t");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const core::FilePath& path() const { return path_; }
  core::FilePath operator/(const core::FilePath& rel) const { return path_ / rel; }

 private:
  core::FilePath path_;
};

// Reads and writes whole files as bytes.
std::string read_file(const core::FilePath& file);
void write_file(const core::FilePath& file, const std::string& bytes);

// The folder holding the running test executable (fake_tool is built next to it).
core::FilePath test_binary_dir();

}  // namespace orvelle::test_kit
