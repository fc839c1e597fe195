#include "platform/registry.h"

#include <gtest/gtest.h>

#include <functional>

namespace orvelle::platform {
namespace {

// Callers skip absent keys; without a registry nothing may look merely absent.
TEST(RegistryPosixTest, EveryOperationFailsWithoutBeingAbsent) {
  Registry& registry = system_registry();
  const std::string path = "SOFTWARE\\Classes\\Directory\\shell\\ClaudeCode";
  const std::function<RegistryError(RegistryHive)> operations[] = {
      [&](RegistryHive h) { return registry.open_for_reading(h, path).error(); },
      [&](RegistryHive h) { return registry.open_for_writing(h, path).error(); },
      [&](RegistryHive h) { return registry.create_for_writing(h, path).error(); },
      [&](RegistryHive h) { return registry.delete_key(h, path).error(); },
  };
  for (const RegistryHive hive : {RegistryHive::local_machine, RegistryHive::current_user}) {
    for (const auto& operation : operations) {
      const RegistryError error = operation(hive);
      EXPECT_EQ(error.kind, RegistryError::Kind::failure) << error.message;
      EXPECT_NE(error.message.find(path), std::string::npos) << error.message;
    }
  }
}

}  // namespace
}  // namespace orvelle::platform
