#include "platform/registry.h"

#include <string>

namespace orvelle::platform {
namespace {

// There is no registry here. Every operation fails as a failure, not as "absent", so that a
// caller which skips absent keys still reports that nothing could be done.
RegistryError no_registry(std::string_view operation, RegistryHive hive, std::string_view path) {
  RegistryError error;
  error.kind = RegistryError::Kind::failure;
  error.code = RegistryError::call_not_implemented;
  error.message = std::string(operation) + " " + std::string(registry_hive_name(hive)) + "\\" + std::string(path) +
                  ": this system has no Windows registry";
  return error;
}

class NoRegistry final : public Registry {
 public:
  RegistryResult<RegistryKeyPtr> open_for_reading(RegistryHive hive, std::string_view path) override {
    return no_registry("cannot open", hive, path);
  }
  RegistryResult<RegistryKeyPtr> open_for_writing(RegistryHive hive, std::string_view path) override {
    return no_registry("cannot open", hive, path);
  }
  RegistryResult<RegistryKeyPtr> create_for_writing(RegistryHive hive, std::string_view path) override {
    return no_registry("cannot create", hive, path);
  }
  RegistryResult<void> delete_key(RegistryHive hive, std::string_view path) override {
    return no_registry("cannot delete", hive, path);
  }
};

}  // namespace

Registry& system_registry() {
  static NoRegistry registry;
  return registry;
}

}  // namespace orvelle::platform
