#include "app/settings/config_manager.h"

#include <mutex>
#include <optional>
#include <variant>

#include "app/installer_log.h"
#include "app/settings/context_window.h"
#include "app/settings/provider_base_url.h"
#include "app/settings/user_json_file.h"
#include "core/json/truth.h"
#include "core/path_text.h"
#include "core/utf.h"
#include "platform/atomic_file.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/session_user.h"

namespace orvelle::app {
namespace {

using Json = nlohmann::ordered_json;

// The members a provider configuration consists of, in the order they are first written.
constexpr const char* BASE_URL = "ANTHROPIC_BASE_URL";
constexpr const char* AUTH_TOKEN = "ANTHROPIC_AUTH_TOKEN";
constexpr const char* MODEL = "ANTHROPIC_MODEL";
constexpr const char* SONNET_MODEL = "ANTHROPIC_DEFAULT_SONNET_MODEL";
constexpr const char* OPUS_MODEL = "ANTHROPIC_DEFAULT_OPUS_MODEL";
constexpr const char* HAIKU_MODEL = "ANTHROPIC_DEFAULT_HAIKU_MODEL";
constexpr const char* PROVIDER_NAME = "PROVIDER_NAME";
constexpr const char* ONBOARDED = "hasCompletedOnboarding";
constexpr const char* API_KEY = "ANTHROPIC_API_KEY";

std::mutex test_path_mutex;
core::FilePath test_path;  // guarded by test_path_mutex

// The settings at a path, with an `env` that is not an object making them unusable too.
core::Result<UserJsonContent> load(const core::FilePath& file) {
  auto loaded = read_user_json_file(file);
  if (!loaded) return loaded;
  if (const auto env = loaded->data.find("env"); env != loaded->data.end() && !env->is_object()) {
    return core::failure("its \"env\" member is not a JSON object");
  }
  return loaded;
}

// A file about to be changed: an absent one starts empty, an unusable one stops the change.
UserJsonContent refuse_unusable(core::Result<UserJsonContent> loaded, const char* what, const core::FilePath& file) {
  if (loaded) return std::move(*loaded);
  if (loaded.error().is_absent()) return {};
  throw SettingsError(std::string(what) + " " + core::path_to_utf8(file) + " is unreadable (" + loaded.error().message +
                      "); it was left unchanged");
}

UserJsonContent load_for_change(const core::FilePath& file) {
  return refuse_unusable(load(file), "the settings file", file);
}

void store(const core::FilePath& file, const Json& data, bool byte_order_mark) {
  try {
    write_user_json_file(file, data, byte_order_mark);
  } catch (const platform::FileSystemError& e) {
    throw SettingsError(e.what());
  } catch (const platform::FileReplaceError& e) {
    throw SettingsError(e.what());
  }
}

core::FilePath user_profile_folder() {
  const std::optional<std::string> profile = platform::find_user_env("USERPROFILE");
  return profile && !profile->empty() ? core::utf8_to_path(*profile) : platform::home_directory();
}

// Claude Code warns of an authentication conflict when both are set, and the saved provider
// only ever uses the token.
// An empty key in `env` wins over one left in the Windows environment (many guides tell users to
// set it there), and Claude Code then neither asks whether to use it nor warns of two keys.
bool is_empty_text(const Json& value) { return value.is_string() && value.get_ref<const std::string&>().empty(); }

void empty_the_api_key(Json& env) {
  const auto key = env.find(API_KEY);
  if (key != env.end() && !is_empty_text(*key)) {
    installer_log().info(
        "已清空 env 中遗留的 ANTHROPIC_API_KEY（与 ANTHROPIC_AUTH_TOKEN 同时设置时 Claude Code 会提示认证冲突）");
  }
  env[API_KEY] = "";
}

void set_when_given(Json& env, const char* name, std::string_view value) {
  if (!value.empty()) env[name] = std::string(value);
}

std::string text_of(const Json& env, const char* name) {
  const auto it = env.find(name);
  return it != env.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Judged from the models the settings name after the save (earlier ones survive empty fields).
// Nothing to write leaves a window already there alone: it may be the user's own.
void set_context_window(Json& env, std::optional<std::uint64_t> given) {
  const std::optional<std::uint64_t> window = context_window_to_write(
      given, {text_of(env, MODEL), text_of(env, SONNET_MODEL), text_of(env, OPUS_MODEL), text_of(env, HAIKU_MODEL)});
  if (window) env[CONTEXT_WINDOW_VARIABLE] = std::to_string(*window);
}

void merge_defaults(Json& settings, const Json& defaults) {
  if (const auto env = defaults.find("env"); env != defaults.end() && core::json_truth_value(*env)) {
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
  if (permissions == defaults.end() || !core::json_truth_value(*permissions)) return;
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
  return user_profile_folder() / ".claude" / "settings.json";
}

core::FilePath claude_state_path() {
  {
    std::lock_guard lock(test_path_mutex);
    if (!test_path.empty()) return test_path.parent_path().parent_path() / ".claude.json";
  }
  return user_profile_folder() / ".claude.json";
}

Json read_settings() {
  const auto loaded = load(claude_settings_path());
  return loaded ? loaded->data : Json::object();
}

void write_settings(const Json& data) {
  if (!data.is_object()) throw SettingsError("the settings to write are not a JSON object");
  const core::FilePath file = claude_settings_path();
  const UserJsonContent loaded = load_for_change(file);
  store(file, data, loaded.byte_order_mark);
}

Json get_model_config() {
  const Json settings = read_settings();
  const auto env = settings.find("env");
  return env != settings.end() ? *env : Json::object();
}

void save_model_config(std::string_view base_url, std::string_view api_key, std::string_view sonnet_model,
                       std::string_view opus_model, std::string_view haiku_model, std::string_view provider_name,
                       std::string_view default_model, std::optional<std::uint64_t> context_window) {
  auto normalized = normalize_base_url(base_url);
  if (auto* refusal = std::get_if<BaseUrlRefusal>(&normalized)) throw SettingsError(refusal->message);

  // Both files are judged before either is written, so an unreadable one stops the whole save.
  const core::FilePath file = claude_settings_path();
  const core::FilePath state_file = claude_state_path();
  UserJsonContent settings = load_for_change(file);
  UserJsonContent state = refuse_unusable(read_user_json_file(state_file), "Claude Code's state file", state_file);

  if (!settings.data.contains("env")) settings.data["env"] = Json::object();
  Json& env = settings.data["env"];
  env[BASE_URL] = std::move(std::get<std::string>(normalized));
  env[AUTH_TOKEN] = std::string(api_key);
  set_when_given(env, MODEL, default_model);
  set_when_given(env, SONNET_MODEL, sonnet_model);
  set_when_given(env, OPUS_MODEL, opus_model);
  set_when_given(env, HAIKU_MODEL, haiku_model);
  set_when_given(env, PROVIDER_NAME, provider_name);
  set_context_window(env, context_window);
  empty_the_api_key(env);
  settings.data[ONBOARDED] = true;
  store(file, settings.data, settings.byte_order_mark);

  // Claude Code decides on its first-run screens from this file alone; it rewrites the file
  // often, so it is left alone when the flag is already there.
  const auto flag = state.data.find(ONBOARDED);
  if (flag != state.data.end() && *flag == true) return;
  state.data[ONBOARDED] = true;
  store(state_file, state.data, state.byte_order_mark);
}

bool is_configured() {
  const Json env = get_model_config();
  const auto token = env.find(AUTH_TOKEN);
  return token != env.end() && token->is_string() && !core::trim_unicode(token->get_ref<const std::string&>()).empty();
}

void clear_model_config() {
  const core::FilePath file = claude_settings_path();
  UserJsonContent loaded = load_for_change(file);
  Json& settings = loaded.data;
  if (const auto env = settings.find("env"); env != settings.end()) {
    for (const char* name :
         {BASE_URL, AUTH_TOKEN, MODEL, SONNET_MODEL, OPUS_MODEL, HAIKU_MODEL, CONTEXT_WINDOW_VARIABLE}) {
      env->erase(name);
    }
    // The empty key a save wrote; a key with a value is the user's own.
    if (const auto key = env->find(API_KEY); key != env->end() && is_empty_text(*key)) env->erase(key);
    if (env->empty()) settings.erase("env");
  }
  settings.erase(ONBOARDED);
  store(file, settings, loaded.byte_order_mark);
}

std::optional<std::string> apply_remote_settings(const Json& claude_settings) {
  if (!core::json_truth_value(claude_settings)) return std::nullopt;
  try {
    if (!claude_settings.is_object()) throw SettingsError("the defaults are not an object");
    const core::FilePath file = claude_settings_path();
    UserJsonContent loaded = load_for_change(file);
    merge_defaults(loaded.data, claude_settings);
    store(file, loaded.data, loaded.byte_order_mark);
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
