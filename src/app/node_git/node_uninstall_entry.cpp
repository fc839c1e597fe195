#include "app/node_git/node_uninstall_entry.h"

#include "app/node_git/uninstall_registry.h"
#include "core/utf.h"

namespace orvelle::app {
namespace {

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// "{8-4-4-4-12 hex digits}"
bool is_product_code(std::string_view text) {
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
  for (size_t i = 1; i < 37; ++i) {
    const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
    if (dash ? text[i] != '-' : !is_hex(text[i])) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> node_uninstall_command(const std::string& entry, platform::Registry& registry) {
  for (const char* root : {UNINSTALL_ROOT, UNINSTALL_ROOT_WOW64}) {
    auto key = registry.open_for_reading(platform::RegistryHive::local_machine, std::string(root) + "\\" + entry);
    if (!key) continue;
    auto command = (*key)->read_value("QuietUninstallString");
    if (!command && command.error().is_absent()) command = (*key)->read_value("UninstallString");
    if (!command || !command->is_string()) return std::nullopt;
    std::string trimmed = core::trim_unicode(command->text);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
  }
  return std::nullopt;
}

std::optional<std::string> msi_product_code_in(std::string_view command) {
  const std::string lower = core::ascii_lower(command);
  if (lower.find("msiexec") == std::string::npos) return std::nullopt;
  for (size_t at = lower.find('{'); at != std::string::npos; at = lower.find('{', at + 1)) {
    const std::string_view candidate = command.substr(at, 38);
    if (is_product_code(candidate)) return std::string(candidate);
  }
  return std::nullopt;
}

}  // namespace orvelle::app
