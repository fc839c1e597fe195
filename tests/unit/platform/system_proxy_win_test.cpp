// The user's proxy as Windows keeps it (Internet Settings\Connections, the binary record the
// Internet Options dialog writes), read through WinHTTP under Wine, and handed to npm.
#include "platform/system_proxy.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "app/npm/npm_child.h"

namespace orvelle::platform {
namespace {

const wchar_t* const CONNECTIONS = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
const wchar_t* const PROXY_VALUE_NAME = L"DefaultConnectionSettings";

void append_dword(std::vector<BYTE>& bytes, DWORD value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<BYTE>(value >> (8 * i)));
}

void append_text(std::vector<BYTE>& bytes, const std::string& text) {
  append_dword(bytes, static_cast<DWORD>(text.size()));
  bytes.insert(bytes.end(), text.begin(), text.end());
}

// The record with a fixed proxy and its bypass list; the value it replaces comes back when the
// test ends, so that no other test's requests go to a proxy.
class ScopedUserProxy {
 public:
  ScopedUserProxy(const std::string& servers, const std::string& bypass) {
    RegCreateKeyExW(HKEY_CURRENT_USER, CONNECTIONS, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key_, nullptr);
    DWORD size = 0;
    if (RegQueryValueExW(key_, PROXY_VALUE_NAME, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
      old_.emplace(size);
      RegQueryValueExW(key_, PROXY_VALUE_NAME, nullptr, nullptr, old_->data(), &size);
    }
    std::vector<BYTE> record;
    append_dword(record, 0x46);  // the record's format
    append_dword(record, 1);     // how often it was changed
    append_dword(record, 0x3);   // direct connections, and the fixed proxy
    append_text(record, servers);
    append_text(record, bypass);
    append_text(record, "");  // no proxy script
    for (int i = 0; i < 8; ++i) append_dword(record, 0);
    RegSetValueExW(key_, PROXY_VALUE_NAME, 0, REG_BINARY, record.data(), static_cast<DWORD>(record.size()));
  }
  ~ScopedUserProxy() {
    if (old_) {
      RegSetValueExW(key_, PROXY_VALUE_NAME, 0, REG_BINARY, old_->data(), static_cast<DWORD>(old_->size()));
    } else {
      RegDeleteValueW(key_, PROXY_VALUE_NAME);
    }
    RegCloseKey(key_);
  }

 private:
  HKEY key_ = nullptr;
  std::optional<std::vector<BYTE>> old_;
};

TEST(SystemProxyWinTest, TheUsersFixedProxyReachesNpmsEnvironment) {
  ScopedUserProxy proxy("127.0.0.1:7890", "<local>;*.corp.example");

  EXPECT_EQ(user_proxy_for("https://registry.npmjs.org/"),
            std::optional<ProxySetting>(ProxySetting{"127.0.0.1:7890", "<local>;*.corp.example"}));

  const EnvironmentMap environment = app::npm_child_environment("https://registry.npmjs.org/");
  EXPECT_EQ(environment.at("npm_config_https_proxy"), "http://127.0.0.1:7890");
  EXPECT_EQ(environment.at("npm_config_proxy"), "http://127.0.0.1:7890");
  EXPECT_EQ(environment.at("npm_config_noproxy"), ".corp.example");
}

}  // namespace
}  // namespace orvelle::platform
