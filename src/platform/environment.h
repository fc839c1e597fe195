// The process environment: variables, PATH, and the few directories that come from it.
//
// Every function here may be called from several threads at once. On Windows the Win32
// environment functions take the process's own lock. On Linux getenv/setenv are not
// thread-safe, so every access made through this header (and every child started by
// platform/process.h with an inherited environment) goes through one process-wide mutex.
// Code that calls getenv/setenv directly is outside that guard; keep such calls to start-up.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_path.h"

namespace orvelle::platform {

// Orders variable names the way the platform compares them: without regard to case on
// Windows (where "Path" and "PATH" are one variable), byte by byte elsewhere.
struct EnvironmentNameLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const;
};

// A whole environment, name to value; the input from which a child's block is built.
using EnvironmentMap = std::map<std::string, std::string, EnvironmentNameLess>;

// A variable's value, or nothing when it is not set (an empty value is a value).
std::optional<std::string> find_env(std::string_view name);

// A variable's value, or `fallback` when it is not set.
std::string get_env(std::string_view name, std::string_view fallback = {});

// Sets or removes a variable of this process; children started later inherit the change.
// Throws std::runtime_error (with the reason) when the name is not acceptable.
void set_env(std::string_view name, std::string_view value);
void unset_env(std::string_view name);

// Replaces %NAME% references with the values of set variables; a reference to a variable
// that is not set stays as written ("%UNSET%" stays "%UNSET%").
std::string expand_env(std::string_view text);

// What separates the folders of a PATH value: ';' on Windows, ':' elsewhere.
char path_list_separator();

// This process's own PATH ("" when unset), and its replacement.
std::string process_path();
void set_process_path(std::string_view value);

// The first file named `name` on this process's PATH that the platform would run: on
// Windows `name` itself when it already ends in one of the PATHEXT extensions, then `name`
// with each PATHEXT extension in turn (".COM;.EXE;.BAT;.CMD" when PATHEXT is unset); on
// Linux a regular file with an execute permission. Only absolute PATH entries are
// searched: an empty or relative entry would mean the current directory. A `name` with a
// directory part is checked as given instead of searched.
std::optional<core::FilePath> find_executable_on_path(std::string_view name);

// The same search over `directories` in their order, in place of this process's PATH: for
// the PATH another process will have (a new terminal's, read from the registry).
std::optional<core::FilePath> find_executable_in(std::string_view name, const std::vector<core::FilePath>& directories);

// GetTempPathW on Windows; TMPDIR, or /tmp, elsewhere.
core::FilePath temp_directory();

// USERPROFILE on Windows, HOME elsewhere; empty when unset.
core::FilePath home_directory();

// A copy of the whole environment of this process.
EnvironmentMap current_environment();

}  // namespace orvelle::platform
