#include "platform/atomic_file.h"

#include <windows.h>

#include <optional>
#include <string>

#include "core/path_text.h"
#include "core/utf.h"
#include "platform/atomic_file_leftovers.h"
#include "platform/pause_point.h"
#include "platform/scoped_handle_win.h"
#include "platform/wide_path.h"
#include "platform/win32_error_text.h"
#include "platform/write_faults.h"

namespace orvelle::platform {
namespace {

constexpr std::string_view TEMPORARY_PREFIX = "";

[[noreturn]] void fail(const std::string& what, const core::FilePath& file, DWORD error) {
  throw FileReplaceError(what + " " + core::path_to_utf8(file) + ": " + win32_error_text(error));
}

// A process this one may not look at counts as running: its file is then left alone.
bool process_running(unsigned long pid) {
  const KernelHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid)));
  if (!process) return GetLastError() != ERROR_INVALID_PARAMETER;
  DWORD code = 0;
  return !GetExitCodeProcess(process.get(), &code) || code == STILL_ACTIVE;
}

}  // namespace

void replace_file_atomically(const core::FilePath& target, std::string_view bytes) {
  // Windows refuses to replace a read-only file; say so before writing anything, which also
  // holds where the rename alone would not check it (Wine).
  const DWORD attributes = GetFileAttributesW(wide_path(target).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    fail("cannot replace the read-only file", target, ERROR_ACCESS_DENIED);
  }

  const unsigned long own_pid = GetCurrentProcessId();
  atomic_file_detail::remove_leftover_temporaries(target, TEMPORARY_PREFIX, own_pid, process_running);
  const WriteFaults faults;

  core::FilePath temp;
  std::optional<atomic_file_detail::InFlightTemporary> in_flight;
  KernelHandle file;
  for (int attempt = 0; attempt < 100 && !file; ++attempt) {
    temp = atomic_file_detail::temporary_path_beside(target, TEMPORARY_PREFIX, own_pid);
    in_flight.emplace(temp);
    if (faults.fails(WriteStep::create)) fail("cannot create", temp, ERROR_WRITE_FAULT);
    file.reset(
        CreateFileW(wide_path(temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file && GetLastError() != ERROR_FILE_EXISTS) {
      fail("cannot create", temp, GetLastError());
    }
  }
  if (!file) fail("cannot create", temp, ERROR_FILE_EXISTS);

  const auto write_all = [&file, &temp](std::string_view rest) {
    while (!rest.empty()) {
      const DWORD chunk = rest.size() > 0x10000000 ? 0x10000000 : static_cast<DWORD>(rest.size());
      DWORD written = 0;
      if (!WriteFile(file.get(), rest.data(), chunk, &written, nullptr)) fail("cannot write", temp, GetLastError());
      rest.remove_prefix(written);
    }
  };
  // A crash closes the file as the system would for a dead process, and cleans up nothing.
  bool crashed = false;
  const auto crash = [&file, &crashed] {
    file.reset();
    crashed = true;
    WriteFaults::crash();
  };
  try {
    if (faults.crashes_after(WriteStep::create)) crash();
    if (faults.crashes_mid_write()) {
      write_all(bytes.substr(0, bytes.size() / 2));
      crash();
    }
    if (faults.fails(WriteStep::write)) fail("cannot write", temp, ERROR_WRITE_FAULT);
    write_all(bytes);
    if (faults.crashes_after(WriteStep::write)) crash();
    if (faults.fails(WriteStep::flush)) fail("cannot flush", temp, ERROR_WRITE_FAULT);
    if (!FlushFileBuffers(file.get())) fail("cannot flush", temp, GetLastError());
    if (faults.crashes_after(WriteStep::flush)) crash();
    pause_point("file-replace");
    // Closed by hand here, because a failing close is a failed write.
    if (!CloseHandle(file.release())) fail("cannot close", temp, GetLastError());
    if (faults.fails(WriteStep::rename)) fail("cannot replace", target, ERROR_WRITE_FAULT);
    if (!MoveFileExW(wide_path(temp).c_str(), wide_path(target).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      fail("cannot replace", target, GetLastError());
    }
  } catch (...) {
    file.reset();  // an open file cannot be deleted
    if (!crashed) DeleteFileW(wide_path(temp).c_str());
    throw;
  }
}

}  // namespace orvelle::platform
