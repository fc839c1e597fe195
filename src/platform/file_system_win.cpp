#include "platform/file_system.h"

#include <windows.h>

#include <string>

#include "core/utf.h"
#include "platform/scoped_handle_win.h"
#include "platform/wide_path.h"
#include "platform/win32_error_text.h"

namespace orvelle::platform {
namespace {

bool means_not_found(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME ||
         error == ERROR_INVALID_DRIVE || error == ERROR_BAD_NETPATH || error == ERROR_BAD_NET_NAME ||
         error == ERROR_NOT_READY;
}

// Calls `visit` with the name and attributes of each entry of `directory`.
template <class Visit>
void for_each_entry(const std::wstring& directory, Visit visit) {
  WIN32_FIND_DATAW found;
  const FindHandle search(
      FindFirstFileExW((directory + L"\\*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0));
  if (!search) return;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") visit(name, found.dwFileAttributes);
  } while (FindNextFileW(search.get(), &found));
}

bool remove_one(const std::wstring& path, DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(path.c_str()) : DeleteFileW(path.c_str());
}

// The size a directory listing gives for a file that is open for writing is the one it had
// when the file was last closed; asking the file itself gives the bytes written so far.
std::uint64_t current_file_size(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

void add_tree_size(const std::wstring& directory, std::uint64_t max_entries, TreeSize& size) {
  for_each_entry(directory, [&](const std::wstring& name, DWORD attributes) {
    if (size.entries >= max_entries) return;
    ++size.entries;
    const std::wstring path = directory + L"\\" + name;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      add_tree_size(path, max_entries, size);
    } else {
      size.bytes += current_file_size(path);
    }
  });
}

}  // namespace

core::Result<FileKind> file_status(const core::FilePath& path) {
  if (path.empty()) return core::absent_failure();
  const DWORD attributes = GetFileAttributesW(wide_path(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (means_not_found(error)) return core::absent_failure();
    return core::Failure{core::Failure::Kind::failure, static_cast<long>(error), win32_error_text(error)};
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FileKind::directory;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return FileKind::other;
  return FileKind::regular;
}

void create_directories(const core::FilePath& path) {
  if (path.empty() || is_directory(path)) return;
  const core::FilePath parent = path.parent_path();
  if (!parent.empty() && parent != path) create_directories(parent);
  if (CreateDirectoryW(wide_path(path).c_str(), nullptr)) return;
  const DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS && is_directory(path)) return;
  throw FileSystemError("cannot create the directory " + path.utf8() + ": " + win32_error_text(error));
}

bool remove(const core::FilePath& path) {
  const std::wstring native = wide_path(path);
  const DWORD attributes = GetFileAttributesW(native.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && remove_one(native, attributes);
}

std::vector<core::FilePath> directory_entries(const core::FilePath& directory) {
  std::vector<core::FilePath> entries;
  for_each_entry(wide_path(directory), [&](const std::wstring& name, DWORD) {
    entries.push_back(directory / core::FilePath(core::wide_to_utf8(name)));
  });
  return entries;
}

TreeSize tree_size(const core::FilePath& folder, std::uint64_t max_entries) {
  TreeSize size;
  add_tree_size(wide_path(folder), max_entries, size);
  return size;
}

}  // namespace orvelle::platform
