// The fixture of the registry contract tests (tests/unit/platform/registry_contract_test.cpp), which
// every Registry implementation must pass: the in-memory one natively, the real one under
// Wine. A test file instantiates the suite for its registry:
//
//   INSTANTIATE_TEST_SUITE_P(Memory, RegistryContractTest,
//                            registry_contract_params("Memory", make_memory_registry),
//                            registry_contract_param_name);
//
// Each test works below a fresh key SOFTWARE\OrvelleTest-<random> of its hive, which the fixture
// removes with everything in it afterwards, so the real registry is left as it was found.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace orvelle::test_kit {

struct RegistryContractParam {
  std::string name;
  platform::RegistryHive hive;
  std::function<std::shared_ptr<platform::Registry>()> make;
};

// One parameter per hive for the registry that `make` gives.
inline std::vector<RegistryContractParam> registry_contract_params(
    const std::string& name, std::function<std::shared_ptr<platform::Registry>()> make) {
  return {{name + "LocalMachine", platform::RegistryHive::local_machine, make},
          {name + "CurrentUser", platform::RegistryHive::current_user, make}};
}

inline void PrintTo(const RegistryContractParam& param, std::ostream* out) { *out << param.name; }

inline std::string registry_contract_param_name(const ::testing::TestParamInfo<RegistryContractParam>& info) {
  return info.param.name;
}

class RegistryContractTest : public ::testing::TestWithParam<RegistryContractParam> {
 protected:
  void SetUp() override {
    registry_ = GetParam().make();
    hive_ = GetParam().hive;
    std::random_device random;
    root_ = "SOFTWARE\\OrvelleTest-" + std::to_string(random()) + std::to_string(random());
  }

  void TearDown() override { delete_tree(root_); }

  platform::Registry& registry() { return *registry_; }
  platform::RegistryHive hive() const { return hive_; }
  // The scratch key itself (not created), or a path below it.
  const std::string& root() const { return root_; }
  std::string below(std::string_view relative) const { return root_ + "\\" + std::string(relative); }

  platform::RegistryKeyPtr create(std::string_view relative) {
    auto key = registry_->create_for_writing(hive_, below(relative));
    if (!key) ADD_FAILURE() << key.error().message;
    return key ? std::move(*key) : nullptr;
  }

  // Every subkey name, asking by index from 0 until none is left.
  static std::vector<std::string> subkey_names(platform::RegistryKey& key) {
    std::vector<std::string> names;
    for (std::uint32_t index = 0;; ++index) {
      auto name = key.subkey_name(index);
      if (!name) {
        ADD_FAILURE() << name.error().message;
        break;
      }
      if (!name->has_value()) break;
      names.push_back(**name);
    }
    return names;
  }

 private:
  void delete_tree(const std::string& path) {
    std::vector<std::string> names;
    {
      auto key = registry_->open_for_reading(hive_, path);
      if (!key) return;
      names = subkey_names(**key);
    }
    for (const auto& name : names) delete_tree(path + "\\" + name);
    const auto deleted = registry_->delete_key(hive_, path);
    if (!deleted) ADD_FAILURE() << deleted.error().message;
  }

  std::shared_ptr<platform::Registry> registry_;
  platform::RegistryHive hive_ = platform::RegistryHive::current_user;
  std::string root_;
};

}  // namespace orvelle::test_kit
