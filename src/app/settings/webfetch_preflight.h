// Before WebFetch fetches a page, Claude Code asks Anthropic's service whether the page's domain
// may be fetched (api.anthropic.com, whatever provider is configured). From a network that
// reaches no Anthropic host, as in mainland China, every fetch then ends in "Unable to verify if
// domain ... is safe to fetch". Claude Code's top-level setting skipWebFetchPreflight skips
// that question. It is set only for a provider other than Anthropic's own API, and only when the
// service cannot be reached from here; the session user's HKEY_CURRENT_USER remembers that we
// set it, so removing the provider takes away only a setting we made.
#pragma once

#include <chrono>
#include <string_view>

#include "platform/registry.h"

namespace orvelle::app {

inline constexpr const char* SKIP_WEBFETCH_PREFLIGHT = "skipWebFetchPreflight";
// Where Claude Code asks; any answer at all means the question gets through.
inline constexpr const char* WEBFETCH_PREFLIGHT_URL =
    "https://api.anthropic.com/api/web/domain_info?domain=example.com";
inline constexpr std::chrono::milliseconds WEBFETCH_PREFLIGHT_TIME_LIMIT{5000};
// Under REG_OWN_USER_KEY (app/constants.h): "1" while the setting is ours.
inline constexpr const char* OUR_PREFLIGHT_SKIP_VALUE = "SkippedWebFetchPreflight";

// Whether `base_url` is Anthropic's own API (host api.anthropic.com, any letter case).
bool is_anthropic_api(std::string_view base_url);

// Whether Claude Code's question gets any HTTP answer within `time_limit`. Test builds ask
// ORVELLE_TEST_WEBFETCH_PREFLIGHT_URL instead when it is set.
bool webfetch_preflight_reachable(std::chrono::milliseconds time_limit = WEBFETCH_PREFLIGHT_TIME_LIMIT);

// Asks once in the background, so that the wizard's save need not wait for the answer; the
// answer is kept for settle_webfetch_preflight. Later calls do nothing.
void start_webfetch_preflight_probe();

// After a provider with `base_url` was saved: for another provider than Anthropic's, when the
// question cannot get through and the settings do not set skipWebFetchPreflight yet, sets it,
// remembers that we did and logs why. The question is asked here unless the background probe
// was started, whose answer it then waits for (at most the time limit). Returns whether the
// settings now skip the question.
// Throws SettingsError when the settings cannot be written.
bool settle_webfetch_preflight(std::string_view base_url, platform::Registry& registry = platform::system_registry());

// With the provider's removal: takes skipWebFetchPreflight out again when we set it.
void forget_webfetch_preflight_skip(platform::Registry& registry = platform::system_registry());

// Whether the settings skip the question (skipWebFetchPreflight is true).
bool webfetch_preflight_skipped();

}  // namespace orvelle::app
