#include "app/releases.h"

#include <exception>
#include <optional>
#include <string_view>

#include "core/json_nesting.h"
#include "core/log_quote.h"

namespace orvelle::app {
namespace {

using json = nlohmann::ordered_json;

constexpr std::string_view kNodeMirrorIndexPath = "/mirrors/node/index.json";
constexpr std::string_view kNodeOfficialIndexPath = "/dist/index.json";
constexpr std::string_view kNodeMirrorDownloadPath = "/mirrors/node/";
constexpr std::string_view kNodeOfficialDownloadPath = "/dist/";
constexpr std::string_view kGitLatestReleasePath = "/repos/git-for-windows/git/releases/latest";
constexpr std::string_view kGitMirrorDownloadPath = "/github-release/git-for-windows/git/LatestRelease/";

constexpr std::string_view kNodeFailure = "could not resolve latest Node.js LTS";

platform::HttpHeaders overlay(platform::HttpHeaders base, const platform::HttpHeaders& over) {
  for (const auto& header : over) {
    bool replaced = false;
    for (auto& existing : base) {
      if (platform::http_header_name_equals(existing.first, header.first)) {
        existing = header;
        replaced = true;
      }
    }
    if (!replaced) base.push_back(header);
  }
  return base;
}

// Python's notion of a true value, which is what the index's "lts" member is read by: false for
// a missing member, false, null, zero, "" and empty containers.
bool is_truthy(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return false;
    case json::value_t::boolean:
      return value.get<bool>();
    case json::value_t::number_integer:
      return value.get<json::number_integer_t>() != 0;
    case json::value_t::number_unsigned:
      return value.get<json::number_unsigned_t>() != 0;
    case json::value_t::number_float:
      return value.get<json::number_float_t>() != 0.0;
    case json::value_t::string:
      return !value.get_ref<const json::string_t&>().empty();  // json::empty() holds a text as one value
    case json::value_t::array:
    case json::value_t::object:
      return !value.empty();
    default:
      return true;
  }
}

bool is_string_starting_with(const json& value, std::string_view prefix) {
  return value.is_string() && value.get_ref<const std::string&>().starts_with(prefix);
}

bool offers_windows_x64_msi(const json& entry) {
  const auto files = entry.find("files");
  if (files == entry.end() || !files->is_array()) return false;
  for (const auto& file : *files) {
    if (file.is_string() && file.get_ref<const std::string&>() == "win-x64-msi") return true;
  }
  return false;
}

// The version of the index's first LTS entry with a Windows x64 MSI; the index lists the newest
// release first.
std::optional<std::string> newest_lts_with_msi(const json& index) {
  for (const auto& entry : index) {
    if (!entry.is_object()) continue;
    const auto version = entry.find("version");
    if (version == entry.end() || !is_string_starting_with(*version, "v")) continue;
    const auto lts = entry.find("lts");
    if (lts == entry.end() || !is_truthy(*lts)) continue;
    if (!offers_windows_x64_msi(entry)) continue;
    return version->get<std::string>();
  }
  return std::nullopt;
}

bool is_git_x64_installer(const std::string& name) {
  return name.starts_with("Git-") && name.ends_with("-64-bit.exe");
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Between `min_parts` and `max_parts` runs of decimal digits joined by single dots, nothing else.
bool is_dotted_numbers(std::string_view text, int min_parts, int max_parts) {
  int parts = 0;
  std::size_t at = 0;
  while (true) {
    const std::size_t start = at;
    while (at < text.size() && is_digit(text[at])) ++at;
    if (at == start) return false;
    ++parts;
    if (at == text.size()) return parts >= min_parts;
    if (text[at] != '.' || parts == max_parts) return false;
    ++at;
  }
}

// The version becomes part of a file name and of two URL paths, so nothing but a plain release
// number ("v22.12.0") is taken from an index.
bool is_release_version(std::string_view version) {
  return version.starts_with("v") && is_dotted_numbers(version.substr(1), 3, 3);
}

// Git for Windows names its installers "Git-2.47.1-64-bit.exe", with a fourth number for a
// follow-up build of the same Git ("Git-2.47.1.2-64-bit.exe"). The name becomes the download's
// file name, so nothing else is taken.
bool is_git_installer_name(std::string_view name) {
  constexpr std::string_view prefix = "Git-";
  constexpr std::string_view suffix = "-64-bit.exe";
  if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix)) {
    return false;
  }
  return is_dotted_numbers(name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()), 3, 4);
}

}  // namespace

json _get_json(const std::string& url, const platform::HttpHeaders& headers, std::chrono::milliseconds timeout) {
  platform::HttpRequest request;
  request.url = url;
  request.headers = overlay({{"User-Agent", _USER_AGENT}}, headers);
  request.connect_timeout_ms = static_cast<int>(timeout.count());
  request.read_timeout_ms = static_cast<int>(timeout.count());

  std::string body;
  try {
    platform::HttpResponse response = platform::send_http_request(request);
    if (response.status() >= 400) {
      throw ReleaseError("HTTP " + std::to_string(response.status()) + " " + response.reason() +
                         " for url: " + url);
    }
    body = response.read_all();  // bounded: an index that never ends fails instead of filling memory
  } catch (const platform::HttpError& e) {
    // Two sources fail alike; the log must tell which one it was.
    throw platform::HttpError(e.kind(), e.timed_out(), url + ": " + e.what());
  }

  if (!core::json_nesting_within(body)) {
    throw ReleaseError("invalid JSON from " + url + ": nested deeper than " + std::to_string(core::kMaxJsonDepth) +
                       " levels");
  }
  try {
    return json::parse(body);
  } catch (const json::exception& e) {
    throw ReleaseError("invalid JSON from " + url + ": " + e.what());
  }
}

ReleaseDownload latest_node_lts_x64_msi(const Endpoints& endpoints, std::chrono::milliseconds timeout) {
  const std::string indexes[] = {
      endpoints.node_mirror + std::string(kNodeMirrorIndexPath),
      endpoints.node_official + std::string(kNodeOfficialIndexPath),
  };
  std::optional<std::string> last_failure;
  for (const std::string& index_url : indexes) {
    json index;
    try {
      index = _get_json(index_url, {}, timeout);
    } catch (const std::exception& e) {
      last_failure = e.what();
      continue;
    }
    if (!index.is_array()) continue;
    const std::optional<std::string> version = newest_lts_with_msi(index);
    if (!version) continue;
    // An index that names something else where its newest release should be is not trusted
    // for an older one either; the caller's fixed release is used instead.
    if (!is_release_version(*version)) {
      throw ReleaseError("refused Node.js version " + core::quoted_for_log(*version) + " from " + index_url +
                         ": not \"v\" and three numbers");
    }

    // The mirror comes first whichever index named the release: it is the fast one from China
    // and carries the same files.
    const std::string filename = "node-" + *version + "-x64.msi";
    return {filename,
            {endpoints.node_mirror + std::string(kNodeMirrorDownloadPath) + *version + "/" + filename,
             endpoints.node_official + std::string(kNodeOfficialDownloadPath) + *version + "/" + filename}};
  }
  if (last_failure) throw ReleaseError(std::string(kNodeFailure) + " (" + *last_failure + ")");
  throw ReleaseError(std::string(kNodeFailure));
}

ReleaseDownload latest_git_windows_x64_exe(const Endpoints& endpoints, std::chrono::milliseconds timeout) {
  const json release = _get_json(endpoints.github_api + std::string(kGitLatestReleasePath),
                                 {{"Accept", "application/vnd.github+json"}}, timeout);
  const auto assets = release.find("assets");  // end() for anything but an object
  if (!release.is_object() || assets == release.end() || !assets->is_array()) {
    throw ReleaseError("unexpected GitHub release payload");
  }
  for (const auto& asset : *assets) {
    if (!asset.is_object()) continue;
    const auto name = asset.find("name");
    const auto download_url = asset.find("browser_download_url");
    if (name == asset.end() || !name->is_string()) continue;
    if (download_url == asset.end() || !download_url->is_string()) continue;
    const std::string& filename = name->get_ref<const std::string&>();
    if (!is_git_x64_installer(filename)) continue;
    if (!is_git_installer_name(filename)) {
      throw ReleaseError("refused Git asset name " + core::quoted_for_log(filename) +
                         ": not \"Git-\", three or four numbers and \"-64-bit.exe\"");
    }
    return {filename,
            {endpoints.git_mirror + std::string(kGitMirrorDownloadPath) + filename, download_url->get<std::string>()}};
  }
  throw ReleaseError("latest release does not contain Git x64 installer asset");
}

}  // namespace orvelle::app
