// The real registry under Wine: the shared contract, plus what only the Win32 side can show —
// the 64-bit view, and values written by other programs in shapes we never write ourselves.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <random>
#include <string>

#include "core/utf.h"
#include "kit/registry_contract.h"

namespace orvelle::platform {
namespace {

using test_kit::RegistryContractTest;
using ::testing::HasSubstr;

INSTANTIATE_TEST_SUITE_P(System, RegistryContractTest,
                         ::testing::ValuesIn(test_kit::registry_contract_params("System",
                                                                                [] {
                                                                                  // The system registry is not ours to
                                                                                  // delete.
                                                                                  return std::shared_ptr<Registry>(
                                                                                      std::shared_ptr<void>(),
                                                                                      &system_registry());
                                                                                })),
                         test_kit::registry_contract_param_name);

// A scratch key below HKLM\SOFTWARE, removed with its contents afterwards.
class ScratchKey {
 public:
  ScratchKey() {
    std::random_device random;
    path_ = "SOFTWARE\\OrvelleTest-" + std::to_string(random()) + std::to_string(random());
  }
  ~ScratchKey() { RegDeleteTreeW(HKEY_LOCAL_MACHINE, core::utf8_to_wide(path_).c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(RegistryWinTest, KeysAreWrittenInThe64BitView) {
  ScratchKey scratch;
  {
    auto key = system_registry().create_for_writing(RegistryHive::local_machine, scratch.path());
    ASSERT_TRUE(key) << key.error().message;
    ASSERT_TRUE((*key)->write_string("Name", "value"));
  }
  const std::wstring path = core::utf8_to_wide(scratch.path());
  HKEY raw = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &raw), ERROR_SUCCESS);
  wchar_t text[16] = {};
  DWORD size = sizeof(text);
  EXPECT_EQ(RegQueryValueExW(raw, L"Name", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
  EXPECT_STREQ(text, L"value");
  RegCloseKey(raw);
  // 32-bit programs see SOFTWARE through WOW6432Node, where nothing was written.
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &raw), ERROR_FILE_NOT_FOUND);
}

TEST(RegistryWinTest, ValuesWrittenByOtherProgramsAreReadAsStored) {
  struct Case {
    const char* name;
    DWORD type;
    std::string bytes;
    RegistryValueType expected_type;
    std::string expected_text;
  };
  const std::string long_text = [] {
    std::string text;
    for (int i = 0; i < 3000; ++i) text += "路径";
    return text;
  }();
  const std::u16string long_utf16 = core::utf8_to_utf16(long_text);
  const Case cases[] = {
      {"NoTerminator", REG_SZ, std::string("a\0b\0c\0", 6), RegistryValueType::sz, "abc"},
      {"OddByteCount", REG_EXPAND_SZ, std::string("%\0A\0%\0\0\0x", 9), RegistryValueType::expand_sz, "%A%"},
      {"TextAfterNul", REG_SZ, std::string("a\0\0\0b\0\0\0", 8), RegistryValueType::sz, "a"},
      {"NoBytes", REG_SZ, std::string(), RegistryValueType::sz, ""},
      {"OneByte", REG_SZ, std::string("a", 1), RegistryValueType::sz, ""},
      {"Long", REG_SZ, std::string(reinterpret_cast<const char*>(long_utf16.data()), long_utf16.size() * 2),
       RegistryValueType::sz, long_text},
      {"Binary", REG_BINARY, std::string("\x00\xFF\x10", 3), RegistryValueType::binary, ""},
      {"Multi", REG_MULTI_SZ, std::string("a\0\0\0b\0\0\0\0\0", 10), RegistryValueType::multi_sz, ""},
  };

  ScratchKey scratch;
  HKEY raw = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, core::utf8_to_wide(scratch.path()).c_str(), 0, nullptr, 0,
                            KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &raw, nullptr),
            ERROR_SUCCESS);
  for (const auto& c : cases) {
    // RegSetValueExW adds the NUL a string's size forgot when one follows in memory; a
    // character there keeps the data exactly as given.
    const std::string data = c.bytes + std::string("Z\0\0\0", 4);
    ASSERT_EQ(RegSetValueExW(raw, core::utf8_to_wide(c.name).c_str(), 0, c.type,
                             reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(c.bytes.size())),
              ERROR_SUCCESS);
  }
  const DWORD number = 0x8000002A;
  ASSERT_EQ(RegSetValueExW(raw, L"Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof(number)),
            ERROR_SUCCESS);
  RegCloseKey(raw);

  auto key = system_registry().open_for_reading(RegistryHive::local_machine, scratch.path());
  ASSERT_TRUE(key) << key.error().message;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto value = (*key)->read_value(c.name);
    ASSERT_TRUE(value) << value.error().message;
    EXPECT_EQ(value->type, c.expected_type);
    EXPECT_EQ(value->text, c.expected_text);
    EXPECT_EQ(value->bytes, c.bytes);
  }
  const auto read_number = (*key)->read_value("Number");
  ASSERT_TRUE(read_number) << read_number.error().message;
  EXPECT_EQ(read_number->type, RegistryValueType::dword);
  EXPECT_EQ(read_number->number, number);
}

TEST(RegistryWinTest, FailuresCarryTheSystemReasonAndCode) {
  const std::string missing = "SOFTWARE\\OrvelleTest-never-created";
  const auto key = system_registry().open_for_reading(RegistryHive::current_user, missing);
  ASSERT_FALSE(key);
  EXPECT_TRUE(key.error().is_absent());
  EXPECT_EQ(key.error().code, ERROR_FILE_NOT_FOUND);
  EXPECT_THAT(key.error().message, HasSubstr("HKEY_CURRENT_USER\\" + missing));
  EXPECT_THAT(key.error().message, HasSubstr("(2)"));
}

}  // namespace
}  // namespace orvelle::platform
