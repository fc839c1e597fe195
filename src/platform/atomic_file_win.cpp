#include "platform/atomic_file.h"

#include <windows.h>

#include <atomic>
#include <string>

#include "core/path_text.h"
#include "core/utf.h"
#include "platform/win32_error_text.h"
#include "platform/wide_path.h"

namespace orvelle::platform {
namespace {

[[noreturn]] void fail(const std::string& what, const core::FilePath& file, DWORD error) {
  throw FileReplaceError(what + " " + core::path_to_utf8(file) + ": " + win32_error_text(error));
}

core::FilePath temporary_name_beside(const core::FilePath& target) {
  static std::atomic<unsigned> counter{0};
  return target.parent_path() / (target.filename().utf8() + ".tmp-" + std::to_string(GetCurrentProcessId()) +
                                 "-" + std::to_string(counter++));
}

}  // namespace

void replace_file_atomically(const core::FilePath& target, std::string_view bytes) {
  // Windows refuses to replace a read-only file; say so before writing anything, which also
  // holds where the rename alone would not check it (Wine).
  const DWORD attributes = GetFileAttributesW(wide_path(target).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    fail("cannot replace the read-only file", target, ERROR_ACCESS_DENIED);
  }

  core::FilePath temp;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
    temp = temporary_name_beside(target);
    file = CreateFileW(wide_path(temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
      fail("cannot create", temp, GetLastError());
    }
  }
  if (file == INVALID_HANDLE_VALUE) fail("cannot create", temp, ERROR_FILE_EXISTS);

  try {
    while (!bytes.empty()) {
      const DWORD chunk = bytes.size() > 0x10000000 ? 0x10000000 : static_cast<DWORD>(bytes.size());
      DWORD written = 0;
      if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) fail("cannot write", temp, GetLastError());
      bytes.remove_prefix(written);
    }
    if (!FlushFileBuffers(file)) fail("cannot flush", temp, GetLastError());
    const HANDLE done = file;
    file = INVALID_HANDLE_VALUE;
    if (!CloseHandle(done)) fail("cannot close", temp, GetLastError());
    if (!MoveFileExW(wide_path(temp).c_str(), wide_path(target).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      fail("cannot replace", target, GetLastError());
    }
  } catch (...) {
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    DeleteFileW(wide_path(temp).c_str());
    throw;
  }
}

}  // namespace orvelle::platform
