#include "app/detect/environment_conflicts.h"

#include <optional>

#include "app/shell/system_path.h"
#include "core/letter_case.h"

namespace orvelle::app {
namespace {

using platform::RegistryHive;

constexpr std::string_view PREFIX = "anthropic_";

bool is_anthropic_variable(const std::string& name) { return core::fold_letter_case(name).rfind(PREFIX, 0) == 0; }

// The saved text of `name`, matched the way Windows matches variable names.
std::optional<std::string> saved_text(const nlohmann::ordered_json& saved_env, const std::string& name) {
  for (const auto& [member, value] : saved_env.items()) {
    if (core::equal_ignoring_letter_case(member, name)) {
      if (value.is_string()) return value.get<std::string>();
      return value.dump();
    }
  }
  return std::nullopt;
}

void collect(platform::Registry& registry, RegistryHive hive, const char* path, EnvironmentConflict::Scope scope,
             const nlohmann::ordered_json& saved_env, std::vector<EnvironmentConflict>& out) {
  auto key = registry.open_for_reading(hive, path);
  if (!key) return;
  for (std::uint32_t index = 0;; ++index) {
    auto name = (*key)->value_name(index);
    if (!name || !name->has_value()) return;
    if (!is_anthropic_variable(**name)) continue;
    auto value = (*key)->read_value(**name);
    if (!value || !value->is_string()) continue;
    if (saved_text(saved_env, **name) == value->text) continue;
    out.push_back({scope, **name});
  }
}

}  // namespace

std::vector<EnvironmentConflict> environment_conflicts(platform::Registry& registry,
                                                       const nlohmann::ordered_json& saved_env) {
  std::vector<EnvironmentConflict> conflicts;
  if (!saved_env.is_object() || !saved_env.contains("ANTHROPIC_BASE_URL")) return conflicts;
  collect(registry, RegistryHive::current_user, REG_USER_ENV, EnvironmentConflict::Scope::user, saved_env, conflicts);
  collect(registry, RegistryHive::local_machine, REG_SYSTEM_ENV, EnvironmentConflict::Scope::machine, saved_env,
          conflicts);
  return conflicts;
}

std::string environment_conflict_label(const EnvironmentConflict& conflict) {
  return conflict.name + (conflict.scope == EnvironmentConflict::Scope::user ? "（用户变量）" : "（系统变量）");
}

std::string environment_conflict_names(const std::vector<EnvironmentConflict>& conflicts) {
  std::string names;
  for (const EnvironmentConflict& conflict : conflicts) {
    if (!names.empty()) names += "、";
    names += environment_conflict_label(conflict);
  }
  return names;
}

std::string environment_conflicts_text(const std::vector<EnvironmentConflict>& conflicts) {
  if (conflicts.empty()) return "";
  return "Windows 环境变量与所选服务商不一致：" + environment_conflict_names(conflicts) +
         "。Claude Code 可能因此连接其他服务商或提示密钥冲突，请在“系统属性 → 环境变量”中删除或改正它们。";
}

}  // namespace orvelle::app
