#include "kit/folder_link.h"

#include <windows.h>

#include <winioctl.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/scoped_handle_win.h"
#include "platform/wide_path.h"

namespace orvelle::test_kit {
namespace {

using platform::KernelHandle;

// The mount point form of REPARSE_DATA_BUFFER, which only the driver headers declare.
struct MountPointData {
  DWORD tag;
  WORD data_length;
  WORD reserved;
  WORD substitute_offset;
  WORD substitute_length;
  WORD print_offset;
  WORD print_length;
  WCHAR names[MAXIMUM_REPARSE_DATA_BUFFER_SIZE / sizeof(WCHAR)];
};
constexpr DWORD MOUNT_POINT_HEADER_BYTES = 8;  // tag, data_length, reserved

bool set_mount_point(const std::wstring& target, const std::wstring& link) {
  const KernelHandle folder(CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!folder) return false;
  const std::wstring substitute = L"\\??\\" + target;
  MountPointData data{};
  data.tag = IO_REPARSE_TAG_MOUNT_POINT;
  data.substitute_length = static_cast<WORD>(substitute.size() * sizeof(WCHAR));
  data.print_offset = static_cast<WORD>(data.substitute_length + sizeof(WCHAR));
  std::memcpy(data.names, substitute.c_str(), data.substitute_length);
  // Both names end with a null character; the printed name is empty.
  data.data_length = static_cast<WORD>(4 * sizeof(WORD) + data.substitute_length + 2 * sizeof(WCHAR));
  DWORD returned = 0;
  return DeviceIoControl(folder.get(), FSCTL_SET_REPARSE_POINT, &data, MOUNT_POINT_HEADER_BYTES + data.data_length,
                         nullptr, 0, &returned, nullptr);
}

bool make_junction(const std::wstring& target, const std::wstring& link) {
  if (!CreateDirectoryW(link.c_str(), nullptr)) return false;
  if (set_mount_point(target, link)) return true;
  RemoveDirectoryW(link.c_str());
  return false;
}

bool under_wine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// Runs a Unix program in `folder`; only ASCII text may cross into its command line. Wine cannot
// wait for a native program, so the caller watches for its effect.
bool run_unix(const wchar_t* program, std::wstring command, const core::FilePath& folder) {
  const std::wstring directory = platform::wide_path(folder);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program, command.data(), nullptr, nullptr, FALSE, 0, nullptr, directory.c_str(), &startup,
                      &process)) {
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

// The attributes of `path` once `done` holds for them, or after five seconds.
template <class Done>
DWORD wait_for_attributes(const core::FilePath& path, Done done) {
  const std::wstring wide = platform::wide_path(path);
  DWORD attributes = GetFileAttributesW(wide.c_str());
  for (int i = 0; i < 500 && !done(attributes); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    attributes = GetFileAttributesW(wide.c_str());
  }
  return attributes;
}

bool is_link(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// A relative target, so that the names above the test's folder stay out of the command line.
bool make_unix_link(const core::FilePath& target, const core::FilePath& link) {
  const std::filesystem::path relative =
      std::filesystem::path(target).lexically_relative(std::filesystem::path(link.parent_path()));
  std::wstring text = relative.wstring();
  for (wchar_t& c : text) c = c == L'\\' ? L'/' : c;
  if (!run_unix(L"Z:\\bin\\ln", L"ln -s " + text + L" " + platform::wide_path(link.filename()), link.parent_path())) {
    return false;
  }
  return is_link(wait_for_attributes(link, [](DWORD attributes) { return attributes != INVALID_FILE_ATTRIBUTES; }));
}

std::wstring full_path(const core::FilePath& path) {
  const std::wstring wide = platform::wide_path(path);
  std::wstring full(MAX_PATH * 4, L'\0');
  const DWORD length = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  full.resize(length < full.size() ? length : 0);
  return full;
}

}  // namespace

FolderLink make_folder_link(const core::FilePath& target, const core::FilePath& link) {
  if (make_junction(full_path(target), full_path(link))) return FolderLink::link;
  if (under_wine() && make_unix_link(target, link)) return FolderLink::opened_through;
  return FolderLink::none;
}

void remove_opened_through_link(const core::FilePath& link) {
  if (!under_wine() || !is_link(GetFileAttributesW(platform::wide_path(link).c_str()))) return;
  if (!run_unix(L"Z:\\bin\\rm", L"rm -f " + platform::wide_path(link.filename()), link.parent_path())) return;
  wait_for_attributes(link, [](DWORD attributes) { return attributes == INVALID_FILE_ATTRIBUTES; });
}

}  // namespace orvelle::test_kit
