// An in-memory registry for tests of the logic that reads and writes registry keys.
//
// It keeps the contract of the real one (platform/registry.h), which the same contract tests
// check against both: key paths and value names ignore ASCII letter case, subkeys are listed
// in order of their lower-cased names, a key opened for reading refuses writes, and a key with
// subkeys cannot be deleted. Path parts must not be empty ("A\\B", not "\\A" or "A\\\\B").
//
// Tests set up and inspect the contents directly (these calls ignore denials and are not
// counted as changes), and can make a key refuse access the way Windows refuses a program that
// is not elevated. Safe to use from several threads; keys it opens must not outlive it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace orvelle::test_kit {

class MemoryRegistry final : public platform::Registry {
 public:
  using Hive = platform::RegistryHive;

  // What a denied key refuses, with ERROR_ACCESS_DENIED. A denial also covers every key below
  // the one named, present or not (deny(Hive::local_machine, "", Deny::writing) is a program
  // without administrator rights), and is checked before the key's existence.
  enum class Deny {
    opening,         // opening, creating and deleting the key all fail
    writing,         // it opens for reading only; creating, deleting and writing values fail
    reading_values,  // it opens, but reading any of its values fails
  };

  MemoryRegistry();
  ~MemoryRegistry() override;

  // platform::Registry
  platform::RegistryResult<platform::RegistryKeyPtr> open_for_reading(Hive hive, std::string_view path) override;
  platform::RegistryResult<platform::RegistryKeyPtr> open_for_writing(Hive hive, std::string_view path) override;
  platform::RegistryResult<platform::RegistryKeyPtr> create_for_writing(Hive hive, std::string_view path) override;
  platform::RegistryResult<void> delete_key(Hive hive, std::string_view path) override;

  // Set-up. Each creates the key and its missing ancestors.
  void create_key(Hive hive, std::string_view path);
  void set_value(Hive hive, std::string_view path, std::string_view name, platform::RegistryValue value);
  void set_string(Hive hive, std::string_view path, std::string_view name, std::string_view text,
                  platform::RegistryValueType type = platform::RegistryValueType::sz);
  void set_dword(Hive hive, std::string_view path, std::string_view name, std::uint32_t number);

  void deny(Hive hive, std::string_view path, Deny what);
  void allow(Hive hive, std::string_view path);  // lifts every denial placed on exactly this key

  // Inspection.
  bool has_key(Hive hive, std::string_view path) const;
  std::optional<platform::RegistryValue> value(Hive hive, std::string_view path, std::string_view name) const;
  std::vector<std::string> subkeys(Hive hive, std::string_view path) const;
  std::vector<std::string> value_names(Hive hive, std::string_view path) const;
  // Values written, keys created and keys deleted through the Registry interface so far.
  std::size_t change_count() const;

  // Builds the value that a REG_SZ or REG_EXPAND_SZ write stores, bytes included.
  static platform::RegistryValue string_value(std::string_view text, platform::RegistryValueType type);

 private:
  class Key;
  struct Node;
  friend class Key;

  using Parts = std::vector<std::string>;  // lower-cased path parts

  Node& root(Hive hive) const;
  Node* find(Hive hive, const Parts& parts) const;
  Node& make(Hive hive, std::string_view path, bool* created);
  bool denied(Hive hive, const Parts& parts, Deny what) const;
  platform::RegistryResult<platform::RegistryKeyPtr> open(Hive hive, std::string_view path, bool writable);

  // Operations of an open key.
  platform::RegistryResult<platform::RegistryValue> key_read(Hive hive, const Parts& parts,
                                                             const std::string& description, std::string_view name);
  platform::RegistryResult<void> key_write(Hive hive, const Parts& parts, const std::string& description, bool writable,
                                           std::string_view name, std::string_view text,
                                           platform::RegistryValueType type);
  platform::RegistryResult<void> key_delete_value(Hive hive, const Parts& parts, const std::string& description,
                                                  bool writable, std::string_view name);
  platform::RegistryResult<std::optional<std::string>> key_subkey_name(Hive hive, const Parts& parts,
                                                                       const std::string& description,
                                                                       std::uint32_t index);
  platform::RegistryResult<std::optional<std::string>> key_value_name(Hive hive, const Parts& parts,
                                                                      const std::string& description,
                                                                      std::uint32_t index);

  mutable std::mutex mutex_;
  std::unique_ptr<Node> roots_[2];
  std::map<std::pair<int, std::string>, std::vector<Deny>> denials_;  // by hive and lower path
  std::size_t changes_ = 0;
};

}  // namespace orvelle::test_kit
