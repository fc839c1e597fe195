// The user whose desktop this program runs on: whose profile, environment and HKEY_CURRENT_USER
// the per-user part of the work belongs to. An elevated program runs in the account that
// approved the elevation, which in offices and schools is an administrator's, not the user's
// who sits at the PC; under the system account (deployment tools) it is nobody's.
//
// Set once at start-up, before other threads start, and read from any thread afterwards.
// Until then (and in the console on Linux) it is this process's own account.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/environment.h"

namespace orvelle::platform {

struct SessionUser {
  // "S-1-5-21-..."; empty when it is this process's own account, whose HKEY_CURRENT_USER and
  // environment are ours.
  std::string sid;
  // Their environment as a program they start gets it (APPDATA, USERPROFILE, PATH...).
  EnvironmentMap environment;
};

// Windows: the owner of the desktop shell (Explorer) when that is another account than ours,
// else our own; nothing when we run as the system account and no shell is there (nobody is
// signed in to our desktop). Elsewhere: our own account.
std::optional<SessionUser> find_session_user();

// Makes `user` the one the functions below answer for; HKEY_CURRENT_USER (platform/registry.h)
// then opens their hive under HKEY_USERS.
void use_session_user(SessionUser user);
// Back to this process's own account.
void use_own_account();

// The session user's SID, empty for our own account.
std::string session_user_sid();
// A variable of the session user's environment (this process's for our own account).
std::optional<std::string> find_user_env(std::string_view name);
std::string get_user_env(std::string_view name, std::string_view fallback = {});
// %NAME% references expanded from the session user's environment (expand_env's rules).
std::string expand_user_env(std::string_view text);
// Their whole environment: the base of every program started for them.
EnvironmentMap user_environment();

}  // namespace orvelle::platform
