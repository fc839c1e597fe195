#include "app/npm/npm_global_prefix.h"

#include <string>

#include "core/config_ini.h"
#include "core/letter_case.h"
#include "core/path_text.h"
#include "platform/environment.h"
#include "platform/file_open.h"
#include "platform/session_user.h"

namespace orvelle::app {
namespace {

std::string unquoted(std::string value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

bool same_folder(const core::FilePath& a, const core::FilePath& b) {
  return core::equal_ignoring_letter_case(core::path_to_utf8(a), core::path_to_utf8(b));
}

}  // namespace

std::optional<core::FilePath> npmrc_prefix(std::string_view npmrc_text) {
  return npmrc_folder_setting(npmrc_text, "prefix");
}

std::optional<core::FilePath> npmrc_folder_setting(std::string_view npmrc_text, const std::string& name) {
  // .npmrc is ini text read top to bottom, the last setting winning: config.ini's own rules.
  const core::ConfigMap settings = core::parse_config_ini(npmrc_text);
  const auto setting = settings.find(name);
  if (setting == settings.end()) return std::nullopt;
  const std::string value = unquoted(setting->second);
  if (value.empty() || value.find("${") != std::string::npos) return std::nullopt;
  return core::utf8_to_path(value);
}

std::vector<core::FilePath> npm_global_prefixes() {
  std::vector<core::FilePath> prefixes;
  const std::string from_environment = platform::get_user_env("npm_config_prefix");
  if (!from_environment.empty()) {
    prefixes.push_back(core::utf8_to_path(from_environment));
  } else if (const std::string profile = platform::get_user_env("USERPROFILE"); !profile.empty()) {
    if (const auto text = platform::read_file(core::utf8_to_path(profile) / ".npmrc")) {
      if (auto prefix = npmrc_prefix(*text)) prefixes.push_back(*std::move(prefix));
    }
  }
  const core::FilePath fallback = core::utf8_to_path(platform::get_user_env("APPDATA")) / "npm";
  if (prefixes.empty() || !same_folder(prefixes.front(), fallback)) prefixes.push_back(fallback);
  return prefixes;
}

}  // namespace orvelle::app
