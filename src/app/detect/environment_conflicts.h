// ANTHROPIC_* variables that the user or an administrator set in Windows' own environment
// (System Properties → Environment Variables). Every terminal Claude Code starts from carries
// them, so a leftover key or address there can make Claude Code talk to another provider or
// warn of two keys. They are shown, never changed: they may be set on purpose.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/registry.h"

namespace orvelle::app {

// The key under HKEY_CURRENT_USER holding the user's own variables.
inline constexpr const char* REG_USER_ENV = "Environment";

struct EnvironmentConflict {
  enum class Scope { user, machine };
  Scope scope = Scope::user;
  std::string name;  // as written in the registry
};

// Each ANTHROPIC_* variable (any letter case) of the user's and then the machine's environment
// whose text differs from the member of the same name in `saved_env` (the settings' `env`
// object) or that `saved_env` does not hold. Nothing when `saved_env` holds no provider (no
// ANTHROPIC_BASE_URL): the variables are then the user's only configuration. Keys that cannot
// be read are skipped.
std::vector<EnvironmentConflict> environment_conflicts(platform::Registry& registry,
                                                       const nlohmann::ordered_json& saved_env);

// "ANTHROPIC_API_KEY（用户变量）" or "...（系统变量）"; the value is never shown, it may be a key.
std::string environment_conflict_label(const EnvironmentConflict& conflict);

// Every conflict's label, joined with "、".
std::string environment_conflict_names(const std::vector<EnvironmentConflict>& conflicts);

// One sentence for the completion page and the doctor naming every conflict and what to do;
// "" when there is none.
std::string environment_conflicts_text(const std::vector<EnvironmentConflict>& conflicts);

}  // namespace orvelle::app
