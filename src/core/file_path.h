// A path of the file system, held as UTF-8 text in the form the platform writes paths
// (backslashes on Windows). Only the text is handled here; the file system itself is asked
// through platform/file_system.h.
#pragma once

#include <compare>
#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>

namespace orvelle::core {

enum class PathStyle { posix, windows };

// The style of the platform the program was built for.
PathStyle native_path_style();

// The text rules behind FilePath, for either style, so both can be checked on any platform.
// Windows: "\" and "/" separate, a root is "C:", "C:\", "\" or "\\server\"; POSIX: "/" only.
namespace path_text_rules {
bool is_separator(char c, PathStyle style);
std::size_t root_length(std::string_view path, PathStyle style);
std::string normalized(std::string path, PathStyle style);  // Windows: every "/" becomes "\"
std::string joined(std::string_view base, std::string_view part, PathStyle style);
std::string_view parent(std::string_view path, PathStyle style);
std::string_view filename(std::string_view path, PathStyle style);
std::string_view extension(std::string_view filename);
bool is_absolute(std::string_view path, PathStyle style);
}  // namespace path_text_rules

template <class T>
concept StandardPathLike = requires(const T& p) {
  { p.u8string() } -> std::same_as<std::u8string>;
  p.root_name();
};

class FilePath {
 public:
  FilePath() = default;
  FilePath(std::string utf8);
  FilePath(std::string_view utf8) : FilePath(std::string(utf8)) {}
  FilePath(const char* utf8) : FilePath(std::string(utf8)) {}
  // From, to and compared with a std::filesystem::path, which tools and tests use, without
  // this header needing <filesystem>.
  template <StandardPathLike StandardPath>
  FilePath(const StandardPath& p) : FilePath(from_u8(p.u8string())) {}
  template <StandardPathLike StandardPath>
  requires std::constructible_from<StandardPath, std::u8string>
  operator StandardPath() const { return StandardPath(std::u8string(text_.begin(), text_.end())); }
  template <StandardPathLike StandardPath>
  friend bool operator==(const FilePath& a, const StandardPath& b) {
    return a == FilePath(b);
  }

  const std::string& utf8() const { return text_; }
  bool empty() const { return text_.empty(); }
  bool is_absolute() const;

  FilePath parent_path() const;
  bool has_parent_path() const { return !parent_path().empty(); }
  FilePath filename() const;
  std::string extension() const;  // ".exe", or empty

  FilePath& operator/=(const FilePath& part);
  friend FilePath operator/(FilePath base, const FilePath& part) { return base /= part; }

  friend bool operator==(const FilePath&, const FilePath&) = default;
  friend std::strong_ordering operator<=>(const FilePath&, const FilePath&) = default;

 private:
  static std::string from_u8(const std::u8string& text) { return std::string(text.begin(), text.end()); }

  std::string text_;
};

}  // namespace orvelle::core
