#include "core/file_path.h"

#include <utility>

namespace orvelle::core {
namespace path_text_rules {
namespace {

bool is_drive_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool has_drive(std::string_view path) { return path.size() >= 2 && is_drive_letter(path[0]) && path[1] == ':'; }

bool is_unc(std::string_view path) {
  return path.size() > 2 && is_separator(path[0], PathStyle::windows) && is_separator(path[1], PathStyle::windows) &&
         !is_separator(path[2], PathStyle::windows);
}

std::size_t separators_from(std::string_view path, std::size_t at, PathStyle style) {
  while (at < path.size() && is_separator(path[at], style)) ++at;
  return at;
}

}  // namespace

bool is_separator(char c, PathStyle style) { return c == '/' || (style == PathStyle::windows && c == '\\'); }

std::size_t root_length(std::string_view path, PathStyle style) {
  if (style == PathStyle::posix) return separators_from(path, 0, style);
  std::size_t name = 0;
  if (has_drive(path)) {
    name = 2;
  } else if (is_unc(path)) {
    name = 2;
    while (name < path.size() && !is_separator(path[name], style)) ++name;
  }
  return separators_from(path, name, style);
}

std::string normalized(std::string path, PathStyle style) {
  if (style == PathStyle::windows) {
    for (char& c : path) {
      if (c == '/') c = '\\';
    }
  }
  return path;
}

bool is_absolute(std::string_view path, PathStyle style) {
  if (style == PathStyle::posix) return !path.empty() && path[0] == '/';
  return (has_drive(path) && path.size() > 2 && is_separator(path[2], style)) || is_unc(path);
}

std::string joined(std::string_view base, std::string_view part, PathStyle style) {
  if (part.empty()) return std::string(base);
  if (base.empty() || is_absolute(part, style)) return std::string(part);
  if (root_length(part, style) > 0) {
    // "\x" keeps the drive it is joined to; "D:x" stands on its own.
    if (style == PathStyle::windows && is_separator(part[0], style)) {
      const std::size_t drive = has_drive(base) ? 2 : 0;
      return std::string(base.substr(0, drive)) + std::string(part);
    }
    return std::string(part);
  }
  std::string out(base);
  const bool bare_drive = style == PathStyle::windows && base.size() == 2 && has_drive(base);
  if (!is_separator(out.back(), style) && !bare_drive) out += style == PathStyle::windows ? '\\' : '/';
  out += part;
  return out;
}

std::string_view parent(std::string_view path, PathStyle style) {
  const std::size_t root = root_length(path, style);
  if (path.size() == root) return path;
  std::size_t end = path.size();
  if (!is_separator(path[end - 1], style)) {
    while (end > root && !is_separator(path[end - 1], style)) --end;
  }
  while (end > root && is_separator(path[end - 1], style)) --end;
  return path.substr(0, end);
}

std::string_view filename(std::string_view path, PathStyle style) {
  const std::size_t root = root_length(path, style);
  std::size_t start = path.size();
  while (start > root && !is_separator(path[start - 1], style)) --start;
  return path.substr(start);
}

std::string_view extension(std::string_view filename) {
  if (filename == "." || filename == "..") return {};
  const std::size_t dot = filename.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return filename.substr(dot);
}

}  // namespace path_text_rules

FilePath::FilePath(std::string utf8) : text_(path_text_rules::normalized(std::move(utf8), native_path_style())) {}

bool FilePath::is_absolute() const { return path_text_rules::is_absolute(text_, native_path_style()); }

FilePath FilePath::parent_path() const { return FilePath(path_text_rules::parent(text_, native_path_style())); }

FilePath FilePath::filename() const { return FilePath(path_text_rules::filename(text_, native_path_style())); }

std::string FilePath::extension() const {
  return std::string(path_text_rules::extension(path_text_rules::filename(text_, native_path_style())));
}

FilePath& FilePath::operator/=(const FilePath& part) {
  text_ = path_text_rules::joined(text_, part.text_, native_path_style());
  return *this;
}

}  // namespace orvelle::core
