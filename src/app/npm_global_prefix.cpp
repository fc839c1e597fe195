#include "app/npm_global_prefix.h"

#include <string>

#include "core/letter_case.h"
#include "core/path_text.h"
#include "core/utf.h"
#include "platform/environment.h"
#include "platform/file_open.h"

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
  std::optional<core::FilePath> found;
  size_t start = 0;
  while (start <= npmrc_text.size()) {
    size_t end = npmrc_text.find('\n', start);
    if (end == std::string_view::npos) end = npmrc_text.size();
    const std::string line = core::trim_unicode(npmrc_text.substr(start, end - start));
    start = end + 1;
    const size_t equals = line.find('=');
    if (line.empty() || line[0] == '#' || line[0] == ';' || equals == std::string::npos) continue;
    if (core::ascii_lower(core::trim_unicode(line.substr(0, equals))) != "prefix") continue;
    const std::string value = unquoted(core::trim_unicode(line.substr(equals + 1)));
    // npm reads the file top to bottom; the last setting wins.
    if (value.empty() || value.find("${") != std::string::npos) {
      found.reset();
    } else {
      found = core::utf8_to_path(value);
    }
  }
  return found;
}

std::vector<core::FilePath> npm_global_prefixes() {
  std::vector<core::FilePath> prefixes;
  const std::string from_environment = platform::get_env("npm_config_prefix");
  if (!from_environment.empty()) {
    prefixes.push_back(core::utf8_to_path(from_environment));
  } else if (const std::string profile = platform::get_env("USERPROFILE"); !profile.empty()) {
    if (const auto text = platform::read_file(core::utf8_to_path(profile) / ".npmrc")) {
      if (auto prefix = npmrc_prefix(*text)) prefixes.push_back(*std::move(prefix));
    }
  }
  const core::FilePath fallback = core::utf8_to_path(platform::get_env("APPDATA")) / "npm";
  if (prefixes.empty() || !same_folder(prefixes.front(), fallback)) prefixes.push_back(fallback);
  return prefixes;
}

}  // namespace orvelle::app
