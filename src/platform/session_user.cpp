#include "platform/session_user.h"

#include <memory>
#include <mutex>

#include "core/percent_expansion.h"

namespace orvelle::platform {
namespace {

std::mutex& user_mutex() {
  static std::mutex mutex;
  return mutex;
}

// Null: this process's own account.
std::shared_ptr<const SessionUser>& current_user() {
  static std::shared_ptr<const SessionUser> user;
  return user;
}

std::shared_ptr<const SessionUser> snapshot() {
  std::lock_guard lock(user_mutex());
  return current_user();
}

}  // namespace

void use_session_user(SessionUser user) {
  auto shared = user.sid.empty() ? nullptr : std::make_shared<const SessionUser>(std::move(user));
  std::lock_guard lock(user_mutex());
  current_user() = std::move(shared);
}

void use_own_account() {
  std::lock_guard lock(user_mutex());
  current_user() = nullptr;
}

std::string session_user_sid() {
  const auto user = snapshot();
  return user ? user->sid : std::string();
}

std::optional<std::string> find_user_env(std::string_view name) {
  const auto user = snapshot();
  if (!user) return find_env(name);
  const auto it = user->environment.find(name);
  if (it == user->environment.end()) return std::nullopt;
  return it->second;
}

std::string get_user_env(std::string_view name, std::string_view fallback) {
  return find_user_env(name).value_or(std::string(fallback));
}

std::string expand_user_env(std::string_view text) {
  return core::expand_percent_references(text, [](std::string_view name) { return find_user_env(name); });
}

EnvironmentMap user_environment() {
  const auto user = snapshot();
  return user ? user->environment : current_environment();
}

}  // namespace orvelle::platform
