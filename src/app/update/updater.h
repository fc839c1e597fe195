// Self-update: fetching the release that the service's `latest` record announces, checking
// it against the record's SHA-256 digest, unpacking the new executable, and swapping it in
// through a small cmd script that runs elevated after this process has ended.
//
// The update page calls download_update on a background thread and apply_update on the UI
// thread once the user asks for the restart. All files live in one folder, the staging folder
// that only administrators can change (update_staging.h) unless the options name another:
//   UPDATE_ZIP_NAME     the downloaded archive, removed once the executable is out of it
//   UPDATE_EXE_NAME     the new executable, handed to apply_update
//   UPDATE_SCRIPT_NAME  the replacement script
//   UPDATE_LOG_NAME     why a replacement failed, when logging to a file is off
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/file_path.h"

namespace orvelle::app {

inline constexpr const char* UPDATE_ZIP_NAME = "Brackwin_update.zip";
inline constexpr const char* UPDATE_EXE_NAME = "Brackwin_new.exe";
inline constexpr const char* UPDATE_SCRIPT_NAME = "cc_update.bat";
// Where the script records a failed replacement when the program keeps no log file of its own.
inline constexpr const char* UPDATE_LOG_NAME = "cc_update.log";

inline constexpr std::size_t UPDATE_CHUNK_SIZE = 65536;
inline constexpr const char* NO_EXECUTABLE_IN_ARCHIVE = "No .exe found inside the zip archive";

// A failure of the update itself (HTTP error status, digest, archive, script). Failures of
// the connection arrive as platform::HttpError and those of the file system as
// platform::FileSystemError or platform::FileMoveError; callers need only what().
class UpdateError : public core::Error {
 public:
  using core::Error::Error;
};

// The two members of a `latest` record that the update uses, each "" when the record lacks it
// (or holds something other than text there, which cannot be an address or a digest either).
struct UpdateSource {
  std::string download_url;
  std::string sha256;
};
UpdateSource update_source_of(const nlohmann::ordered_json& latest);

// (bytes downloaded so far, total); the total is 0 when the server sent no Content-Length.
using UpdateProgress = std::function<void(std::uint64_t, std::uint64_t)>;

struct UpdateDownloadOptions {
  // Bound connecting, and each wait for data; the whole transfer has no limit.
  std::chrono::milliseconds connect_timeout{30000};
  std::chrono::milliseconds read_timeout{30000};
  // Empty: update_staging_directory(). Another folder is for tests: an elevated update never
  // stages what it will run where an ordinary user can change it.
  core::FilePath directory;
};

// The new executable that download_update left, with the SHA-256 digest of its bytes as they
// were written, for apply_update_with to check again just before the script copies it.
struct StagedUpdate {
  core::FilePath exe;
  std::string sha256;
  friend bool operator==(const StagedUpdate&, const StagedUpdate&) = default;
};

// Downloads `url` to UPDATE_ZIP_NAME in 65536-byte chunks, hashing each chunk as it is written
// and calling `progress_cb` (when given) after it. Then compares the SHA-256 digest with
// `sha256` (blanks around it and letter case do not count): when they differ, or `sha256` is
// empty, logs and throws UpdateError "SHA-256 mismatch: expected {expected}, got {actual}"
// without opening the archive. Otherwise unpacks the first ".exe" member (see
// update_archive.h), moves it to UPDATE_EXE_NAME, removes the archive (ignoring a failure)
// and returns that path with the digest of the executable. Throws on any failure: an empty `url`, a connection failure
// or time limit, an HTTP error status, a file error, the digest, an archive without an executable
// (NO_EXECUTABLE_IN_ARCHIVE). A partial or rejected archive stays behind. One caller at a time.
StagedUpdate download_update(const std::string& url, const std::string& sha256, const UpdateProgress& progress_cb,
                             const UpdateDownloadOptions& options = {});

struct ApplyUpdateOptions {
  // Empty: the running executable.
  core::FilePath running_exe;
  // Where the script goes; empty: update_staging_directory(), as for the download.
  core::FilePath directory;
  // The code page the script is written in; 0: the one a new console starts with
  // (platform::console_code_page()).
  unsigned code_page = 0;
  // Where the script records a failed replacement. Empty: the installer log's file when it
  // writes one, else UPDATE_LOG_NAME in `directory`.
  core::FilePath log_file;
  // Starts the written script; false when it could not be started. Empty: the system's own
  // cmd.exe (platform::system_program) with /d /c "{script}" through the "runas" verb, hidden;
  // /d keeps the AutoRun commands of the registry out of the elevated console.
  std::function<bool(const core::FilePath& script)> launch;
  // Ends the process. Empty: at once with exit status 0, with no orderly shut-down.
  std::function<void()> exit_process;
};

// Writes UPDATE_SCRIPT_NAME (see update_script.h), checks that the staged executable still has
// the digest it was verified with, launches the script and ends the process. Throws, leaving
// the process running, when this process's session cannot be told, when the script cannot be
// written in the code page (nor with short paths) or to its file, when the staged executable
// is missing or no longer has its digest (the script and that file are then removed and
// nothing is started), or when the script cannot be started. Returns only when
// `exit_process` does.
void apply_update_with(const StagedUpdate& update, const ApplyUpdateOptions& options);

// Windows: apply_update_with and default options; never returns when it succeeds. Elsewhere:
// writes "[updater] Non-Windows: would replace exe with {update.exe}" to standard output and
// returns.
void apply_update(const StagedUpdate& update);

}  // namespace orvelle::app
