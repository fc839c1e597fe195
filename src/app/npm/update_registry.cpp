#include "app/npm/update_registry.h"

#include <exception>
#include <optional>
#include <vector>

#include "app/constants.h"
#include "app/npm/claude_platform_package.h"
#include "app/npm/npm_global_prefix.h"
#include "app/own_user_notes.h"
#include "core/letter_case.h"
#include "core/path_text.h"
#include "core/utf.h"
#include "platform/acting_as_session_user.h"
#include "platform/atomic_file.h"
#include "platform/file_open.h"
#include "platform/file_system.h"
#include "platform/session_user.h"

namespace orvelle::app {
namespace {

using platform::RegistryHive;

std::string registry_line(const std::string& url) { return "registry=" + url; }

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(line);
    start = end + 1;
  }
  return lines;
}

std::optional<std::string> our_note(platform::Registry& registry) {
  auto key = registry.open_for_reading(RegistryHive::current_user, REG_OWN_USER_KEY);
  if (!key) return std::nullopt;
  auto value = (*key)->read_value(OUR_NPM_REGISTRY_VALUE);
  if (!value || !value->is_string() || value->text.empty()) return std::nullopt;
  return value->text;
}

bool write_note(platform::Registry& registry, const std::string& url) {
  auto key = registry.create_for_writing(RegistryHive::current_user, REG_OWN_USER_KEY);
  return key && static_cast<bool>((*key)->write_string(OUR_NPM_REGISTRY_VALUE, url));
}

// The file's text; "" when it does not exist; nothing when it cannot be read.
std::optional<std::string> read_npmrc(const core::FilePath& file) {
  const auto status = platform::file_status(file);
  if (!status) return status.error().is_absent() ? std::optional<std::string>("") : std::nullopt;
  return platform::read_file(file);
}

// The line ending the file already uses; npm's own is "\n".
std::string_view line_end_of(std::string_view text) {
  return text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
}

}  // namespace

void keep_registry_for_updates(WorkerReporter& r, const std::string& registry_url, platform::Registry& registry) {
  if (registry_url == OFFICIAL_NPM_REGISTRY_URL || user_npm_environment_value("registry")) return;
  const core::FilePath file = user_npmrc_path();
  const std::optional<std::string> text = read_npmrc(file);
  if (!text || npmrc_value(*text, "registry")) return;
  // npm's global configuration ({prefix}\etc\npmrc) is the user's choice as well.
  for (const core::FilePath& prefix : npm_global_prefixes()) {
    const std::optional<std::string> global = platform::read_file(prefix / "etc" / "npmrc");
    if (global && npmrc_value(*global, "registry")) return;
  }
  // The note first: a line we could not later tell for ours is never written.
  if (!write_note(registry, registry_url)) return;
  const std::string end(line_end_of(*text));
  std::string bytes = *text;
  if (!bytes.empty() && !bytes.ends_with('\n')) bytes += end;
  bytes += registry_line(registry_url) + end;
  try {
    const platform::ActingAsSessionUser as_the_user;
    platform::replace_file_atomically(file, bytes);
  } catch (const std::exception& e) {
    forget_own_user_note(registry, OUR_NPM_REGISTRY_VALUE);
    r.log("无法写入 " + core::path_to_utf8(file) + ": " + e.what(), LEVEL_WARN);
    return;
  }
  r.log("Claude Code 的自动更新将使用 " + registry_url + "（已写入 " + core::path_to_utf8(file) + " 的 registry）。");
}

void forget_registry_for_updates(WorkerReporter& r, platform::Registry& registry) {
  const std::optional<std::string> ours = our_note(registry);
  if (!ours) return;
  forget_own_user_note(registry, OUR_NPM_REGISTRY_VALUE);
  const core::FilePath file = user_npmrc_path();
  const std::optional<std::string> text = read_npmrc(file);
  if (!text || text->empty()) return;
  const std::string end(line_end_of(*text));
  std::string kept;
  bool found = false;
  bool anything_else = false;
  for (const std::string& line : lines_of(*text)) {
    if (!found && core::trim_unicode(line) == registry_line(*ours)) {
      found = true;
      continue;
    }
    if (!core::trim_unicode(line).empty()) anything_else = true;
    kept += line + end;
  }
  if (!found) return;
  try {
    const platform::ActingAsSessionUser as_the_user;
    if (anything_else) {
      platform::replace_file_atomically(file, kept);
    } else {
      platform::remove(file);
    }
  } catch (const std::exception& e) {
    r.log("无法写入 " + core::path_to_utf8(file) + ": " + e.what(), LEVEL_WARN);
    return;
  }
  r.log("已从 " + core::path_to_utf8(file) + " 删除安装时写入的 " + registry_line(*ours) + "。");
}

}  // namespace orvelle::app
