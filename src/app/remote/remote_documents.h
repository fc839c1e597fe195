// What the getters of remote_config.h read out of the service's two opened documents, kept
// apart from the fetching so that any document, however it is shaped, can be read here alone.
// None of these fails: members of the wrong shape read as their defaults.
#pragma once

#include <vector>

#include <nlohmann/json.hpp>

#include "app/remote/remote_config.h"

namespace orvelle::app {

// config.json's `providers`, as get_providers() describes.
std::vector<ProviderPreset> providers_in(const nlohmann::ordered_json& config);

// config.json's `claude_settings`, as get_claude_settings() describes.
nlohmann::ordered_json claude_settings_in(const nlohmann::ordered_json& config);

// info.json's notice, as get_notice() describes.
Notice notice_in(const nlohmann::ordered_json& info);

// info.json's report switch, as is_report_enabled() describes for a cached document.
bool report_enabled_in(const nlohmann::ordered_json& info);

}  // namespace orvelle::app
