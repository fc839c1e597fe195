#include "app/config_manager.h"

#include <mutex>
#include <variant>

#include "core/json_document.h"
#include "core/json_indented.h"
#include "core/path_text.h"
#include "core/utf.h"
#include "platform/file_system.h"
#include "platform/atomic_file.h"
#include "platform/environment.h"
#include "platform/file_open.h"

namespace orvelle::app {
namespace {

using Json = nlohmann::ordered_json;

// The members a provider configuration consists of, in the order they are first written.
constexpr const char* kBaseUrl = "ANTHROPIC_BASE_URL";
constexpr const char* kAuthToken = "ANTHROPIC_AUTH_TOKEN";
constexpr const char* kModel = "ANTHROPIC_MODEL";
constexpr const char* kSonnetModel = "ANTHROPIC_DEFAULT_SONNET_MODEL";
constexpr const char* kOpusModel = "ANTHROPIC_DEFAULT_OPUS_MODEL";
constexpr const char* kHaikuModel = "ANTHROPIC_DEFAULT_HAIKU_MODEL";
constexpr const char* kProviderName = "PROVIDER_NAME";
constexpr const char* kOnboarded = "hasCompletedOnboarding";

std::mutex test_path_mutex;
core::FilePath test_path;  // guarded by test_path_mutex

// What is at the settings path before a change.
struct LoadedSettings {
  enum class State { absent, usable, unusable };
  State state = State::absent;
  Json data = Json::object();
  std::string problem;  // why an existing file is unusable
};

LoadedSettings unusable(std::string problem) {
  LoadedSettings loaded;
  loaded.state = LoadedSettings::State::unusable;
  loaded.problem = std::move(problem);
  return loaded;
}

LoadedSettings load(const core::FilePath& file) {
  const platform::FileStatus status = platform::file_status(file);
  if (status.kind == platform::FileStatus::Kind::unknown) return unusable("cannot be examined: " + status.problem);
  if (status.kind != platform::FileStatus::Kind::regular) return {};

  const std::optional<std::string> bytes = platform::read_file(file);
  if (!bytes) return unusable("cannot be read");

  auto parsed = core::parse_json_document(*bytes);
  if (auto* error = std::get_if<core::JsonDocumentError>(&parsed)) return unusable(error->reason);
  Json& data = std::get<Json>(parsed);
  if (!data.is_object()) return unusable("its top level is not a JSON object");
  if (const auto env = data.find("env"); env != data.end() && !env->is_object()) {
    return unusable("its \"env\" member is not a JSON object");
  }
  LoadedSettings loaded;
  loaded.state = LoadedSettings::State::usable;
  loaded.data = std::move(data);
  return loaded;
}

// The settings of a file about to be changed; an unusable file stops the change.
Json load_for_change(const core::FilePath& file) {
  LoadedSettings loaded = load(file);
  if (loaded.state == LoadedSettings::State::unusable) {
    throw SettingsError("the settings file " + core::path_to_utf8(file) + " is unreadable (" +
                        loaded.problem + "); it was left unchanged");
  }
  return std::move(loaded.data);
}

void store(const core::FilePath& file, const Json& data) {
  try {
    platform::create_directories(file.parent_path());
    platform::replace_file_atomically(file, core::write_indented_json(data));
  } catch (const platform::FileSystemError& e) {
    throw SettingsError(e.what());
  } catch (const platform::FileReplaceError& e) {
    throw SettingsError(e.what());
  }
}

std::string_view without_trailing_slashes(std::string_view url) {
  while (!url.empty() && url.back() == '/') url.remove_suffix(1);
  return url;
}

void set_when_given(Json& env, const char* name, std::string_view value) {
  if (!value.empty()) env[name] = std::string(value);
}

// Python's notion of an empty value, which decides whether a section of the defaults counts.
bool holds_something(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return false;
    case Json::value_t::boolean: return value.get<bool>();
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return value.get<double>() != 0.0;
    case Json::value_t::string:
    case Json::value_t::array:
    case Json::value_t::object: return !value.empty();
    default: return false;
  }
}

void merge_defaults(Json& settings, const Json& defaults) {
  if (const auto env = defaults.find("env"); env != defaults.end() && holds_something(*env)) {
    if (!env->is_object()) throw SettingsError("the \"env\" defaults are not an object");
    if (!settings.contains("env")) settings["env"] = Json::object();
    Json& file_env = settings["env"];
    for (const auto& [name, value] : env->items()) {
      if (!file_env.contains(name)) file_env[name] = value;
    }
  }
  if (const auto days = defaults.find("cleanupPeriodDays"); days != defaults.end()) {
    if (!settings.contains("cleanupPeriodDays")) settings["cleanupPeriodDays"] = *days;
  }
  const auto permissions = defaults.find("permissions");
  if (permissions == defaults.end() || !holds_something(*permissions)) return;
  if (!permissions->is_object()) throw SettingsError("the \"permissions\" defaults are not an object");
  if (!settings.contains("permissions")) settings["permissions"] = Json::object();
  Json& file_permissions = settings["permissions"];
  if (!file_permissions.is_object()) throw SettingsError("the file's \"permissions\" is not an object");
  for (const char* list_name : {"allow", "deny"}) {
    const auto given = permissions->find(list_name);
    if (given == permissions->end()) continue;
    if (!given->is_array()) throw SettingsError(std::string("the \"") + list_name + "\" defaults are not a list");
    if (!file_permissions.contains(list_name)) file_permissions[list_name] = Json::array();
    Json& list = file_permissions[list_name];
    if (!list.is_array()) throw SettingsError(std::string("the file's \"") + list_name + "\" is not a list");
    for (const Json& entry : *given) {
      bool held = false;
      for (const Json& existing : list) held = held || existing == entry;
      if (!held) list.push_back(entry);
    }
  }
}

}  // namespace

core::FilePath claude_settings_path() {
  {
    std::lock_guard lock(test_path_mutex);
    if (!test_path.empty()) return test_path;
  }
  const std::optional<std::string> profile = platform::find_env("USERPROFILE");
  const core::FilePath home = profile && !profile->empty() ? core::utf8_to_path(*profile) : platform::home_directory();
  return home / ".claude" / "settings.json";
}

Json read_settings() { return load(claude_settings_path()).data; }

void write_settings(const Json& data) {
  if (!data.is_object()) throw SettingsError("the settings to write are not a JSON object");
  const core::FilePath file = claude_settings_path();
  load_for_change(file);
  store(file, data);
}

Json get_model_config() {
  const Json settings = read_settings();
  const auto env = settings.find("env");
  return env != settings.end() ? *env : Json::object();
}

void save_model_config(std::string_view base_url, std::string_view api_key,
                       std::string_view sonnet_model, std::string_view opus_model,
                       std::string_view haiku_model, std::string_view provider_name,
                       std::string_view default_model) {
  const core::FilePath file = claude_settings_path();
  Json settings = load_for_change(file);
  if (!settings.contains("env")) settings["env"] = Json::object();
  Json& env = settings["env"];
  env[kBaseUrl] = std::string(without_trailing_slashes(base_url));
  env[kAuthToken] = std::string(api_key);
  set_when_given(env, kModel, default_model);
  set_when_given(env, kSonnetModel, sonnet_model);
  set_when_given(env, kOpusModel, opus_model);
  set_when_given(env, kHaikuModel, haiku_model);
  set_when_given(env, kProviderName, provider_name);
  settings[kOnboarded] = true;
  store(file, settings);
}

bool is_configured() {
  const Json env = get_model_config();
  const auto token = env.find(kAuthToken);
  return token != env.end() && token->is_string() &&
         !core::trim_unicode(token->get_ref<const std::string&>()).empty();
}

void clear_model_config() {
  const core::FilePath file = claude_settings_path();
  Json settings = load_for_change(file);
  if (const auto env = settings.find("env"); env != settings.end()) {
    for (const char* name : {kBaseUrl, kAuthToken, kModel, kSonnetModel, kOpusModel, kHaikuModel}) {
      env->erase(name);
    }
    if (env->empty()) settings.erase("env");
  }
  settings.erase(kOnboarded);
  store(file, settings);
}

std::optional<std::string> apply_remote_settings(const Json& claude_settings) {
  if (!holds_something(claude_settings)) return std::nullopt;
  try {
    if (!claude_settings.is_object()) throw SettingsError("the defaults are not an object");
    const core::FilePath file = claude_settings_path();
    Json settings = load_for_change(file);
    merge_defaults(settings, claude_settings);
    store(file, settings);
    return std::nullopt;
  } catch (const std::exception& e) {
    return e.what();
  }
}

#ifdef ORVELLE_TESTING_HOOKS
void set_settings_path_for_testing(const core::FilePath& file) {
  std::lock_guard lock(test_path_mutex);
  test_path = file;
}
#endif

}  // namespace orvelle::app
