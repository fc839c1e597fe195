#include "app/settings/webfetch_preflight.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <string>

#include "app/constants.h"
#include "app/installer_log.h"
#include "app/own_user_notes.h"
#include "app/settings/config_manager.h"
#include "core/detached_tasks.h"
#include "core/letter_case.h"
#include "platform/environment.h"
#include "platform/http_client.h"

namespace orvelle::app {
namespace {

using platform::RegistryHive;

std::string preflight_url() {
#ifdef ORVELLE_TESTING_HOOKS
  if (auto url = platform::find_env("ORVELLE_TEST_WEBFETCH_PREFLIGHT_URL"); url && !url->empty()) return *url;
#endif
  return WEBFETCH_PREFLIGHT_URL;
}

bool we_set_it(platform::Registry& registry) {
  auto key = registry.open_for_reading(RegistryHive::current_user, REG_OWN_USER_KEY);
  if (!key) return false;
  auto value = (*key)->read_value(OUR_PREFLIGHT_SKIP_VALUE);
  return value && value->is_string() && value->text == "1";
}

void remember(platform::Registry& registry) {
  auto key = registry.create_for_writing(RegistryHive::current_user, REG_OWN_USER_KEY);
  if (!key) return;  // without the note a removal leaves the setting: never one that is not ours
  (void)(*key)->write_string(OUR_PREFLIGHT_SKIP_VALUE, "1");
}

// The background probe's answer, once it has one.
struct Probe {
  std::mutex mutex;
  std::condition_variable answered;
  bool started = false;
  std::optional<bool> reachable;
};

Probe& probe() {
  static auto* value = new Probe;  // never destroyed: the probe's thread may outlive main
  return *value;
}

core::DetachedTasks& probe_threads() {
  static auto* value = new core::DetachedTasks;
  return *value;
}

bool reachable_now() {
  Probe& p = probe();
  std::unique_lock lock(p.mutex);
  if (!p.started) {
    lock.unlock();
    return webfetch_preflight_reachable();
  }
  p.answered.wait_for(lock, WEBFETCH_PREFLIGHT_TIME_LIMIT * 2, [&p] { return p.reachable.has_value(); });
  return p.reachable.value_or(false);
}

}  // namespace

void start_webfetch_preflight_probe() {
  Probe& p = probe();
  {
    std::lock_guard lock(p.mutex);
    if (p.started) return;
    p.started = true;
  }
  probe_threads().start([&p] {
    const bool reachable = webfetch_preflight_reachable();
    std::lock_guard lock(p.mutex);
    p.reachable = reachable;
    p.answered.notify_all();
  });
}

bool is_anthropic_api(std::string_view base_url) {
  std::string_view rest = base_url;
  if (const auto scheme = rest.find("://"); scheme != std::string_view::npos) rest.remove_prefix(scheme + 3);
  const auto end = rest.find_first_of(":/?#");
  return core::fold_letter_case(rest.substr(0, end)) == "api.anthropic.com";
}

bool webfetch_preflight_reachable(std::chrono::milliseconds time_limit) {
  platform::HttpRequest request;
  request.url = preflight_url();
  request.headers = {{"User-Agent", "Brackwin/1.0"}};
  request.connect_timeout_ms = static_cast<int>(time_limit.count());
  request.read_timeout_ms = static_cast<int>(time_limit.count());
  try {
    platform::send_http_request(request);
    return true;
  } catch (const std::exception&) {
    return false;  // refused, cut off, a certificate that is not the service's, or no answer in time
  }
}

bool webfetch_preflight_skipped() {
  const auto settings = read_settings();
  const auto skip = settings.find(SKIP_WEBFETCH_PREFLIGHT);
  return skip != settings.end() && *skip == true;
}

bool settle_webfetch_preflight(std::string_view base_url, platform::Registry& registry) {
  if (webfetch_preflight_skipped()) return true;
  if (is_anthropic_api(base_url) || reachable_now()) return false;
  auto settings = read_settings();
  settings[SKIP_WEBFETCH_PREFLIGHT] = true;
  write_settings(settings);
  remember(registry);
  installer_log().info(
      "无法访问 Claude Code 的网页域名检查服务 (api.anthropic.com)，已设置 skipWebFetchPreflight，"
      "WebFetch 将不经检查直接访问网页");
  return true;
}

void forget_webfetch_preflight_skip(platform::Registry& registry) {
  if (!we_set_it(registry)) return;
  auto settings = read_settings();
  if (settings.erase(SKIP_WEBFETCH_PREFLIGHT) > 0) write_settings(settings);
  forget_own_user_note(registry, OUR_PREFLIGHT_SKIP_VALUE);
}

}  // namespace orvelle::app
