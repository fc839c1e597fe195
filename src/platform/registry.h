// The Windows registry behind an interface, so that the logic that keeps the machine PATH, the
// folder context menu and the uninstall searches can be tested against an in-memory registry
// (tests/kit/memory_registry.h) and run for real through system_registry().
//
// Every key is opened in the native 64-bit view, so a 32-bit build would still see the same
// keys as the 64-bit Explorer and Windows Installer do.
//
// Callers skip an absent key or value and treat every other failure as an error; each failure
// therefore says which of the two it is (RegistryError::kind) and carries a text for the log.
// Where there is no registry (the native Linux build) every operation fails, never as "absent".
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace orvelle::platform {

enum class RegistryHive { local_machine, current_user };

// "HKEY_LOCAL_MACHINE" or "HKEY_CURRENT_USER", for messages.
std::string_view registry_hive_name(RegistryHive hive);

// The value types, numbered as Windows numbers them; a value of a type not named here keeps
// its number.
enum class RegistryValueType : std::uint32_t {
  none = 0,
  sz = 1,
  expand_sz = 2,
  binary = 3,
  dword = 4,
  dword_big_endian = 5,
  link = 6,
  multi_sz = 7,
  qword = 11,
};

struct RegistryValue {
  RegistryValueType type = RegistryValueType::none;
  // REG_SZ and REG_EXPAND_SZ: the text as stored, up to its first NUL, as UTF-8. A
  // REG_EXPAND_SZ value is never expanded here.
  std::string text;
  // REG_DWORD: its number (the first four bytes, little-endian; missing bytes count as zero).
  std::uint32_t number = 0;
  // Every type: the data exactly as stored (UTF-16LE for the string types).
  std::string bytes;

  bool is_string() const { return type == RegistryValueType::sz || type == RegistryValueType::expand_sz; }
};

// A registry failure: absent (ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND) or anything else.
struct RegistryError : core::Failure {
  // The Win32 error codes that the implementations and tests use by name.
  static constexpr long file_not_found = 2;
  static constexpr long path_not_found = 3;
  static constexpr long access_denied = 5;
  static constexpr long invalid_parameter = 87;
  static constexpr long call_not_implemented = 120;
  static constexpr long key_deleted = 1018;
};

// Either a value or a RegistryError (see core/result.h):
//   auto key = registry.open_for_reading(hive, path);
//   if (!key) { if (key.error().is_absent()) skip...; else fail with key.error().message; }
//   auto value = (*key)->read_value("Path");
template <typename T>
using RegistryResult = core::Result<T, RegistryError>;

// An open key; closed when destroyed. It must not outlive the Registry that opened it.
class RegistryKey {
 public:
  virtual ~RegistryKey() = default;
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  // Reads the value called `name` ("" is the key's default value) with its type.
  virtual RegistryResult<RegistryValue> read_value(std::string_view name) = 0;

  // Writes `text` as a REG_SZ or REG_EXPAND_SZ value ("" names the default value). Any other
  // `type` fails. A key opened for reading refuses to be written.
  virtual RegistryResult<void> write_string(std::string_view name, std::string_view text,
                                            RegistryValueType type = RegistryValueType::sz) = 0;

  // Deletes the value called `name`; one that is not there counts as deleted. A key opened for
  // reading refuses.
  virtual RegistryResult<void> delete_value(std::string_view name) = 0;

  // The name of the subkey at `index`; nothing when `index` is past the last one. Callers
  // count from 0 until nothing comes back, without changing the key in between.
  virtual RegistryResult<std::optional<std::string>> subkey_name(std::uint32_t index) = 0;

  // The name of the value at `index` ("" for the default value), the same way: nothing past
  // the last one. The order is the registry's own, not sorted.
  virtual RegistryResult<std::optional<std::string>> value_name(std::uint32_t index) = 0;

 protected:
  RegistryKey() = default;
};

using RegistryKeyPtr = std::unique_ptr<RegistryKey>;

// Key paths are relative to their hive, with "\" between the parts, compared without regard to
// letter case, e.g. "SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall".
class Registry {
 public:
  virtual ~Registry() = default;

  // Opens an existing key to read its values and list its subkeys.
  virtual RegistryResult<RegistryKeyPtr> open_for_reading(RegistryHive hive, std::string_view path) = 0;
  // Opens an existing key to set its values (it may be read as well).
  virtual RegistryResult<RegistryKeyPtr> open_for_writing(RegistryHive hive, std::string_view path) = 0;
  // Like open_for_writing, creating the key and any missing ancestors first.
  virtual RegistryResult<RegistryKeyPtr> create_for_writing(RegistryHive hive, std::string_view path) = 0;
  // Deletes a key that has no subkeys; a key that has some is refused (not "absent").
  virtual RegistryResult<void> delete_key(RegistryHive hive, std::string_view path) = 0;
};

// The machine's registry (on Linux, one that fails every operation). Safe to use from several
// threads at once.
Registry& system_registry();

}  // namespace orvelle::platform
