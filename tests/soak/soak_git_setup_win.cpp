// A stand-in for Git for Windows' setup program that installs and removes itself the way the
// real one does, so that the soak can do both over and over:
// - run as the setup (any name), it puts a working git.exe (the test stand-in named by
//   ORVELLE_SOAK_FAKE_TOOL) into "%ProgramFiles%\Git\cmd", a copy of itself as the uninstaller
//   "unins000.exe", and registers both the uninstall entry and Git's install key;
// - run as "unins000.exe", it takes all of that away again. A running program cannot delete
//   itself, so, like the real uninstaller, it leaves the folder to a short-lived helper
//   (cmd) that removes it once this process has ended.
#include <windows.h>

#include <string>

namespace {

const wchar_t* const UNINSTALL_KEY = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Git_is1";
const wchar_t* const INSTALL_KEY = L"SOFTWARE\\GitForWindows";

std::wstring env(const wchar_t* name) {
  wchar_t buffer[32768];
  const DWORD n = GetEnvironmentVariableW(name, buffer, 32768);
  return n > 0 && n < 32768 ? std::wstring(buffer, n) : std::wstring();
}

std::wstring own_path() {
  wchar_t buffer[32768];
  const DWORD n = GetModuleFileNameW(nullptr, buffer, 32768);
  return std::wstring(buffer, n);
}

std::wstring git_folder() {
  const std::wstring program_files = env(L"ProgramW6432");
  return (program_files.empty() ? env(L"ProgramFiles") : program_files) + L"\\Git";
}

bool write_text(const std::wstring& file, const std::string& text) {
  HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != 0;
  CloseHandle(h);
  return ok && written == text.size();
}

bool set_text(HKEY key, const wchar_t* name, const std::wstring& value) {
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

bool register_key(const wchar_t* path, const wchar_t* const (&names)[2][2]) {
  HKEY key;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    return false;
  }
  bool ok = true;
  for (const auto& pair : names) ok = set_text(key, pair[0], pair[1]) && ok;
  RegCloseKey(key);
  return ok;
}

int install() {
  const std::wstring folder = git_folder();
  const std::wstring fake_tool = env(L"ORVELLE_SOAK_FAKE_TOOL");
  CreateDirectoryW(folder.c_str(), nullptr);
  CreateDirectoryW((folder + L"\\cmd").c_str(), nullptr);
  const std::wstring uninstaller = folder + L"\\unins000.exe";
  if (!CopyFileW(fake_tool.c_str(), (folder + L"\\cmd\\git.exe").c_str(), FALSE) ||
      !write_text(folder + L"\\cmd\\git.fake", "record_calls=0\nstdout=git version 2.47.1.windows.2\\n\n") ||
      !CopyFileW(own_path().c_str(), uninstaller.c_str(), FALSE)) {
    return 1;
  }
  const std::wstring command = L"\"" + uninstaller + L"\"";
  const wchar_t* const entry[2][2] = {{L"DisplayName", L"Git"}, {L"Publisher", L"The Git Development Community"}};
  const wchar_t* const commands[2][2] = {{L"UninstallString", command.c_str()}, {L"InstallLocation", folder.c_str()}};
  const wchar_t* const install_path[2][2] = {{L"InstallPath", folder.c_str()}, {L"CurrentVersion", L"2.47.1.2"}};
  return register_key(UNINSTALL_KEY, entry) && register_key(UNINSTALL_KEY, commands) &&
                 register_key(INSTALL_KEY, install_path)
             ? 0
             : 1;
}

int uninstall() {
  RegDeleteKeyExW(HKEY_LOCAL_MACHINE, UNINSTALL_KEY, KEY_WOW64_64KEY, 0);
  RegDeleteKeyExW(HKEY_LOCAL_MACHINE, INSTALL_KEY, KEY_WOW64_64KEY, 0);
  const std::wstring folder = git_folder();
  DeleteFileW((folder + L"\\cmd\\git.exe").c_str());
  DeleteFileW((folder + L"\\cmd\\git.fake").c_str());
  RemoveDirectoryW((folder + L"\\cmd").c_str());

  wchar_t system[MAX_PATH];
  const UINT n = GetSystemDirectoryW(system, MAX_PATH);
  const std::wstring cmd = std::wstring(system, n) + L"\\cmd.exe";
  std::wstring line = L"\"" + cmd + L"\" /c ping -n 2 127.0.0.1 >nul & rmdir /s /q \"" + folder + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // Out of the job of whoever started the uninstaller where that is allowed, so that the end of
  // that job does not end the helper too.
  const DWORD flags = CREATE_NO_WINDOW | DETACHED_PROCESS;
  if (!CreateProcessW(cmd.c_str(), line.data(), nullptr, nullptr, FALSE, flags | CREATE_BREAKAWAY_FROM_JOB, nullptr,
                      system, &startup, &process) &&
      !CreateProcessW(cmd.c_str(), line.data(), nullptr, nullptr, FALSE, flags, nullptr, system, &startup, &process)) {
    return 1;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return 0;
}

}  // namespace

int main() {
  std::wstring name = own_path();
  name = name.substr(name.find_last_of(L"\\/") + 1);
  return lstrcmpiW(name.c_str(), L"unins000.exe") == 0 ? uninstall() : install();
}
