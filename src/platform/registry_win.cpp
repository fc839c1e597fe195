#include "platform/registry.h"

#include <windows.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/utf.h"
#include "platform/scoped_handle_win.h"
#include "platform/session_user.h"
#include "platform/win32_error_text.h"

namespace orvelle::platform {
namespace {

// Reads need values and subkeys; writes keep the right to read so that a caller may check
// what it wrote through the same key.
constexpr REGSAM READ_ACCESS = KEY_READ | KEY_WOW64_64KEY;
constexpr REGSAM WRITE_ACCESS = KEY_READ | KEY_SET_VALUE | KEY_WOW64_64KEY;

// Where a key is: HKEY_CURRENT_USER is the session user's hive (platform/session_user.h), which
// for another account than ours is theirs under HKEY_USERS.
struct Location {
  HKEY root;
  std::wstring path;
};

Location located(RegistryHive hive, std::string_view path) {
  if (hive == RegistryHive::local_machine) return {HKEY_LOCAL_MACHINE, core::utf8_to_wide(path)};
  const std::string sid = session_user_sid();
  if (sid.empty()) return {HKEY_CURRENT_USER, core::utf8_to_wide(path)};
  return {HKEY_USERS, core::utf8_to_wide(path.empty() ? sid : sid + "\\" + std::string(path))};
}

RegistryError make_error(LSTATUS code, const std::string& what) {
  RegistryError error;
  error.kind = (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) ? RegistryError::Kind::absent
                                                                              : RegistryError::Kind::failure;
  error.code = static_cast<long>(code);
  error.message = what + ": " + win32_error_text(code);
  return error;
}

std::string describe(RegistryHive hive, std::string_view path) {
  std::string text(registry_hive_name(hive));
  if (!path.empty()) text.append("\\").append(path);
  return text;
}

// Registry strings are usually NUL-terminated UTF-16, but nothing forces a writer to do so:
// the terminator may be missing, there may be several, and the byte count may be odd.
std::string decode_registry_string(const std::vector<BYTE>& data) {
  std::wstring text(data.size() / sizeof(wchar_t), L'\0');
  if (!text.empty()) std::memcpy(text.data(), data.data(), text.size() * sizeof(wchar_t));
  const auto nul = text.find(L'\0');
  if (nul != std::wstring::npos) text.resize(nul);
  return core::wide_to_utf8(text);
}

class WinRegistryKey final : public RegistryKey {
 public:
  WinRegistryKey(RegistryKeyHandle handle, std::string description)
      : handle_(std::move(handle)), description_(std::move(description)) {}

  RegistryResult<RegistryValue> read_value(std::string_view name) override {
    const std::wstring wide_name = core::utf8_to_wide(name);
    std::vector<BYTE> data(256);
    DWORD type = REG_NONE;
    for (;;) {
      DWORD size = static_cast<DWORD>(data.size());
      const LSTATUS status = RegQueryValueExW(handle_.get(), wide_name.c_str(), nullptr, &type, data.data(), &size);
      if (status == ERROR_MORE_DATA) {
        // The value may grow between two calls; ask again with the size just reported.
        data.resize(size > data.size() ? size : data.size() * 2);
        continue;
      }
      if (status != ERROR_SUCCESS) {
        return make_error(status, "cannot read value \"" + std::string(name) + "\" of " + description_);
      }
      data.resize(size);
      break;
    }

    RegistryValue value;
    value.type = static_cast<RegistryValueType>(type);
    value.bytes.assign(reinterpret_cast<const char*>(data.data()), data.size());
    if (value.is_string()) {
      value.text = decode_registry_string(data);
    } else if (value.type == RegistryValueType::dword) {
      for (size_t i = 0; i < data.size() && i < 4; ++i) {
        value.number |= static_cast<std::uint32_t>(data[i]) << (8 * i);
      }
    }
    return value;
  }

  RegistryResult<void> write_string(std::string_view name, std::string_view text, RegistryValueType type) override {
    const std::string what = "cannot write value \"" + std::string(name) + "\" of " + description_;
    if (type != RegistryValueType::sz && type != RegistryValueType::expand_sz) {
      return make_error(ERROR_INVALID_PARAMETER, what);
    }
    const std::wstring wide_name = core::utf8_to_wide(name);
    const std::wstring wide_text = core::utf8_to_wide(text);
    // The terminating NUL is part of the data, as readers of REG_SZ expect.
    const size_t size = (wide_text.size() + 1) * sizeof(wchar_t);
    if (size > MAXDWORD) return make_error(ERROR_INVALID_PARAMETER, what);
    const LSTATUS status = RegSetValueExW(handle_.get(), wide_name.c_str(), 0, static_cast<DWORD>(type),
                                          reinterpret_cast<const BYTE*>(wide_text.c_str()), static_cast<DWORD>(size));
    if (status != ERROR_SUCCESS) return make_error(status, what);
    return {};
  }

  RegistryResult<void> delete_value(std::string_view name) override {
    const LSTATUS status = RegDeleteValueW(handle_.get(), core::utf8_to_wide(name).c_str());
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
      return make_error(status, "cannot delete value \"" + std::string(name) + "\" of " + description_);
    }
    return {};
  }

  RegistryResult<std::optional<std::string>> subkey_name(std::uint32_t index) override {
    // Key names are at most 255 characters, but let a longer one grow the buffer rather than fail.
    std::wstring name(256, L'\0');
    for (;;) {
      DWORD length = static_cast<DWORD>(name.size());
      const LSTATUS status =
          RegEnumKeyExW(handle_.get(), index, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
      if (status == ERROR_NO_MORE_ITEMS) return std::optional<std::string>();
      if (status == ERROR_MORE_DATA && name.size() < 65536) {
        name.resize(name.size() * 2);
        continue;
      }
      if (status != ERROR_SUCCESS) {
        return make_error(status, "cannot list subkey " + std::to_string(index) + " of " + description_);
      }
      name.resize(length);
      return std::optional<std::string>(core::wide_to_utf8(name));
    }
  }

  RegistryResult<std::optional<std::string>> value_name(std::uint32_t index) override {
    // Value names may be up to 16383 characters; start small and grow.
    std::wstring name(256, L'\0');
    for (;;) {
      DWORD length = static_cast<DWORD>(name.size());
      const LSTATUS status =
          RegEnumValueW(handle_.get(), index, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
      if (status == ERROR_NO_MORE_ITEMS) return std::optional<std::string>();
      if (status == ERROR_MORE_DATA && name.size() < 32768) {
        name.resize(name.size() * 2);
        continue;
      }
      if (status != ERROR_SUCCESS) {
        return make_error(status, "cannot list value " + std::to_string(index) + " of " + description_);
      }
      name.resize(length);
      return std::optional<std::string>(core::wide_to_utf8(name));
    }
  }

 private:
  RegistryKeyHandle handle_;
  std::string description_;
};

class WinRegistry final : public Registry {
 public:
  RegistryResult<RegistryKeyPtr> open_for_reading(RegistryHive hive, std::string_view path) override {
    return open(hive, path, READ_ACCESS, "cannot open " + describe(hive, path) + " for reading");
  }

  RegistryResult<RegistryKeyPtr> open_for_writing(RegistryHive hive, std::string_view path) override {
    return open(hive, path, WRITE_ACCESS, "cannot open " + describe(hive, path) + " for writing");
  }

  RegistryResult<RegistryKeyPtr> create_for_writing(RegistryHive hive, std::string_view path) override {
    const Location where = located(hive, path);
    HKEY handle = nullptr;
    const LSTATUS status = RegCreateKeyExW(where.root, where.path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                           WRITE_ACCESS, nullptr, &handle, nullptr);
    if (status != ERROR_SUCCESS) {
      return make_error(status, "cannot create " + describe(hive, path));
    }
    RegistryKeyHandle key(handle);
    return RegistryKeyPtr(std::make_unique<WinRegistryKey>(std::move(key), describe(hive, path)));
  }

  RegistryResult<void> delete_key(RegistryHive hive, std::string_view path) override {
    const std::string what = "cannot delete " + describe(hive, path);
    // An empty path would name the hive itself.
    if (path.empty()) return make_error(ERROR_INVALID_PARAMETER, what);
    const Location where = located(hive, path);
    const LSTATUS status = RegDeleteKeyExW(where.root, where.path.c_str(), KEY_WOW64_64KEY, 0);
    if (status != ERROR_SUCCESS) return make_error(status, what);
    return {};
  }

 private:
  static RegistryResult<RegistryKeyPtr> open(RegistryHive hive, std::string_view path, REGSAM access,
                                             const std::string& what) {
    const Location where = located(hive, path);
    HKEY handle = nullptr;
    const LSTATUS status = RegOpenKeyExW(where.root, where.path.c_str(), 0, access, &handle);
    if (status != ERROR_SUCCESS) return make_error(status, what);
    RegistryKeyHandle key(handle);
    return RegistryKeyPtr(std::make_unique<WinRegistryKey>(std::move(key), describe(hive, path)));
  }
};

}  // namespace

Registry& system_registry() {
  static WinRegistry registry;
  return registry;
}

}  // namespace orvelle::platform
