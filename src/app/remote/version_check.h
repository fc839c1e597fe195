// Whether the information document announces an update for the running version, and whether
// that update is forced. Writes its reasoning to the installer log at DEBUG:
//   version check: remote={remote}, min={min}, local={running} → parsed: (1, 2) vs (1, 3)
//   result: FORCED update (below min_version) | result: update available | result: no update
//   _check_version exception: {text}      (the document's `latest` is not an object)
#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/constants.h"

namespace orvelle::app {

// A copy of the `latest` record when an update is available; when `min_version` is above the
// running version, a copy with "_forced": true added, whatever `latest` says or lacks (so it
// may hold only that member). Nothing when there is no update or the document is malformed.
// `min_version` and `latest.version` count as absent when they are false, 0, null or empty.
std::optional<nlohmann::ordered_json> check_version(const nlohmann::ordered_json& info,
                                                    std::string_view running_version = APP_VERSION);

}  // namespace orvelle::app
