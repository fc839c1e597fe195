// A temporary folder for one test, removed with everything in it when the test ends.
#pragma once

#include <filesystem>
#include <string>

namespace orvelle::test_kit {

class TempDir {
 public:
  // `hint` becomes part of the folder name; it may hold non-ASCII text (our users' profile
  // folders often do), so tests can put paths like that through the code under test.
  explicit TempDir(const std::string& hint = "t");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& rel) const { return path_ / rel; }

 private:
  std::filesystem::path path_;
};

// Reads and writes whole files as bytes.
std::string read_file(const std::filesystem::path& file);
void write_file(const std::filesystem::path& file, const std::string& bytes);

// The folder holding the running test executable (fake_tool is built next to it).
std::filesystem::path test_binary_dir();

}  // namespace orvelle::test_kit
