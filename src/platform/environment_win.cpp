#include "platform/environment.h"

#include <windows.h>

#include <algorithm>
#include <stdexcept>

#include "core/utf.h"
#include "platform/environment_block.h"
#include "platform/wide_path.h"
#include "platform/win32_error_text.h"

namespace orvelle::platform {
namespace {

std::optional<std::wstring> find_wide(const std::wstring& name) {
  std::wstring value(256, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD n = GetEnvironmentVariableW(name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::wstring();
    }
    if (n < value.size()) {
      value.resize(n);
      return value;
    }
    value.resize(n);
  }
}

bool valid_name(std::string_view name) {
  return !name.empty() && name.find('=', 1) == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

wchar_t upper_ascii(wchar_t c) { return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 32) : c; }

bool is_file(const core::FilePath& p) {
  const DWORD attributes = GetFileAttributesW(wide_path(p).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool has_directory_part(std::string_view name) { return name.find_first_of("\\/:") != std::string_view::npos; }

bool ends_with_ci(std::string_view text, std::string_view tail) {
  if (tail.empty() || text.size() < tail.size()) return false;
  return core::ascii_lower(text.substr(text.size() - tail.size())) == core::ascii_lower(tail);
}

std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(separator, start);
    parts.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

}  // namespace

bool EnvironmentNameLess::operator()(std::string_view a, std::string_view b) const {
  // Windows keeps its blocks sorted by the upper-case form of the names.
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return upper_ascii(static_cast<unsigned char>(x)) < upper_ascii(static_cast<unsigned char>(y));
  });
}

std::optional<std::string> find_env(std::string_view name) {
  if (name.empty()) return std::nullopt;
  const auto value = find_wide(core::utf8_to_wide(name));
  if (!value) return std::nullopt;
  return core::wide_to_utf8(*value);
}

std::string get_env(std::string_view name, std::string_view fallback) {
  auto value = find_env(name);
  return value ? std::move(*value) : std::string(fallback);
}

void set_env(std::string_view name, std::string_view value) {
  if (!valid_name(name)) throw std::runtime_error("invalid environment variable name: " + std::string(name));
  if (!SetEnvironmentVariableW(core::utf8_to_wide(name).c_str(), core::utf8_to_wide(value).c_str())) {
    const DWORD error = GetLastError();
    throw std::runtime_error("cannot set environment variable " + std::string(name) + ": " + win32_error_text(error));
  }
}

void unset_env(std::string_view name) {
  if (!valid_name(name)) throw std::runtime_error("invalid environment variable name: " + std::string(name));
  SetEnvironmentVariableW(core::utf8_to_wide(name).c_str(), nullptr);
}

std::string expand_env(std::string_view text) {
  const std::wstring source = core::utf8_to_wide(text);
  std::wstring out(source.size() + 256, L'\0');
  for (;;) {
    const DWORD n = ExpandEnvironmentStringsW(source.c_str(), out.data(), static_cast<DWORD>(out.size()));
    if (n == 0) return std::string(text);
    if (n <= out.size()) {
      out.resize(n - 1);  // n counts the terminating NUL
      return core::wide_to_utf8(out);
    }
    out.resize(n);
  }
}

char path_list_separator() { return ';'; }

std::string process_path() { return get_env("PATH"); }

void set_process_path(std::string_view value) { set_env("PATH", value); }

std::optional<core::FilePath> find_executable_in(std::string_view name,
                                                 const std::vector<core::FilePath>& directories) {
  if (name.empty()) return std::nullopt;
  std::vector<std::string> extensions;
  for (auto& ext : split(get_env("PATHEXT", ".COM;.EXE;.BAT;.CMD"), ';')) {
    if (!ext.empty()) extensions.push_back(ext);
  }
  std::vector<std::string> candidates;
  if (std::any_of(extensions.begin(), extensions.end(), [&](const std::string& e) { return ends_with_ci(name, e); })) {
    candidates.emplace_back(name);
  }
  for (const auto& ext : extensions) candidates.push_back(std::string(name) + ext);

  const auto first_file_in = [&](const core::FilePath& dir) -> std::optional<core::FilePath> {
    for (const auto& c : candidates) {
      const auto p = dir / c;
      if (is_file(p)) return p;
    }
    return std::nullopt;
  };

  if (has_directory_part(name)) return first_file_in({});
  for (const core::FilePath& dir : directories) {
    if (dir.empty() || !dir.is_absolute()) continue;
    if (auto found = first_file_in(dir)) return found;
  }
  return std::nullopt;
}

std::optional<core::FilePath> find_executable_on_path(std::string_view name) {
  std::vector<core::FilePath> directories;
  for (auto entry : split(process_path(), ';')) {
    entry.erase(std::remove(entry.begin(), entry.end(), '"'), entry.end());
    directories.emplace_back(entry);
  }
  return find_executable_in(name, directories);
}

core::FilePath temp_directory() {
  wchar_t buffer[MAX_PATH + 2] = {};
  const DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
  std::wstring dir(buffer, n);
  while (dir.size() > 3 && (dir.back() == L'\\' || dir.back() == L'/')) dir.pop_back();
  return path_from_wide(dir);
}

core::FilePath home_directory() {
  const auto value = find_wide(L"USERPROFILE");
  return value ? path_from_wide(*value) : core::FilePath();
}

EnvironmentMap current_environment() {
  EnvironmentMap map;
  wchar_t* block = GetEnvironmentStringsW();
  if (!block) return map;
  for (const wchar_t* p = block; *p; p += wcslen(p) + 1) {
    const std::string entry = core::wide_to_utf8(p);
    // Names may begin with '=' (the hidden per-drive current directories), so the
    // separator is the first '=' after the first character.
    const size_t eq = entry.find('=', 1);
    if (eq == std::string::npos) continue;
    map.emplace(entry.substr(0, eq), entry.substr(eq + 1));
  }
  FreeEnvironmentStringsW(block);
  return map;
}

std::wstring windows_environment_block(const EnvironmentMap& environment) {
  std::wstring block;
  for (const auto& [name, value] : environment) {
    if (!valid_name(name) || value.find('\0') != std::string::npos) continue;
    block += core::utf8_to_wide(name);
    block += L'=';
    block += core::utf8_to_wide(value);
    block += L'\0';
  }
  if (block.empty()) block += L'\0';
  block += L'\0';
  return block;
}

}  // namespace orvelle::platform
