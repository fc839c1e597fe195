// What the callers of the registry rely on, checked against every implementation: here the
// in-memory one, and the real one under Wine (registry_win_test.cpp).
#include "kit/registry_contract.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kit/memory_registry.h"

namespace orvelle::test_kit {
namespace {

using platform::RegistryValueType;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

// What a value of `text` occupies: UTF-16LE with its terminating NUL.
std::string utf16_with_nul(std::u16string_view text) {
  std::string bytes;
  for (const char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  bytes.append(2, '\0');
  return bytes;
}

TEST_P(RegistryContractTest, StringValuesRoundTripWithTheirTypeAndTerminator) {
  struct Case {
    const char* name;
    const char* text;
    std::u16string_view utf16;
    RegistryValueType type;
  };
  const Case cases[] = {
      {"", "从这里启动 Claude Code", u"从这里启动 Claude Code", RegistryValueType::sz},
      {"Icon", "C:\\Users\\张三\\AppData\\Local\\ClaudeCode\\icon.ico",
       u"C:\\Users\\张三\\AppData\\Local\\ClaudeCode\\icon.ico", RegistryValueType::sz},
      // Never expanded on the way back.
      {"Path", "%SystemRoot%\\system32;C:\\工具", u"%SystemRoot%\\system32;C:\\工具", RegistryValueType::expand_sz},
      {"Empty", "", u"", RegistryValueType::sz},
  };
  {
    auto key = create("Values");
    ASSERT_TRUE(key);
    for (const auto& c : cases) {
      const auto written = key->write_string(c.name, c.text, c.type);
      ASSERT_TRUE(written) << written.error().message;
    }
  }
  auto key = registry().open_for_reading(hive(), below("Values"));
  ASSERT_TRUE(key) << key.error().message;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto value = (*key)->read_value(c.name);
    ASSERT_TRUE(value) << value.error().message;
    EXPECT_EQ(value->type, c.type);
    EXPECT_TRUE(value->is_string());
    EXPECT_EQ(value->text, c.text);
    EXPECT_EQ(value->bytes, utf16_with_nul(c.utf16));
  }
}

TEST_P(RegistryContractTest, KeyPathsAndValueNamesIgnoreLetterCase) {
  {
    auto key = create("Mixed\\Case");
    ASSERT_TRUE(key);
    ASSERT_TRUE(key->write_string("Path", "C:\\A", RegistryValueType::expand_sz));
  }
  auto key = registry().open_for_writing(hive(), below("mIXED\\cASE"));
  ASSERT_TRUE(key) << key.error().message;
  ASSERT_TRUE((*key)->write_string("PATH", "C:\\B", RegistryValueType::expand_sz));
  const auto value = (*key)->read_value("path");
  ASSERT_TRUE(value) << value.error().message;
  EXPECT_EQ(value->text, "C:\\B");
}

TEST_P(RegistryContractTest, CreatingAnExistingKeyKeepsItsValues) {
  {
    auto key = create("Verb\\command");
    ASSERT_TRUE(key);
    ASSERT_TRUE(key->write_string("", "first"));
  }
  auto again = create("Verb\\command");
  ASSERT_TRUE(again);
  const auto value = again->read_value("");
  ASSERT_TRUE(value) << value.error().message;
  EXPECT_EQ(value->text, "first");
}

TEST_P(RegistryContractTest, MissingKeysAndValuesAreAbsent) {
  auto key = create("Present");
  ASSERT_TRUE(key);

  const auto read_missing = key->read_value("Missing");
  ASSERT_FALSE(read_missing);
  EXPECT_TRUE(read_missing.error().is_absent());
  EXPECT_THAT(read_missing.error().message, HasSubstr("Missing"));

  // A new key has no default value until one is written.
  const auto read_default = key->read_value("");
  ASSERT_FALSE(read_default);
  EXPECT_TRUE(read_default.error().is_absent());

  const std::string missing = below("Missing\\Deeper");
  const auto expect_absent = [&](const auto& result) {
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().is_absent()) << result.error().message;
    EXPECT_THAT(result.error().message, HasSubstr(missing));
  };
  expect_absent(registry().open_for_reading(hive(), missing));
  expect_absent(registry().open_for_writing(hive(), missing));
  expect_absent(registry().delete_key(hive(), missing));
}

TEST_P(RegistryContractTest, SubkeysAreListedByIndexUntilNoneIsLeft) {
  for (const char* name : {"Beta", "alpha", "Gamma 中文"}) {
    ASSERT_TRUE(create(std::string("List\\") + name));
  }
  auto key = registry().open_for_reading(hive(), below("List"));
  ASSERT_TRUE(key) << key.error().message;
  EXPECT_THAT(subkey_names(**key), ElementsAre("alpha", "Beta", "Gamma 中文"));

  auto leaf = registry().open_for_reading(hive(), below("List\\alpha"));
  ASSERT_TRUE(leaf) << leaf.error().message;
  const auto first = (*leaf)->subkey_name(0);
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_FALSE(first->has_value());
}

TEST_P(RegistryContractTest, ValuesAreListedByIndexUntilNoneIsLeft) {
  auto key = create("Values");
  ASSERT_TRUE(key);
  for (const char* name : {"Path", "ANTHROPIC_BASE_URL", "名字", ""}) ASSERT_TRUE(key->write_string(name, "x"));
  std::vector<std::string> names;
  for (std::uint32_t index = 0;; ++index) {
    auto name = key->value_name(index);
    ASSERT_TRUE(name) << name.error().message;
    if (!name->has_value()) break;
    names.push_back(**name);
  }
  EXPECT_THAT(names, UnorderedElementsAre("Path", "ANTHROPIC_BASE_URL", "名字", ""));

  auto empty = create("NoValues");
  ASSERT_TRUE(empty);
  const auto first = empty->value_name(0);
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_FALSE(first->has_value());
}

TEST_P(RegistryContractTest, OnlyAKeyWithoutSubkeysCanBeDeleted) {
  ASSERT_TRUE(create("Verb\\command"));

  const auto refused = registry().delete_key(hive(), below("Verb"));
  ASSERT_FALSE(refused);
  EXPECT_FALSE(refused.error().is_absent()) << refused.error().message;
  EXPECT_TRUE(registry().open_for_reading(hive(), below("Verb")));

  const auto child = registry().delete_key(hive(), below("Verb\\command"));
  ASSERT_TRUE(child) << child.error().message;
  const auto parent = registry().delete_key(hive(), below("Verb"));
  ASSERT_TRUE(parent) << parent.error().message;
  const auto gone = registry().open_for_reading(hive(), below("Verb"));
  ASSERT_FALSE(gone);
  EXPECT_TRUE(gone.error().is_absent());
}

TEST_P(RegistryContractTest, DeletingAValueLeavesTheOthersAndAMissingOneCountsAsDeleted) {
  auto key = create("Notes");
  ASSERT_TRUE(key);
  ASSERT_TRUE(key->write_string("Ours", "x"));
  ASSERT_TRUE(key->write_string("Theirs", "y"));
  ASSERT_TRUE(key->delete_value("OURS"));
  EXPECT_TRUE(key->read_value("Ours").error().is_absent());
  EXPECT_EQ(key->read_value("Theirs")->text, "y");
  EXPECT_TRUE(key->delete_value("Ours")) << "already gone";

  auto reading = registry().open_for_reading(hive(), below("Notes"));
  ASSERT_TRUE(reading) << reading.error().message;
  EXPECT_FALSE((*reading)->delete_value("Theirs"));
  EXPECT_TRUE((*reading)->read_value("Theirs"));
}

TEST_P(RegistryContractTest, AKeyOpenedForReadingRefusesWrites) {
  ASSERT_TRUE(create("ReadOnly"));
  auto key = registry().open_for_reading(hive(), below("ReadOnly"));
  ASSERT_TRUE(key) << key.error().message;
  const auto written = (*key)->write_string("Name", "text");
  ASSERT_FALSE(written);
  EXPECT_FALSE(written.error().is_absent()) << written.error().message;
  const auto value = (*key)->read_value("Name");
  ASSERT_FALSE(value);
  EXPECT_TRUE(value.error().is_absent());
}

TEST_P(RegistryContractTest, AnOpenKeyThatWasDeletedFailsWithoutBeingAbsent) {
  ASSERT_TRUE(create("Doomed"));
  auto key = registry().open_for_reading(hive(), below("Doomed"));
  ASSERT_TRUE(key) << key.error().message;
  ASSERT_TRUE(registry().delete_key(hive(), below("Doomed")));
  const auto value = (*key)->read_value("Name");
  ASSERT_FALSE(value);
  EXPECT_FALSE(value.error().is_absent()) << value.error().message;
}

INSTANTIATE_TEST_SUITE_P(
    Memory, RegistryContractTest,
    ::testing::ValuesIn(registry_contract_params("Memory", [] { return std::make_shared<MemoryRegistry>(); })),
    registry_contract_param_name);

}  // namespace
}  // namespace orvelle::test_kit
