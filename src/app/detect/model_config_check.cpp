#include "app/detect/model_config_check.h"

#include "app/settings/config_manager.h"

namespace orvelle::app {

CheckResult check_model_config() {
  if (!is_configured()) return {false, CHECK_NOT_CONFIGURED};
  const nlohmann::ordered_json env = get_model_config();
  const auto name = env.find("PROVIDER_NAME");
  if (name != env.end() && name->is_string() && !name->get_ref<const std::string&>().empty()) {
    return {true, name->get<std::string>()};
  }
  return {true, CHECK_CONFIGURED};
}

}  // namespace orvelle::app
