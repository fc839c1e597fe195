#include "app/deploy/deployed_provider.h"

#include <nlohmann/json.hpp>

#include "app/deploy/user_setup_registration.h"
#include "app/settings/config_manager.h"
#include "app/settings/context_window.h"
#include "app/settings/webfetch_preflight.h"
#include "platform/atomic_file.h"
#include "platform/file_open.h"
#include "platform/file_system.h"

namespace orvelle::app {
namespace {

std::string member(const nlohmann::json& object, const char* name, bool required) {
  const auto it = object.find(name);
  if (it == object.end() || it->is_null()) {
    if (required) throw ProviderFileError(std::string("the provider file has no ") + name);
    return {};
  }
  if (!it->is_string()) throw ProviderFileError(std::string("the provider file's ") + name + " is not text");
  std::string value = it->get<std::string>();
  if (required && value.empty()) throw ProviderFileError(std::string("the provider file's ") + name + " is empty");
  return value;
}

}  // namespace

DeployedProvider parse_deployed_provider(const std::string& text) {
  nlohmann::json object;
  try {
    object = nlohmann::json::parse(text.starts_with("\xEF\xBB\xBF") ? text.substr(3) : text);
  } catch (const nlohmann::json::exception&) {
    throw ProviderFileError("the provider file is not JSON");
  }
  if (!object.is_object()) throw ProviderFileError("the provider file is not a JSON object");
  DeployedProvider provider{member(object, "name", false),        member(object, "base_url", true),
                            member(object, "api_key", true),      member(object, "default_model", false),
                            member(object, "opus_model", false),  member(object, "sonnet_model", false),
                            member(object, "haiku_model", false), std::nullopt};
  if (const auto window = object.find("context_window"); window != object.end() && !window->is_null()) {
    if (!window->is_number_unsigned() || window->get<std::uint64_t>() < MIN_CONTEXT_WINDOW ||
        window->get<std::uint64_t>() > MAX_CONTEXT_WINDOW) {
      throw ProviderFileError("the provider file's context_window is not a whole number of tokens from " +
                              std::to_string(MIN_CONTEXT_WINDOW) + " to " + std::to_string(MAX_CONTEXT_WINDOW));
    }
    provider.context_window = window->get<std::uint64_t>();
  }
  return provider;
}

DeployedProvider read_deployed_provider(const core::FilePath& path) {
  const std::optional<std::string> text = platform::read_file(path);
  if (!text) throw ProviderFileError("cannot read the provider file " + path.utf8());
  return parse_deployed_provider(*text);
}

std::string deployed_provider_text(const DeployedProvider& provider) {
  nlohmann::ordered_json object = {
      {"name", provider.name},
      {"base_url", provider.base_url},
      {"api_key", provider.api_key},
      {"default_model", provider.default_model},
      {"opus_model", provider.opus_model},
      {"sonnet_model", provider.sonnet_model},
      {"haiku_model", provider.haiku_model},
  };
  if (provider.context_window) object["context_window"] = *provider.context_window;
  return object.dump(2) + "\n";
}

void store_deployed_provider(const DeployedProvider& provider) {
  const core::FilePath folder = machine_program_folder();
  platform::create_directories(folder);
  platform::replace_file_atomically(folder / DEPLOYED_PROVIDER_FILE, deployed_provider_text(provider));
}

std::optional<DeployedProvider> kept_deployed_provider(const core::FilePath& folder) {
  const core::FilePath file = folder / DEPLOYED_PROVIDER_FILE;
  if (!platform::exists(file)) return std::nullopt;
  return read_deployed_provider(file);
}

void save_deployed_provider(const DeployedProvider& provider) {
  save_model_config(provider.base_url, provider.api_key, provider.sonnet_model, provider.opus_model,
                    provider.haiku_model, provider.name, provider.default_model, provider.context_window);
  settle_webfetch_preflight(provider.base_url);
}

}  // namespace orvelle::app
