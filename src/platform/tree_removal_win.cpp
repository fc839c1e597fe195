// remove_all (file_system.h). It runs elevated over folders that a standard user can write, so
// after the first open of `path` it never uses a path again: every entry is opened relative to
// the handle of the folder that listed it, as itself even when it is a junction or a symbolic
// link, checked on that handle, and deleted through it. A folder swapped for a junction after
// its parent was listed is therefore deleted as a junction, and what it points at is never
// reached.
#include <windows.h>

#include <winternl.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/scoped_handle_win.h"
#include "platform/tree_walk_hook.h"
#include "platform/wide_path.h"

namespace orvelle::platform {
namespace {

constexpr ACCESS_MASK ENTRY_ACCESS =
    DELETE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;
// Others may go on reading and writing what is open here, but not rename or delete it: a
// folder keeps its place while it is being emptied.
constexpr ULONG ENTRY_SHARING = FILE_SHARE_READ | FILE_SHARE_WRITE;

// FileDispositionInfoEx and its flag for read-only files, which the headers name only when
// building for Windows 10 1809 and later. Systems without them refuse the call, and the
// classic disposition is used instead.
constexpr auto DISPOSITION_EX_CLASS = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD DISPOSITION_IGNORING_READ_ONLY = 0x10;

struct ListedEntry {
  std::wstring name;
  std::int64_t id = 0;  // 0 where the file system has no identities to give
  DWORD attributes = 0;
};

bool is_link(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
bool is_folder(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_DIRECTORY) && !is_link(attributes); }

std::int64_t file_id(const BY_HANDLE_FILE_INFORMATION& info) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
}

std::vector<ListedEntry> list_entries(HANDLE folder) {
  std::vector<ListedEntry> entries;
  std::vector<std::uint64_t> buffer(8192);  // 64 KiB, aligned as the records need
  for (auto kind = FileIdBothDirectoryRestartInfo;
       GetFileInformationByHandleEx(folder, kind, buffer.data(), static_cast<DWORD>(buffer.size() * sizeof buffer[0]));
       kind = FileIdBothDirectoryInfo) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.data());
    for (;;) {
      const auto* record = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(bytes);
      const std::wstring name(record->FileName, record->FileNameLength / sizeof(WCHAR));
      if (name != L"." && name != L"..") entries.push_back({name, record->FileId.QuadPart, record->FileAttributes});
      if (record->NextEntryOffset == 0) break;
      bytes += record->NextEntryOffset;
    }
  }
  return entries;
}

KernelHandle open_entry_at(HANDLE folder, const std::wstring& name) {
  UNICODE_STRING text;
  text.Buffer = const_cast<PWSTR>(name.c_str());
  text.Length = static_cast<USHORT>(name.size() * sizeof(WCHAR));
  text.MaximumLength = text.Length;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, folder, nullptr);
  IO_STATUS_BLOCK status;
  HANDLE opened = nullptr;
  const NTSTATUS result =
      NtCreateFile(&opened, ENTRY_ACCESS, &attributes, &status, nullptr, 0, ENTRY_SHARING, FILE_OPEN,
                   FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT, nullptr, 0);
  return KernelHandle(NT_SUCCESS(result) ? opened : nullptr);
}

std::optional<BY_HANDLE_FILE_INFORMATION> opened_info(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) return std::nullopt;
  return info;
}

// Once the last handle closes, the entry goes; a folder must be empty by then.
void delete_on_close(HANDLE handle, DWORD attributes) {
  // POSIX semantics take the name away at once, even while another program (a virus scanner,
  // the search indexer) still has the entry open, so that its folder can go too.
  FILE_DISPOSITION_INFO_EX ex{FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS |
                              DISPOSITION_IGNORING_READ_ONLY};
  if (SetFileInformationByHandle(handle, DISPOSITION_EX_CLASS, &ex, sizeof ex)) return;
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    FILE_BASIC_INFO basic{};  // zero times are left as they are
    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic);
  }
  FILE_DISPOSITION_INFO disposition{TRUE};
  SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
}

void remove_opened(HANDLE handle, DWORD attributes, const core::FilePath& shown);

void remove_folder_contents(HANDLE folder, const core::FilePath& shown) {
  for (const ListedEntry& listed : list_entries(folder)) {
    const core::FilePath entry = shown / path_from_wide(listed.name);
    before_opening_tree_entry(entry);
    const KernelHandle opened = open_entry_at(folder, listed.name);
    if (!opened) continue;
    const auto info = opened_info(opened.get());
    if (!info) continue;
    // Opened as itself, a link is deleted as a link whatever was listed. Anything else must be
    // what the listing saw: Wine opens through a Unix symbolic link even when asked not to, and
    // then answers for the link's target.
    const bool as_listed = !is_link(listed.attributes) && (listed.id == 0 || listed.id == file_id(*info));
    if (!is_link(info->dwFileAttributes) && !as_listed) continue;
    remove_opened(opened.get(), info->dwFileAttributes, entry);
  }
}

void remove_opened(HANDLE handle, DWORD attributes, const core::FilePath& shown) {
  if (is_folder(attributes)) remove_folder_contents(handle, shown);
  delete_on_close(handle, attributes);
}

}  // namespace

void remove_all(const core::FilePath& path) {
  if (path.empty()) return;
  const std::wstring native = wide_path(path);
  // The name's own attributes, a link not followed.
  const DWORD named = GetFileAttributesW(native.c_str());
  if (named == INVALID_FILE_ATTRIBUTES) return;
  const KernelHandle opened(CreateFileW(native.c_str(), ENTRY_ACCESS, ENTRY_SHARING, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!opened) return;
  const auto info = opened_info(opened.get());
  // A link that could not be opened as itself (under Wine) is left alone, target and all.
  if (!info || (is_link(named) && !is_link(info->dwFileAttributes))) return;
  remove_opened(opened.get(), info->dwFileAttributes, path);
}

}  // namespace orvelle::platform
