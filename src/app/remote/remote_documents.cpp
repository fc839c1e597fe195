#include "app/remote/remote_documents.h"

#include <string>
#include <utility>

#include "app/settings/context_window.h"
#include "core/json/truth.h"
#include "core/utf.h"

namespace orvelle::app {

using Json = nlohmann::ordered_json;

std::vector<ProviderPreset> providers_in(const Json& config) {
  std::vector<ProviderPreset> presets;
  if (!config.is_object()) return presets;
  const auto list = config.find("providers");
  if (list == config.end() || !list->is_array()) return presets;
  for (const Json& entry : *list) {
    if (!entry.is_object()) continue;
    const auto text = [&entry](const char* name, std::string fallback) {
      const auto found = entry.find(name);
      return found != entry.end() && found->is_string() ? found->get<std::string>() : std::move(fallback);
    };
    const auto name = entry.find("name");
    if (name == entry.end() || !name->is_string()) continue;
    ProviderPreset preset;
    preset.name = name->get<std::string>();
    preset.advantage = text("advantage", "");
    preset.website = text("website", "");
    preset.base_url = text("base_url", "");
    preset.default_model = text("default_model", "");
    preset.opus_model = text("opus_model", "");
    preset.sonnet_model = text("sonnet_model", "");
    preset.haiku_model = text("haiku_model", "");
    preset.test_path = text("test_path", "/v1/messages");
    // A whole number of tokens in range, else not given.
    if (const auto window = entry.find("context_window"); window != entry.end() && window->is_number_unsigned()) {
      const std::uint64_t tokens = window->get<std::uint64_t>();
      if (tokens >= MIN_CONTEXT_WINDOW && tokens <= MAX_CONTEXT_WINDOW) preset.context_window = tokens;
    }
    presets.push_back(std::move(preset));
  }
  return presets;
}

Json claude_settings_in(const Json& config) {
  if (!config.is_object()) return Json::object();
  const auto settings = config.find("claude_settings");
  return settings != config.end() && settings->is_object() ? *settings : Json::object();
}

Notice notice_in(const Json& info) {
  Notice notice;
  if (!info.is_object()) return notice;
  const auto text = info.find("notice");
  if (text != info.end() && text->is_string()) notice.text = core::trim_unicode(text->get_ref<const std::string&>());
  const auto level = info.find("notice_level");
  if (level != info.end() && level->is_string()) notice.level = level->get<std::string>();
  return notice;
}

bool report_enabled_in(const Json& info) {
  if (!info.is_object()) return true;
  const auto features = info.find("features");
  if (features == info.end()) return true;
  if (!features->is_object()) return false;
  const auto enabled = features->find("report_enabled");
  return enabled == features->end() || core::json_truth_value(*enabled);
}

}  // namespace orvelle::app
