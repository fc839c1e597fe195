#include "app/npm/claude_tarballs.h"

#include <algorithm>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/npm/claude_code_step.h"
#include "app/npm/claude_platform_package.h"
#include "core/version_number.h"

namespace orvelle::app {
namespace {

using Json = nlohmann::json;

std::optional<Json> parsed(std::string_view text) {
  Json document = Json::parse(text, nullptr, false);
  if (document.is_discarded() || !document.is_object()) return std::nullopt;
  const auto versions = document.find("versions");
  if (versions == document.end() || !versions->is_object()) return std::nullopt;
  return document;
}

std::optional<std::string> text_at(const Json& object, const char* name) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(name);
  if (it == object.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return std::nullopt;
  return it->get<std::string>();
}

// The tarball of `version` in a document: nothing unless it has both an address and an integrity.
std::optional<NpmTarball> tarball(const Json& document, const std::string& name, const std::string& version) {
  const Json& versions = document.at("versions");
  const auto entry = versions.find(version);
  if (entry == versions.end() || !entry->is_object()) return std::nullopt;
  const auto dist = entry->find("dist");
  if (dist == entry->end()) return std::nullopt;
  const std::optional<std::string> url = text_at(*dist, "tarball");
  const std::optional<std::string> integrity = text_at(*dist, "integrity");
  if (!url || !integrity) return std::nullopt;
  return NpmTarball{name, version, *url, *integrity};
}

std::string platform_version_for(const Json& wrapper_entry, const std::string& platform_name,
                                 const std::string& wrapper_version) {
  const auto optional = wrapper_entry.find("optionalDependencies");
  if (optional != wrapper_entry.end() && optional->is_object()) {
    if (const std::optional<std::string> wanted = text_at(*optional, platform_name.c_str())) return *wanted;
  }
  return wrapper_version;
}

}  // namespace

std::optional<ClaudeTarballs> choose_claude_tarballs(std::string_view wrapper_document,
                                                     std::string_view platform_document, std::string_view cpu) {
  const std::optional<Json> wrapper = parsed(wrapper_document);
  const std::optional<Json> platform = parsed(platform_document);
  if (!wrapper || !platform) return std::nullopt;
  const auto tags = wrapper->find("dist-tags");
  if (tags == wrapper->end()) return std::nullopt;
  const std::optional<std::string> latest = text_at(*tags, "latest");
  if (!latest) return std::nullopt;
  const core::VersionNumber ceiling = core::VersionNumber::parse(*latest);

  // Release versions up to "latest", newest first; a pre-release reads as (0) and is never taken.
  std::vector<std::pair<core::VersionNumber, std::string>> candidates;
  for (const auto& [version, entry] : wrapper->at("versions").items()) {
    const core::VersionNumber number = core::VersionNumber::parse(version);
    if (number == core::VersionNumber::parse("0") || number > ceiling) continue;
    candidates.emplace_back(number, version);
  }
  std::sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) { return a.first > b.first; });

  const std::string platform_name = claude_platform_package(cpu);
  for (const auto& [number, version] : candidates) {
    const std::optional<NpmTarball> wrapper_tarball = tarball(*wrapper, CLAUDE_NPM_PACKAGE, version);
    if (!wrapper_tarball) continue;
    const std::string wanted = platform_version_for(wrapper->at("versions").at(version), platform_name, version);
    const std::optional<NpmTarball> platform_tarball = tarball(*platform, platform_name, wanted);
    if (!platform_tarball) continue;
    return ClaudeTarballs{*wrapper_tarball, *platform_tarball, number == ceiling};
  }
  return std::nullopt;
}

}  // namespace orvelle::app
