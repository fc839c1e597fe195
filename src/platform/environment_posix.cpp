#include "platform/environment.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "core/percent_expansion.h"
#include "platform/environment_block.h"
#include "platform/environment_lock_posix.h"

extern char** environ;

namespace orvelle::platform {
namespace {

bool valid_name(std::string_view name) {
  return !name.empty() && name.find('=') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

// Callers hold environment_mutex().
std::optional<std::string> find_locked(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

bool is_executable_file(const core::FilePath& p) {
  struct stat info {};
  return ::stat(p.utf8().c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(p.utf8().c_str(), X_OK) == 0;
}

}  // namespace

std::mutex& environment_mutex() {
  static std::mutex mutex;
  return mutex;
}

bool EnvironmentNameLess::operator()(std::string_view a, std::string_view b) const { return a < b; }

std::optional<std::string> find_env(std::string_view name) {
  if (!valid_name(name)) return std::nullopt;
  std::lock_guard lock(environment_mutex());
  return find_locked(std::string(name));
}

std::string get_env(std::string_view name, std::string_view fallback) {
  auto value = find_env(name);
  return value ? std::move(*value) : std::string(fallback);
}

void set_env(std::string_view name, std::string_view value) {
  if (!valid_name(name)) throw std::runtime_error("invalid environment variable name: " + std::string(name));
  std::lock_guard lock(environment_mutex());
  if (::setenv(std::string(name).c_str(), std::string(value).c_str(), 1) != 0) {
    throw std::runtime_error("cannot set environment variable " + std::string(name) + ": " + std::strerror(errno));
  }
}

void unset_env(std::string_view name) {
  if (!valid_name(name)) throw std::runtime_error("invalid environment variable name: " + std::string(name));
  std::lock_guard lock(environment_mutex());
  ::unsetenv(std::string(name).c_str());
}

std::string expand_env(std::string_view text) {
  std::lock_guard lock(environment_mutex());
  return core::expand_percent_references(text, [](std::string_view name) -> std::optional<std::string> {
    if (!valid_name(name)) return std::nullopt;
    return find_locked(std::string(name));
  });
}

char path_list_separator() { return ':'; }

std::string process_path() { return get_env("PATH"); }

void set_process_path(std::string_view value) { set_env("PATH", value); }

std::optional<core::FilePath> find_executable_in(std::string_view name,
                                                 const std::vector<core::FilePath>& directories) {
  if (name.empty()) return std::nullopt;
  const core::FilePath file{std::string(name)};
  if (name.find('/') != std::string_view::npos) {
    return is_executable_file(file) ? std::optional(file) : std::nullopt;
  }
  for (const core::FilePath& dir : directories) {
    if (dir.is_absolute() && is_executable_file(dir / file)) return dir / file;
  }
  return std::nullopt;
}

std::optional<core::FilePath> find_executable_on_path(std::string_view name) {
  const std::string path = process_path();
  std::vector<core::FilePath> directories;
  size_t start = 0;
  for (;;) {
    const size_t end = path.find(':', start);
    directories.emplace_back(path.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return find_executable_in(name, directories);
}

core::FilePath temp_directory() {
  const std::string dir = get_env("TMPDIR");
  return dir.empty() ? core::FilePath("/tmp") : core::FilePath(dir);
}

core::FilePath home_directory() { return core::FilePath(get_env("HOME")); }

EnvironmentMap current_environment() {
  EnvironmentMap map;
  for (const auto& entry : posix_environment_entries(nullptr)) {
    const size_t eq = entry.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    map.emplace(entry.substr(0, eq), entry.substr(eq + 1));
  }
  return map;
}

std::vector<std::string> posix_environment_entries(const EnvironmentMap* environment) {
  std::vector<std::string> entries;
  if (environment) {
    for (const auto& [name, value] : *environment) {
      if (valid_name(name) && value.find('\0') == std::string::npos) entries.push_back(name + "=" + value);
    }
    return entries;
  }
  std::lock_guard lock(environment_mutex());
  for (char** e = environ; e && *e; ++e) entries.emplace_back(*e);
  return entries;
}

}  // namespace orvelle::platform
