#include "kit/memory_registry.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "core/utf.h"

namespace orvelle::test_kit {

using platform::RegistryError;
using platform::RegistryKeyPtr;
using platform::RegistryResult;
using platform::RegistryValue;
using platform::RegistryValueType;

namespace {

// Path parts as written; nothing when a part is empty (a leading, trailing or doubled "\").
std::optional<std::vector<std::string>> split_path(std::string_view path) {
  std::vector<std::string> parts;
  if (path.empty()) return parts;
  size_t start = 0;
  for (;;) {
    const size_t end = path.find('\\', start);
    const std::string_view part = path.substr(start, end - start);
    if (part.empty()) return std::nullopt;
    parts.emplace_back(part);
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

std::vector<std::string> lowered(const std::vector<std::string>& parts) {
  std::vector<std::string> result;
  for (const auto& part : parts) result.push_back(core::ascii_lower(part));
  return result;
}

std::string join(const std::vector<std::string>& parts, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += (i == 0 ? "" : "\\") + parts[i];
  return text;
}

std::string describe(platform::RegistryHive hive, std::string_view path) {
  std::string text(platform::registry_hive_name(hive));
  if (!path.empty()) text.append("\\").append(path);
  return text;
}

RegistryError make_error(long code, const std::string& what, const char* why) {
  RegistryError error;
  error.kind = (code == RegistryError::file_not_found || code == RegistryError::path_not_found)
                   ? RegistryError::Kind::absent
                   : RegistryError::Kind::failure;
  error.code = code;
  error.message = what + ": " + why;
  return error;
}

RegistryError bad_path(const std::string& what) {
  return make_error(RegistryError::invalid_parameter, what, "empty part in key path");
}

}  // namespace

struct MemoryRegistry::Node {
  std::string name;
  std::map<std::string, std::pair<std::string, RegistryValue>> values;  // by lower-cased name
  std::map<std::string, std::unique_ptr<Node>> children;                // by lower-cased name
};

class MemoryRegistry::Key final : public platform::RegistryKey {
 public:
  Key(MemoryRegistry& owner, Hive hive, Parts parts, std::string description, bool writable)
      : owner_(owner),
        hive_(hive),
        parts_(std::move(parts)),
        description_(std::move(description)),
        writable_(writable) {}

  RegistryResult<RegistryValue> read_value(std::string_view name) override {
    return owner_.key_read(hive_, parts_, description_, name);
  }
  RegistryResult<void> write_string(std::string_view name, std::string_view text, RegistryValueType type) override {
    return owner_.key_write(hive_, parts_, description_, writable_, name, text, type);
  }
  RegistryResult<void> delete_value(std::string_view name) override {
    return owner_.key_delete_value(hive_, parts_, description_, writable_, name);
  }
  RegistryResult<std::optional<std::string>> subkey_name(std::uint32_t index) override {
    return owner_.key_subkey_name(hive_, parts_, description_, index);
  }
  RegistryResult<std::optional<std::string>> value_name(std::uint32_t index) override {
    return owner_.key_value_name(hive_, parts_, description_, index);
  }

 private:
  MemoryRegistry& owner_;
  Hive hive_;
  Parts parts_;
  std::string description_;
  bool writable_;
};

MemoryRegistry::MemoryRegistry() {
  roots_[0] = std::make_unique<Node>();
  roots_[1] = std::make_unique<Node>();
}

MemoryRegistry::~MemoryRegistry() = default;

MemoryRegistry::Node& MemoryRegistry::root(Hive hive) const { return *roots_[hive == Hive::local_machine ? 0 : 1]; }

MemoryRegistry::Node* MemoryRegistry::find(Hive hive, const Parts& parts) const {
  Node* node = &root(hive);
  for (const auto& part : parts) {
    const auto it = node->children.find(part);
    if (it == node->children.end()) return nullptr;
    node = it->second.get();
  }
  return node;
}

MemoryRegistry::Node& MemoryRegistry::make(Hive hive, std::string_view path, bool* created) {
  const auto parts = split_path(path);
  if (!parts) throw std::invalid_argument("empty part in registry path: " + std::string(path));
  Node* node = &root(hive);
  for (const auto& part : *parts) {
    auto& child = node->children[core::ascii_lower(part)];
    if (!child) {
      child = std::make_unique<Node>();
      child->name = part;
      if (created != nullptr) *created = true;
    }
    node = child.get();
  }
  return *node;
}

bool MemoryRegistry::denied(Hive hive, const Parts& parts, Deny what) const {
  for (size_t count = 0; count <= parts.size(); ++count) {
    const auto it = denials_.find({static_cast<int>(hive), join(parts, count)});
    if (it != denials_.end() && std::find(it->second.begin(), it->second.end(), what) != it->second.end()) {
      return true;
    }
  }
  return false;
}

RegistryResult<RegistryKeyPtr> MemoryRegistry::open(Hive hive, std::string_view path, bool writable) {
  const std::string what = "cannot open " + describe(hive, path) + (writable ? " for writing" : " for reading");
  const auto parts = split_path(path);
  if (!parts) return bad_path(what);
  const Parts lower = lowered(*parts);
  std::lock_guard lock(mutex_);
  if (denied(hive, lower, Deny::opening) || (writable && denied(hive, lower, Deny::writing))) {
    return make_error(RegistryError::access_denied, what, "access denied");
  }
  if (find(hive, lower) == nullptr) return make_error(RegistryError::file_not_found, what, "not found");
  return RegistryKeyPtr(std::make_unique<Key>(*this, hive, lower, describe(hive, path), writable));
}

RegistryResult<RegistryKeyPtr> MemoryRegistry::open_for_reading(Hive hive, std::string_view path) {
  return open(hive, path, false);
}

RegistryResult<RegistryKeyPtr> MemoryRegistry::open_for_writing(Hive hive, std::string_view path) {
  return open(hive, path, true);
}

RegistryResult<RegistryKeyPtr> MemoryRegistry::create_for_writing(Hive hive, std::string_view path) {
  const std::string what = "cannot create " + describe(hive, path);
  const auto parts = split_path(path);
  if (!parts) return bad_path(what);
  const Parts lower = lowered(*parts);
  std::lock_guard lock(mutex_);
  if (denied(hive, lower, Deny::opening) || denied(hive, lower, Deny::writing)) {
    return make_error(RegistryError::access_denied, what, "access denied");
  }
  bool created = false;
  make(hive, path, &created);
  if (created) ++changes_;
  return RegistryKeyPtr(std::make_unique<Key>(*this, hive, lower, describe(hive, path), true));
}

RegistryResult<void> MemoryRegistry::delete_key(Hive hive, std::string_view path) {
  const std::string what = "cannot delete " + describe(hive, path);
  const auto parts = split_path(path);
  if (!parts) return bad_path(what);
  if (parts->empty()) return make_error(RegistryError::invalid_parameter, what, "a hive itself");
  const Parts lower = lowered(*parts);
  std::lock_guard lock(mutex_);
  if (denied(hive, lower, Deny::opening) || denied(hive, lower, Deny::writing)) {
    return make_error(RegistryError::access_denied, what, "access denied");
  }
  Node* parent = find(hive, Parts(lower.begin(), lower.end() - 1));
  if (parent == nullptr) return make_error(RegistryError::file_not_found, what, "not found");
  const auto it = parent->children.find(lower.back());
  if (it == parent->children.end()) {
    return make_error(RegistryError::file_not_found, what, "not found");
  }
  // Windows answers ERROR_ACCESS_DENIED for a key that still has subkeys.
  if (!it->second->children.empty()) {
    return make_error(RegistryError::access_denied, what, "the key has subkeys");
  }
  parent->children.erase(it);
  ++changes_;
  return {};
}

RegistryResult<RegistryValue> MemoryRegistry::key_read(Hive hive, const Parts& parts, const std::string& description,
                                                       std::string_view name) {
  const std::string what = "cannot read value \"" + std::string(name) + "\" of " + description;
  std::lock_guard lock(mutex_);
  const Node* node = find(hive, parts);
  if (node == nullptr) return make_error(RegistryError::key_deleted, what, "the key was deleted");
  if (denied(hive, parts, Deny::reading_values)) {
    return make_error(RegistryError::access_denied, what, "access denied");
  }
  const auto it = node->values.find(core::ascii_lower(name));
  if (it == node->values.end()) return make_error(RegistryError::file_not_found, what, "not found");
  return it->second.second;
}

RegistryResult<void> MemoryRegistry::key_write(Hive hive, const Parts& parts, const std::string& description,
                                               bool writable, std::string_view name, std::string_view text,
                                               RegistryValueType type) {
  const std::string what = "cannot write value \"" + std::string(name) + "\" of " + description;
  if (type != RegistryValueType::sz && type != RegistryValueType::expand_sz) {
    return make_error(RegistryError::invalid_parameter, what, "not a string type");
  }
  std::lock_guard lock(mutex_);
  Node* node = find(hive, parts);
  if (node == nullptr) return make_error(RegistryError::key_deleted, what, "the key was deleted");
  if (!writable || denied(hive, parts, Deny::opening) || denied(hive, parts, Deny::writing)) {
    return make_error(RegistryError::access_denied, what, "access denied");
  }
  node->values[core::ascii_lower(name)] = {std::string(name), string_value(text, type)};
  ++changes_;
  return {};
}

RegistryResult<void> MemoryRegistry::key_delete_value(Hive hive, const Parts& parts, const std::string& description,
                                                      bool writable, std::string_view name) {
  const std::string what = "cannot delete value \"" + std::string(name) + "\" of " + description;
  std::lock_guard lock(mutex_);
  Node* node = find(hive, parts);
  if (node == nullptr) return make_error(RegistryError::key_deleted, what, "the key was deleted");
  if (!writable || denied(hive, parts, Deny::opening) || denied(hive, parts, Deny::writing)) {
    return make_error(RegistryError::access_denied, what, "access denied");
  }
  if (node->values.erase(core::ascii_lower(name)) > 0) ++changes_;
  return {};
}

RegistryResult<std::optional<std::string>> MemoryRegistry::key_subkey_name(Hive hive, const Parts& parts,
                                                                           const std::string& description,
                                                                           std::uint32_t index) {
  std::lock_guard lock(mutex_);
  const Node* node = find(hive, parts);
  if (node == nullptr) {
    return make_error(RegistryError::key_deleted, "cannot list subkeys of " + description, "the key was deleted");
  }
  if (index >= node->children.size()) return std::optional<std::string>();
  return std::optional<std::string>(std::next(node->children.begin(), index)->second->name);
}

RegistryResult<std::optional<std::string>> MemoryRegistry::key_value_name(Hive hive, const Parts& parts,
                                                                          const std::string& description,
                                                                          std::uint32_t index) {
  std::lock_guard lock(mutex_);
  const Node* node = find(hive, parts);
  if (node == nullptr) {
    return make_error(RegistryError::key_deleted, "cannot list values of " + description, "the key was deleted");
  }
  if (denied(hive, parts, Deny::reading_values)) {
    return make_error(RegistryError::access_denied, "cannot list values of " + description, "access denied");
  }
  if (index >= node->values.size()) return std::optional<std::string>();
  return std::optional<std::string>(std::next(node->values.begin(), index)->second.first);
}

void MemoryRegistry::create_key(Hive hive, std::string_view path) {
  std::lock_guard lock(mutex_);
  make(hive, path, nullptr);
}

void MemoryRegistry::set_value(Hive hive, std::string_view path, std::string_view name, RegistryValue value) {
  std::lock_guard lock(mutex_);
  make(hive, path, nullptr).values[core::ascii_lower(name)] = {std::string(name), std::move(value)};
}

void MemoryRegistry::set_string(Hive hive, std::string_view path, std::string_view name, std::string_view text,
                                RegistryValueType type) {
  set_value(hive, path, name, string_value(text, type));
}

void MemoryRegistry::set_dword(Hive hive, std::string_view path, std::string_view name, std::uint32_t number) {
  RegistryValue value;
  value.type = RegistryValueType::dword;
  value.number = number;
  for (int i = 0; i < 4; ++i) value.bytes.push_back(static_cast<char>((number >> (8 * i)) & 0xFF));
  set_value(hive, path, name, std::move(value));
}

void MemoryRegistry::deny(Hive hive, std::string_view path, Deny what) {
  const auto parts = split_path(path);
  if (!parts) throw std::invalid_argument("empty part in registry path: " + std::string(path));
  std::lock_guard lock(mutex_);
  const Parts lower = lowered(*parts);
  denials_[{static_cast<int>(hive), join(lower, lower.size())}].push_back(what);
}

void MemoryRegistry::allow(Hive hive, std::string_view path) {
  const auto parts = split_path(path);
  if (!parts) throw std::invalid_argument("empty part in registry path: " + std::string(path));
  std::lock_guard lock(mutex_);
  const Parts lower = lowered(*parts);
  denials_.erase({static_cast<int>(hive), join(lower, lower.size())});
}

bool MemoryRegistry::has_key(Hive hive, std::string_view path) const {
  const auto parts = split_path(path);
  if (!parts) return false;
  std::lock_guard lock(mutex_);
  return find(hive, lowered(*parts)) != nullptr;
}

std::optional<RegistryValue> MemoryRegistry::value(Hive hive, std::string_view path, std::string_view name) const {
  const auto parts = split_path(path);
  if (!parts) return std::nullopt;
  std::lock_guard lock(mutex_);
  const Node* node = find(hive, lowered(*parts));
  if (node == nullptr) return std::nullopt;
  const auto it = node->values.find(core::ascii_lower(name));
  if (it == node->values.end()) return std::nullopt;
  return it->second.second;
}

std::vector<std::string> MemoryRegistry::subkeys(Hive hive, std::string_view path) const {
  std::vector<std::string> names;
  const auto parts = split_path(path);
  if (!parts) return names;
  std::lock_guard lock(mutex_);
  if (const Node* node = find(hive, lowered(*parts))) {
    for (const auto& [lower, child] : node->children) names.push_back(child->name);
  }
  return names;
}

std::vector<std::string> MemoryRegistry::value_names(Hive hive, std::string_view path) const {
  std::vector<std::string> names;
  const auto parts = split_path(path);
  if (!parts) return names;
  std::lock_guard lock(mutex_);
  if (const Node* node = find(hive, lowered(*parts))) {
    for (const auto& [lower, entry] : node->values) names.push_back(entry.first);
  }
  return names;
}

std::size_t MemoryRegistry::change_count() const {
  std::lock_guard lock(mutex_);
  return changes_;
}

RegistryValue MemoryRegistry::string_value(std::string_view text, RegistryValueType type) {
  RegistryValue value;
  value.type = type;
  // Readers stop at the first NUL, as they do for the real registry.
  value.text = std::string(text.substr(0, text.find('\0')));
  for (const char16_t unit : core::utf8_to_utf16(text)) {
    value.bytes.push_back(static_cast<char>(unit & 0xFF));
    value.bytes.push_back(static_cast<char>(unit >> 8));
  }
  value.bytes.append(2, '\0');
  return value;
}

}  // namespace orvelle::test_kit
