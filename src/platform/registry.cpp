#include "platform/registry.h"

namespace orvelle::platform {

std::string_view registry_hive_name(RegistryHive hive) {
  return hive == RegistryHive::local_machine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

}  // namespace orvelle::platform
