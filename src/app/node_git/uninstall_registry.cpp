#include "app/node_git/uninstall_registry.h"

#include <cstdint>
#include <functional>

#include "core/utf.h"

namespace orvelle::app {
namespace {

using platform::RegistryHive;
using platform::RegistryKey;

struct Root {
  RegistryHive hive;
  const char* path;
};

constexpr Root MACHINE_ROOTS[] = {
    {RegistryHive::local_machine, UNINSTALL_ROOT},
    {RegistryHive::local_machine, UNINSTALL_ROOT_WOW64},
};

// What the look at one entry decided.
enum class Verdict { next_entry, end_root, end_search, found };

// Calls `examine` on every entry of every root in order until it finds something or ends the
// search; `found` holds what it found.
template <size_t N>
std::optional<std::string> search(
    platform::Registry& registry, const Root (&roots)[N],
    const std::function<Verdict(RegistryKey&, const std::string&, std::optional<std::string>&)>& examine) {
  for (const Root& root : roots) {
    auto root_key = registry.open_for_reading(root.hive, root.path);
    if (!root_key) {
      if (root_key.error().is_absent()) continue;
      return std::nullopt;
    }
    for (std::uint32_t index = 0;; ++index) {
      auto name = (*root_key)->subkey_name(index);
      if (!name) return std::nullopt;
      if (!*name) break;  // past the last entry
      auto entry = registry.open_for_reading(root.hive, std::string(root.path) + "\\" + **name);
      if (!entry) break;
      std::optional<std::string> found;
      const Verdict verdict = examine(**entry, **name, found);
      if (verdict == Verdict::found) return found;
      if (verdict == Verdict::end_search) return std::nullopt;
      if (verdict == Verdict::end_root) break;
    }
  }
  return std::nullopt;
}

bool begins_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

std::optional<std::string> find_uninstall_string(std::string_view prefix, platform::Registry& registry) {
  return search(registry, MACHINE_ROOTS,
                [&](RegistryKey& entry, const std::string& name, std::optional<std::string>& found) {
                  auto display = entry.read_value("DisplayName");
                  if (!display) return display.error().is_absent() ? Verdict::next_entry : Verdict::end_root;
                  if (!display->is_string()) return Verdict::end_search;
                  if (!begins_with(display->text, prefix)) return Verdict::next_entry;
                  found = name;
                  return Verdict::found;
                });
}

namespace {

// The uninstall command of the first entry, in the machine roots, whose DisplayName is text that
// `wanted` accepts together with the entry itself.
std::optional<std::string> find_command(platform::Registry& registry,
                                        const std::function<bool(const std::string&, RegistryKey&)>& wanted) {
  return search(registry, MACHINE_ROOTS,
                [&](RegistryKey& entry, const std::string&, std::optional<std::string>& found) {
                  auto display = entry.read_value("DisplayName");
                  if (!display) return display.error().is_absent() ? Verdict::next_entry : Verdict::end_root;
                  if (!display->is_string() || !wanted(display->text, entry)) return Verdict::next_entry;

                  auto command = entry.read_value("QuietUninstallString");
                  if (!command && command.error().is_absent()) command = entry.read_value("UninstallString");
                  if (!command) return command.error().is_absent() ? Verdict::next_entry : Verdict::end_root;
                  if (!command->is_string()) return Verdict::next_entry;
                  std::string trimmed = core::trim_unicode(command->text);
                  if (trimmed.empty()) return Verdict::next_entry;
                  found = std::move(trimmed);
                  return Verdict::found;
                });
}

// "2.44.0", "2.9.0.windows.1", "2.45.0-rc1": a digit, then digits, letters, dots and hyphens.
bool is_version_text(std::string_view text) {
  if (text.empty() || text.front() < '0' || text.front() > '9') return false;
  for (char c : text) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> find_uninstall_command(std::string_view prefix, platform::Registry& registry) {
  return find_command(registry, [&](const std::string& display, RegistryKey&) { return begins_with(display, prefix); });
}

bool is_git_for_windows_entry(std::string_view display_name, std::string_view publisher) {
  constexpr std::string_view VERSIONED = "Git version ";
  const bool git_name = display_name == "Git" || (begins_with(display_name, VERSIONED) &&
                                                  is_version_text(display_name.substr(VERSIONED.size())));
  return git_name && publisher == GIT_PUBLISHER;
}

std::optional<std::string> find_git_uninstall_command(platform::Registry& registry) {
  return find_command(registry, [](const std::string& display, RegistryKey& entry) {
    const auto publisher = entry.read_value("Publisher");
    return publisher && publisher->is_string() && is_git_for_windows_entry(display, publisher->text);
  });
}

std::string uninstall_command_program(std::string_view command) {
  if (!command.empty() && command.front() == '"') {
    const size_t close = command.find('"', 1);
    return std::string(command.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
  }
  const std::string lower = core::ascii_lower(command);
  if (const size_t exe = lower.find(".exe"); exe != std::string::npos) return std::string(command.substr(0, exe + 4));
  return std::string(command.substr(0, command.find(' ')));
}

}  // namespace orvelle::app
