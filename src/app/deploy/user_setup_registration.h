// A deployment tool runs the installer as the system account, with nobody signed in: the
// machine part (Node.js, Git, the machine PATH, the folder menu's entries) is installed then,
// and each user's own part (npm's folder on their PATH, Claude Code in their profile, their
// classic-menu switch, the provider the deployment chose) at their next sign-in, by the
// system's per-user setup mechanism: an entry under
// HKEY_LOCAL_MACHINE\...\Active Setup\Installed Components, whose command the system runs once
// as each user who signs in, before their desktop appears, and again whenever the entry's
// Version grows.
//
// The command is a copy of the console program in a folder of Program Files (only
// administrators can change it), run as `orvelle user-setup`.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "app/engine/worker_reporter.h"
#include "core/file_path.h"
#include "platform/registry.h"

namespace orvelle::app {

inline constexpr const char* ACTIVE_SETUP_KEY =
    "SOFTWARE\\Microsoft\\Active Setup\\Installed Components\\{5B0E6C1A-3F47-4D8B-A2E9-7C41D0F3B865}";
inline constexpr const char* USER_SETUP_COMMAND = "user-setup";
inline constexpr const char* MACHINE_PROGRAM_NAME = "orvelle.exe";

// Whether each user's part waits for their next sign-in: set at start-up by the console when
// it runs with nobody to do that part for. Read from any thread afterwards.
bool per_user_work_deferred();
void defer_per_user_work(bool deferred);

// %ProgramFiles%\Claude Code Orvelle: the copy of the console program and the deployed provider.
core::FilePath machine_program_folder();

// The entry's Version for a registration made at `time` (UTC): "year,monthday,hourminute,second"
// without padding, e.g. "2026,1218,153,7"; each part a number the system compares in turn, so a
// later registration runs every user's part again.
std::string active_setup_version(std::chrono::system_clock::time_point time);

// The Version of our entry; nothing when there is none (or it cannot be read).
std::optional<std::string> registered_user_setup_version(platform::Registry& registry = platform::system_registry());

// The Claude Code step while deferred: copies this program to machine_program_folder() and
// writes the entry, reporting through `r` for STEP_CLAUDE. False (reported) when either fails.
bool register_user_setup(WorkerReporter& r, platform::Registry& registry = platform::system_registry());

// Deletes the entry and the program folder when present: true when nothing is left of them.
// Profiles keep what each user's run put there.
bool remove_user_setup(WorkerReporter& r, platform::Registry& registry = platform::system_registry());

}  // namespace orvelle::app
