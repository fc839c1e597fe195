// Where npm put Claude Code and whether its program runs. Since the npm package became a thin
// wrapper, a package folder can hold a placeholder in place of the program (the platform
// package was missing from a mirror, or npm skipped the script that links it in), so only a
// program that answers `--version` with a version counts as installed.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/file_path.h"

namespace orvelle::app {

// How long the installed program may take to answer `--version`. A fresh 160 MB program is
// often scanned by antivirus software on its first start, which can take many seconds.
inline constexpr std::chrono::milliseconds CLAUDE_VERSION_TIME_LIMIT{30000};

struct ClaudeProgramLimits {
  // Each run of `claude --version`.
  std::chrono::milliseconds version_run = CLAUDE_VERSION_TIME_LIMIT;
  // The package's install script: a hard link, or a copy of 160 MB where links are refused.
  std::chrono::milliseconds install_script{120000};
};

// {prefix}\node_modules\@anthropic-ai\claude-code: where `npm install -g` puts the package on
// Windows, whatever prefix npm uses.
core::FilePath claude_package_dir_in(const core::FilePath& prefix);

// The global prefix npm itself reports (`npm config get prefix`, run as the installation
// runs npm), or nothing when npm cannot answer within the limit or answers with anything but
// an existing absolute folder. Users often move it away from %APPDATA%\npm.
std::optional<core::FilePath> npm_reported_prefix(const std::string& npm, std::chrono::milliseconds limit);

// The Claude Code package folders that exist, each once: under npm's own answer first, then
// under the prefixes npm_global_prefixes() reads from the environment and .npmrc.
std::vector<core::FilePath> claude_package_dirs(std::chrono::milliseconds limit);

// The command that starts the package's program: its package.json `bin` entry for "claude"
// (bin\claude.exe when that cannot be read), run directly when it is an .exe and through
// node when it is a script, as older packages were.
std::vector<std::string> claude_program_command(const core::FilePath& package_dir);

// Runs the command with "--version" within the limit: the trimmed output when it ended with
// exit code 0 and its output holds a version ("2.1.348 (Claude Code)"); nothing when it
// cannot start, hangs, fails or prints no version.
std::optional<std::string> claude_version_of(std::vector<std::string> command, std::chrono::milliseconds limit);

// The version text of the first package folder whose program runs, or nothing.
std::optional<std::string> runnable_claude_version_in(const std::vector<core::FilePath>& package_dirs,
                                                      std::chrono::milliseconds limit);

// What a user who types `claude` gets, without changing anything: the version text of a
// `claude` program on PATH, else of the program in npm's global folder; nothing when Claude
// Code is missing or cannot run.
std::optional<std::string> runnable_claude_version(std::chrono::milliseconds limit = CLAUDE_VERSION_TIME_LIMIT);

}  // namespace orvelle::app
