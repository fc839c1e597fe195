#include "app/remote/version_check.h"

#include <stdexcept>
#include <string>

#include "app/installer_log.h"
#include "core/json/truth.h"
#include "core/log_value_text.h"
#include "core/version_number.h"

namespace orvelle::app {
namespace {

using Json = nlohmann::ordered_json;
using core::VersionNumber;

const Json& member_or(const Json& object, const char* name, const Json& fallback) {
  const auto found = object.find(name);
  return found == object.end() ? fallback : *found;
}

// Announced versions may arrive as JSON numbers (1.3); they are read by their text.
VersionNumber parse_version(const Json& value) { return VersionNumber::parse(core::python_str(value)); }

std::optional<Json> decide(const Json& info, std::string_view running_version) {
  static const Json EMPTY_RECORD = Json::object();
  static const Json EMPTY_TEXT = "";
  if (!info.is_object()) throw std::runtime_error("the information document is not an object");
  const Json& latest = member_or(info, "latest", EMPTY_RECORD);
  if (!latest.is_object()) throw std::runtime_error("latest is not an object: " + core::python_repr(latest));
  const Json& remote_version = member_or(latest, "version", EMPTY_TEXT);
  const Json& min_version = member_or(info, "min_version", EMPTY_TEXT);
  const VersionNumber local = VersionNumber::parse(running_version);

  installer_log().debug("version check: remote=" + core::python_str(remote_version) +
                        ", min=" + core::python_str(min_version) + ", local=" + std::string(running_version) +
                        " \xE2\x86\x92 parsed: " + local.text() + " vs " + parse_version(remote_version).text());

  if (core::json_truth_value(min_version) && parse_version(min_version) > local) {
    installer_log().debug("result: FORCED update (below min_version)");
    Json forced = latest;
    forced["_forced"] = true;
    return forced;
  }
  if (core::json_truth_value(remote_version) && parse_version(remote_version) > local) {
    installer_log().debug("result: update available");
    return latest;
  }
  installer_log().debug("result: no update");
  return std::nullopt;
}

}  // namespace

std::optional<Json> check_version(const Json& info, std::string_view running_version) {
  try {
    return decide(info, running_version);
  } catch (const std::exception& e) {
    installer_log().debug(std::string("_check_version exception: ") + e.what());
    return std::nullopt;
  }
}

}  // namespace orvelle::app
