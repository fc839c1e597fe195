#include "platform/admin_only_directory.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

#include <string>

#include "platform/file_system.h"
#include "platform/scoped_handle_win.h"
#include "platform/wide_path.h"
#include "platform/win32_error_text.h"

namespace orvelle::platform {
namespace {

// Owner Administrators; a protected list (nothing inherited from ProgramData, which lets
// every user make folders and files) granting full control to Administrators and SYSTEM, for
// this folder and everything made inside it.
constexpr const wchar_t* ADMIN_ONLY_SDDL = L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)";

// FOLDERID_ProgramData, written out so that one GUID does not bring in the uuid library.
constexpr GUID PROGRAM_DATA_FOLDER = {0x62AB5D82, 0xFDC1, 0x4DC3, {0xA9, 0xDD, 0x07, 0x0D, 0x1D, 0x49, 0x5D, 0x97}};

struct LocalMemoryCloser {
  using Handle = HLOCAL;
  static Handle none() noexcept { return nullptr; }
  static bool is_none(Handle memory) noexcept { return memory == nullptr; }
  static void close(Handle memory) noexcept { LocalFree(memory); }
};
using LocalMemory = ScopedHandle<LocalMemoryCloser>;

[[noreturn]] void fail(const core::FilePath& path, const std::string& reason) {
  throw FileSystemError("cannot make the protected folder " + path.utf8() + ": " + reason);
}

[[noreturn]] void fail_with_code(const core::FilePath& path, DWORD code) { fail(path, win32_error_text(code)); }

LocalMemory admin_only_descriptor(const core::FilePath& path) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(ADMIN_ONLY_SDDL, SDDL_REVISION_1, &descriptor, nullptr)) {
    fail_with_code(path, GetLastError());
  }
  return LocalMemory(descriptor);
}

bool is_trusted_owner(PSID owner) {
  return owner != nullptr && (IsWellKnownSid(owner, WinBuiltinAdministratorsSid) != FALSE ||
                              IsWellKnownSid(owner, WinLocalSystemSid) != FALSE);
}

// The folder that was already there, taken over through one handle, so that what is checked
// is what is changed.
void secure_existing(const core::FilePath& path, PSECURITY_DESCRIPTOR descriptor) {
  const KernelHandle folder(CreateFileW(wide_path(path).c_str(), READ_CONTROL | WRITE_DAC | FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!folder) fail_with_code(path, GetLastError());
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(folder.get(), &info)) fail_with_code(path, GetLastError());
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    fail(path, "a link or junction is in its place");
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) fail(path, "a file is in its place");

  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR current = nullptr;
  const DWORD read = GetSecurityInfo(folder.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                                     nullptr, &current);
  const LocalMemory current_owner(current);
  if (read != ERROR_SUCCESS) fail_with_code(path, read);
  // Whoever owns a folder may rewrite its access list: one an ordinary user made is theirs.
  if (!is_trusted_owner(owner)) fail(path, "it is not owned by the administrators");

  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  if (!GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted)) fail_with_code(path, GetLastError());
  const DWORD written =
      SetSecurityInfo(folder.get(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                      nullptr, nullptr, dacl, nullptr);
  if (written != ERROR_SUCCESS) fail_with_code(path, written);
}

}  // namespace

core::FilePath machine_data_directory() {
  PWSTR folder = nullptr;
  const HRESULT result = SHGetKnownFolderPath(PROGRAM_DATA_FOLDER, KF_FLAG_DEFAULT, nullptr, &folder);
  const std::wstring text = SUCCEEDED(result) && folder != nullptr ? std::wstring(folder) : std::wstring();
  CoTaskMemFree(folder);
  if (text.empty()) {
    throw FileSystemError("the ProgramData folder is unknown: " +
                          win32_error_text(static_cast<unsigned long>(HRESULT_CODE(result))));
  }
  return path_from_wide(text);
}

void make_admin_only_directory(const core::FilePath& path) {
  const LocalMemory descriptor = admin_only_descriptor(path);
  SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor.get(), FALSE};
  if (CreateDirectoryW(wide_path(path).c_str(), &attributes)) return;
  const DWORD error = GetLastError();
  if (error != ERROR_ALREADY_EXISTS) fail_with_code(path, error);
  secure_existing(path, descriptor.get());
}

}  // namespace orvelle::platform
