// Claude Code's user settings file, %USERPROFILE%\.claude\settings.json: the one place where the
// chosen provider is stored (entries of its `env` object), read back by detection and removed
// by the uninstaller. The program keeps no other copy; what the file holds is the truth.
//
// Saving a provider also sets hasCompletedOnboarding in Claude Code's own state file,
// %USERPROFILE%\.claude.json, which is where Claude Code looks before showing its first-run
// screens; every other member of that file (projects, accounts, ...) is carried over.
//
// Every change is one whole read-modify-write on the calling thread; members the program does
// not name are carried over unchanged and in their places. The module holds no state (apart
// from a test override of the path) and takes no lock.
//
// The user's file is never lost:
//  - every write goes to a temporary file beside the file and is renamed over it in one
//    step, so a failed write leaves the old file byte for byte;
//  - a file that starts with a UTF-8 byte-order mark is read as the JSON after it, and keeps
//    the mark when written;
//  - an existing file that cannot be read, is not UTF-8, is not JSON, or whose top level or
//    `env` is not an object reads as an empty object (detection: not configured), and is never
//    written over: write_settings, save_model_config and clear_model_config throw
//    SettingsError saying the file is unreadable, apply_remote_settings reports it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/file_path.h"

namespace orvelle::app {

class SettingsError : public core::Error {
 public:
  using core::Error::Error;
};

// The `.claude` directory under USERPROFILE when that variable is set (and not empty), otherwise
// under the home directory the platform reports; worked out again on every call.
core::FilePath claude_settings_path();

// The whole settings object; an empty object when there is no file or no usable one.
nlohmann::ordered_json read_settings();

// Creates the directory when needed and replaces the file with `data` (an object). Throws
// SettingsError when the directory cannot be made, the file cannot be written, or the existing
// file is unreadable.
void write_settings(const nlohmann::ordered_json& data);

// The `env` object of the settings, or an empty object.
nlohmann::ordered_json get_model_config();

// The state file Claude Code keeps beside the `.claude` directory: `.claude.json` in the same
// user folder (beside the test override's parent folder while one is set).
core::FilePath claude_state_path();

// Stores one provider: base URL (normalized as normalize_base_url says) and key always, the
// model ids and the provider name only when not empty (so earlier values survive), the
// context window (context_window.h: `context_window`, else the default for models Claude Code
// does not know; nothing to write leaves one already there), an empty ANTHROPIC_API_KEY (one with a value is emptied,
// logged: the empty member also outweighs a key left in the Windows environment), and hasCompletedOnboarding. Existing
// members keep their places; new ones are appended in that order. Then hasCompletedOnboarding
// is set in the state file unless it is already true there. Throws SettingsError, with the
// Chinese refusal text for an address normalize_base_url refuses (nothing is written then),
// and saying which file is unreadable when either file is (neither is written then).
void save_model_config(std::string_view base_url, std::string_view api_key, std::string_view sonnet_model,
                       std::string_view opus_model, std::string_view haiku_model, std::string_view provider_name = {},
                       std::string_view default_model = {}, std::optional<std::uint64_t> context_window = {});

// True when `env` holds an ANTHROPIC_AUTH_TOKEN text that is not blank (Unicode white space
// trimmed). A token that is not text counts as absent.
bool is_configured();

// Removes the base URL, key, the four model members and the context window (PROVIDER_NAME
// stays), an empty ANTHROPIC_API_KEY (one with a value is the user's), `env` itself when that
// leaves it empty, and hasCompletedOnboarding; writes the file also when nothing was removed.
// Throws SettingsError.
void clear_model_config();

// Fills gaps from the service's `claude_settings` defaults and never overwrites: `env` members
// the file lacks, cleanupPeriodDays when the file has none, and the `permissions` allow and
// deny entries the file does not yet hold. Does nothing for an empty object. Never throws:
// gives the reason when the defaults could not be applied (the file is then unchanged), or
// nothing on success; callers are free to ignore it.
std::optional<std::string> apply_remote_settings(const nlohmann::ordered_json& claude_settings);

#ifdef ORVELLE_TESTING_HOOKS
// Points every function above at `file` instead of the real location; an empty path restores
// the real one.
void set_settings_path_for_testing(const core::FilePath& file);
#endif

}  // namespace orvelle::app
