#include "app/npm/claude_program.h"

#include <exception>

#include <nlohmann/json.hpp>

#include "app/detect/checks.h"
#include "app/node_git/install_folders.h"
#include "app/npm/npm_child.h"
#include "app/npm/npm_global_prefix.h"
#include "core/letter_case.h"
#include "core/path_text.h"
#include "core/utf.h"
#include "core/version_text.h"
#include "platform/file_open.h"
#include "platform/file_system.h"
#include "platform/process.h"

namespace orvelle::app {
namespace {

constexpr const char* DEFAULT_BIN = "bin/claude.exe";

std::string last_line(const std::string& text) {
  const std::string trimmed = core::trim_unicode(text);
  const size_t newline = trimmed.find_last_of("\r\n");
  return newline == std::string::npos ? trimmed : core::trim_unicode(trimmed.substr(newline + 1));
}

bool same_folder(const core::FilePath& a, const core::FilePath& b) {
  return core::equal_ignoring_letter_case(core::path_to_utf8(a), core::path_to_utf8(b));
}

// The relative path `bin` gives for "claude", when it stays inside the package.
std::string bin_entry(const core::FilePath& package_dir) {
  const std::optional<std::string> bytes = platform::read_file(package_dir / "package.json");
  if (!bytes) return DEFAULT_BIN;
  try {
    const auto json = nlohmann::json::parse(*bytes);
    const auto bin = json.find("bin");
    if (bin == json.end()) return DEFAULT_BIN;
    std::string entry;
    if (bin->is_string()) {
      entry = bin->get<std::string>();
    } else if (bin->is_object() && bin->contains("claude") && (*bin)["claude"].is_string()) {
      entry = (*bin)["claude"].get<std::string>();
    }
    // A package file names a path under the package, never one outside it.
    if (entry.empty() || entry.find("..") != std::string::npos || entry.find(':') != std::string::npos ||
        entry.front() == '/' || entry.front() == '\\') {
      return DEFAULT_BIN;
    }
    return entry;
  } catch (const std::exception&) {
    return DEFAULT_BIN;
  }
}

}  // namespace

core::FilePath claude_package_dir_in(const core::FilePath& prefix) {
  return prefix / "node_modules" / "@anthropic-ai" / "claude-code";
}

std::optional<core::FilePath> npm_reported_prefix(const std::string& npm, std::chrono::milliseconds limit) {
  platform::RunOptions options;
  options.time_limit = limit;
  options.environment = npm_child_environment();
  options.working_directory = npm_working_directory();
  options.output_encoding = platform::OutputEncoding::utf8;
  options.run_as = platform::RunAs::signed_in_user;
  const platform::RunResult result = platform::run_and_wait({npm, "config", "get", "prefix"}, options);
  if (!result.ok() || result.exit_code != 0) return std::nullopt;
  // npm may print notices before its answer; the answer is the last line.
  const core::FilePath prefix = core::utf8_to_path(last_line(result.stdout_text));
  if (prefix.empty() || !prefix.is_absolute() || !platform::is_directory(prefix)) return std::nullopt;
  return prefix;
}

std::vector<core::FilePath> claude_package_dirs(std::chrono::milliseconds limit) {
  std::vector<core::FilePath> prefixes;
  try {
    if (const std::optional<std::string> npm = get_npm_path()) {
      if (auto prefix = npm_reported_prefix(*npm, limit)) prefixes.push_back(*std::move(prefix));
    }
  } catch (const platform::ProcessStartError&) {
    // An npm that cannot start has no answer; the prefixes it would read are tried below.
  }
  for (core::FilePath& prefix : npm_global_prefixes()) prefixes.push_back(std::move(prefix));

  std::vector<core::FilePath> dirs;
  for (const core::FilePath& prefix : prefixes) {
    const core::FilePath dir = claude_package_dir_in(prefix);
    if (!platform::is_directory(dir)) continue;
    bool seen = false;
    for (const core::FilePath& known : dirs) seen = seen || same_folder(known, dir);
    if (!seen) dirs.push_back(dir);
  }
  return dirs;
}

std::vector<std::string> claude_program_command(const core::FilePath& package_dir) {
  const std::string entry = bin_entry(package_dir);
  const std::string program = core::path_to_utf8(package_dir / core::utf8_to_path(entry));
  if (core::fold_letter_case(entry).ends_with(".exe")) return {program};
  return {core::path_to_utf8(node_program()), program};
}

std::optional<std::string> claude_version_of(std::vector<std::string> command, std::chrono::milliseconds limit) {
  command.push_back("--version");
  platform::RunOptions options;
  options.time_limit = limit;
  options.run_as = platform::RunAs::signed_in_user;
  const platform::RunResult result = platform::run_and_wait(command, options);
  if (!result.ok() || result.exit_code != 0) return std::nullopt;
  std::string text = core::trim_unicode(result.stdout_text);
  if (!core::first_three_part_version(text)) return std::nullopt;
  return text;
}

std::optional<std::string> runnable_claude_version_in(const std::vector<core::FilePath>& package_dirs,
                                                      std::chrono::milliseconds limit) {
  for (const core::FilePath& dir : package_dirs) {
    if (auto version = claude_version_of(claude_program_command(dir), limit)) return version;
  }
  return std::nullopt;
}

std::optional<std::string> runnable_claude_version(std::chrono::milliseconds limit) {
  return runnable_claude_version_in(claude_package_dirs(limit), limit);
}

}  // namespace orvelle::app
