// The test-only powers of the in-memory registry: denials, inspection and the change count.
// Its ordinary behaviour is the registry contract (registry_contract_test.cpp).
#include "kit/memory_registry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace orvelle::test_kit {
namespace {

using platform::RegistryError;
using platform::RegistryHive;
using platform::RegistryValueType;
using Deny = MemoryRegistry::Deny;
using ::testing::ElementsAre;

constexpr auto MACHINE = RegistryHive::local_machine;
constexpr const char* ENVIRONMENT = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

template <typename Result>
void expect_denied(const Result& result) {
  ASSERT_FALSE(result);
  EXPECT_FALSE(result.error().is_absent());
  EXPECT_EQ(result.error().code, RegistryError::access_denied) << result.error().message;
}

TEST(MemoryRegistryTest, AHiveDeniedWritingStillReadsButRefusesEveryChange) {
  MemoryRegistry registry;
  registry.set_string(MACHINE, ENVIRONMENT, "Path", "C:\\A", RegistryValueType::expand_sz);
  registry.deny(MACHINE, "", Deny::writing);

  auto key = registry.open_for_reading(MACHINE, ENVIRONMENT);
  ASSERT_TRUE(key) << key.error().message;
  EXPECT_EQ((*key)->read_value("Path")->text, "C:\\A");

  expect_denied(registry.open_for_writing(MACHINE, ENVIRONMENT));
  // Denied before its existence is looked at, as a program without rights finds.
  expect_denied(registry.create_for_writing(MACHINE, "SOFTWARE\\Classes\\New"));
  expect_denied(registry.delete_key(MACHINE, ENVIRONMENT));
  EXPECT_FALSE(registry.has_key(MACHINE, "SOFTWARE\\Classes\\New"));

  // The other hive is untouched.
  EXPECT_TRUE(registry.create_for_writing(RegistryHive::current_user, "Software\\New"));

  registry.allow(MACHINE, "");
  auto writable = registry.open_for_writing(MACHINE, ENVIRONMENT);
  ASSERT_TRUE(writable) << writable.error().message;
  EXPECT_TRUE((*writable)->write_string("Path", "C:\\B", RegistryValueType::expand_sz));
}

TEST(MemoryRegistryTest, ADeniedKeyRefusesWritesThroughKeysOpenedBefore) {
  MemoryRegistry registry;
  auto key = registry.create_for_writing(MACHINE, "SOFTWARE\\App");
  ASSERT_TRUE(key);
  registry.deny(MACHINE, "SOFTWARE\\App", Deny::writing);
  expect_denied((*key)->write_string("Name", "text"));
}

TEST(MemoryRegistryTest, AKeyDeniedOpeningCoversTheKeysBelowIt) {
  MemoryRegistry registry;
  registry.create_key(MACHINE, "SOFTWARE\\Uninstall\\Locked\\Inner");
  registry.create_key(MACHINE, "SOFTWARE\\Uninstall\\Open");
  registry.deny(MACHINE, "SOFTWARE\\Uninstall\\Locked", Deny::opening);

  expect_denied(registry.open_for_reading(MACHINE, "SOFTWARE\\Uninstall\\Locked"));
  expect_denied(registry.open_for_reading(MACHINE, "SOFTWARE\\Uninstall\\locked\\inner"));
  EXPECT_TRUE(registry.open_for_reading(MACHINE, "SOFTWARE\\Uninstall\\Open"));
  // Its parent still lists it: only the key itself cannot be opened.
  EXPECT_THAT(registry.subkeys(MACHINE, "SOFTWARE\\Uninstall"), ElementsAre("Locked", "Open"));
}

TEST(MemoryRegistryTest, AKeyDeniedReadingValuesOpensAndListsButReadsNothing) {
  MemoryRegistry registry;
  registry.set_string(MACHINE, "SOFTWARE\\Uninstall\\Node", "DisplayName", "Node.js");
  registry.create_key(MACHINE, "SOFTWARE\\Uninstall\\Node\\Sub");
  registry.deny(MACHINE, "SOFTWARE\\Uninstall\\Node", Deny::reading_values);

  auto key = registry.open_for_reading(MACHINE, "SOFTWARE\\Uninstall\\Node");
  ASSERT_TRUE(key) << key.error().message;
  expect_denied((*key)->read_value("DisplayName"));
  const auto first = (*key)->subkey_name(0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->value_or(""), "Sub");
}

TEST(MemoryRegistryTest, SetUpValuesOfAnyTypeAreReadAsStored) {
  MemoryRegistry registry;
  registry.set_dword(MACHINE, "SOFTWARE\\App", "Count", 0x01020304);
  platform::RegistryValue binary;
  binary.type = RegistryValueType::binary;
  binary.bytes = std::string("\x00\xFF", 2);
  registry.set_value(MACHINE, "SOFTWARE\\App", "Blob", binary);

  auto key = registry.open_for_reading(MACHINE, "software\\app");
  ASSERT_TRUE(key);
  const auto count = (*key)->read_value("count");
  ASSERT_TRUE(count);
  EXPECT_EQ(count->type, RegistryValueType::dword);
  EXPECT_EQ(count->number, 0x01020304u);
  EXPECT_EQ(count->bytes, std::string("\x04\x03\x02\x01", 4));
  const auto blob = (*key)->read_value("Blob");
  ASSERT_TRUE(blob);
  EXPECT_FALSE(blob->is_string());
  EXPECT_EQ(blob->bytes, binary.bytes);
  EXPECT_THAT(registry.value_names(MACHINE, "SOFTWARE\\App"), ElementsAre("Blob", "Count"));
}

TEST(MemoryRegistryTest, CountsOnlyChangesMadeThroughTheInterface) {
  MemoryRegistry registry;
  registry.set_string(MACHINE, ENVIRONMENT, "Path", "C:\\A");  // set-up: not counted
  {
    auto key = registry.open_for_reading(MACHINE, ENVIRONMENT);
    ASSERT_TRUE(key);
    ASSERT_TRUE((*key)->read_value("Path"));
  }
  EXPECT_EQ(registry.change_count(), 0u);

  auto created = registry.create_for_writing(MACHINE, "SOFTWARE\\A\\B");  // one new key path
  ASSERT_TRUE(created);
  ASSERT_TRUE((*created)->write_string("", "x"));
  ASSERT_TRUE((*created)->write_string("", "x"));                       // the same text again still counts
  ASSERT_TRUE(registry.create_for_writing(MACHINE, "SOFTWARE\\A\\B"));  // existed: no change
  ASSERT_TRUE(registry.delete_key(MACHINE, "SOFTWARE\\A\\B"));
  EXPECT_EQ(registry.change_count(), 4u);
}

TEST(MemoryRegistryTest, PathsWithEmptyPartsFailWithoutBeingAbsent) {
  MemoryRegistry registry;
  registry.create_key(MACHINE, "SOFTWARE\\App");
  for (const char* path : {"\\SOFTWARE\\App", "SOFTWARE\\App\\", "SOFTWARE\\\\App"}) {
    SCOPED_TRACE(path);
    const auto key = registry.open_for_reading(MACHINE, path);
    ASSERT_FALSE(key);
    EXPECT_FALSE(key.error().is_absent());
  }
  EXPECT_FALSE(registry.delete_key(MACHINE, ""));
}

}  // namespace
}  // namespace orvelle::test_kit
