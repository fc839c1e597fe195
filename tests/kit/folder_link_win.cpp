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

bool make_junction(const std::wstring& target, const std::wstring& link) {
  if (!CreateDirectoryW(link.c_str(), nullptr)) return false;
  const KernelHandle folder(CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  const std::wstring substitute = L"\\??\\" + target;
  MountPointData data{};
  data.tag = IO_REPARSE_TAG_MOUNT_POINT;
  data.substitute_length = static_cast<WORD>(substitute.size() * sizeof(WCHAR));
  data.print_offset = static_cast<WORD>(data.substitute_length + sizeof(WCHAR));
  std::memcpy(data.names, substitute.c_str(), data.substitute_length);
  // Both names end with a null character; the printed name is empty.
  data.data_length = static_cast<WORD>(4 * sizeof(WORD) + data.substitute_length + 2 * sizeof(WCHAR));
  DWORD returned = 0;
  if (folder && DeviceIoControl(folder.get(), FSCTL_SET_REPARSE_POINT, &data,
                                MOUNT_POINT_HEADER_BYTES + data.data_length, nullptr, 0, &returned, nullptr)) {
    return true;
  }
  RemoveDirectoryW(link.c_str());
  return false;
}

bool under_wine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// Runs /bin/ln in the link's folder with a relative target, so that only ASCII names cross into
// the Unix command line. Wine cannot wait for a native program, so the link is watched for.
bool make_unix_link(const core::FilePath& target, const core::FilePath& link) {
  const std::filesystem::path relative =
      std::filesystem::path(target).lexically_relative(std::filesystem::path(link.parent_path()));
  std::wstring text = relative.wstring();
  for (wchar_t& c : text) c = c == L'\\' ? L'/' : c;
  std::wstring command = L"Z:\\bin\\ln -s " + text + L" " + platform::wide_path(link.filename());
  const std::wstring folder = platform::wide_path(link.parent_path());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(L"Z:\\bin\\ln", command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                      &process)) {
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  const std::wstring wide_link = platform::wide_path(link);
  for (int i = 0; i < 500; ++i) {
    const DWORD attributes = GetFileAttributesW(wide_link.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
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

}  // namespace orvelle::test_kit
