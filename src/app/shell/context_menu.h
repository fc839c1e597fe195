// The folder context-menu entry "从这里启动 Claude Code": on every folder and every folder's
// background in Explorer, it opens Windows Terminal (or PowerShell where Windows Terminal was not
// found when the entry was written) in that folder and runs claude. Functions of the `registry`
// module of the app layer, plus the installation step that writes the entry.
//
// The verb keys live under HKEY_LOCAL_MACHINE, so they serve every user of the machine; the
// switch that gives Windows 11 its classic context menu (where the entry is visible without
// "Show more options") lives under HKEY_CURRENT_USER of the account that runs the installer.
//
// Failures throw: ContextMenuError for a registry failure, platform::FileSystemError
// when the icon's folder cannot be made, platform::ProcessStartError when taskkill or Explorer
// cannot be started or this process's session cannot be told. Nothing written is ever rolled back; a later run
// overwrites it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/constants.h"
#include "app/engine/worker_reporter.h"
#include "core/error.h"
#include "core/file_path.h"
#include "platform/registry.h"

namespace orvelle::app {

class ContextMenuError : public core::Error {
 public:
  using core::Error::Error;
};

// Verb and command keys, under HKEY_LOCAL_MACHINE (REG_DIR_SHELL is in constants.h: detection
// reads it too).
inline constexpr const char* REG_DIR_SHELL_CMD = "SOFTWARE\\Classes\\Directory\\shell\\ClaudeCode\\command";
inline constexpr const char* REG_BG_SHELL = "SOFTWARE\\Classes\\Directory\\Background\\shell\\ClaudeCode";
inline constexpr const char* REG_BG_SHELL_CMD = "SOFTWARE\\Classes\\Directory\\Background\\shell\\ClaudeCode\\command";

// Under HKEY_CURRENT_USER: an empty default value here makes Windows 11 fall back to the classic
// context menu. Its parent is removed as well when the switch goes off.
inline constexpr const char* REG_CLASSIC_CLSID =
    "Software\\Classes\\CLSID\\{86ca1aa0-34aa-4e8b-a509-50c905bae2a2}\\InprocServer32";
inline constexpr const char* REG_CLASSIC_CLSID_PARENT =
    "Software\\Classes\\CLSID\\{86ca1aa0-34aa-4e8b-a509-50c905bae2a2}";

inline constexpr const char* MENU_LABEL = "从这里启动 Claude Code";

// Explorer puts the folder's path in place of %V (a folder) or %W (a folder's background).
//
// Why the Windows Terminal forms start a hidden PowerShell that starts Windows Terminal.
//
// Windows Terminal reads its command line by rules of its own on top of the Windows argument
// splitter (CommandLineToArgvW): every ";" that no backslash precedes, inside quotes too, begins
// another command, so with  wt.exe -d "%V" ...  a folder named  x; calc  starts calc; the path
// of a drive root, C:\, makes "C:\" whose \" the splitter reads as a quote inside the argument,
// so the rest of the line becomes the starting directory; and the starting directory and the
// tab's command have environment variables expanded, so a folder named %USERPROFILE% opens
// another one. Explorer pastes the path as it is, and no quoting around a placeholder can escape
// what is inside it. So the folder never appears on Windows Terminal's command line at all:
//  - powershell.exe, with its window hidden, reads the folder as data exactly as the PowerShell
//    forms below do (the text after the last "#::" of its own command line; see there why no
//    name can change the script).
//  - It starts Windows Terminal with that folder as the new process's working directory, which
//    ProcessStartInfo with UseShellExecute off hands to CreateProcess as it is (no wildcard or
//    escape character is interpreted), and with the fixed command line WT_TAB_ARGUMENTS:
//    Windows Terminal resolves the relative starting directory "." against the directory it
//    was started in, and the tab runs claude in PowerShell. No character of the folder's name
//    reaches anything Windows Terminal parses.
//  - wt.exe is looked for on PATH by PowerShell's rules, which never search the current
//    directory, then at its per-user place; a wt.exe inside the right-clicked folder is never
//    the one started. A folder that cannot be entered fails the start: nothing runs.
// The script holds no double quote, no backslash before a quote and no "%", for the same
// reasons as the PowerShell forms'.
inline constexpr const char* WT_TAB_ARGUMENTS = "-d . powershell -NoExit -Command claude";
inline constexpr const char* CMD_WT_DIR =
    R"cmd(powershell.exe -NoProfile -NonInteractive -WindowStyle Hidden -Command "$l=[Environment]::CommandLine; $w=(Get-Command wt.exe -CommandType Application -ErrorAction SilentlyContinue | Select-Object -First 1).Path; if (-not $w) {$w=$env:LOCALAPPDATA+'\Microsoft\WindowsApps\wt.exe'}; $s=New-Object Diagnostics.ProcessStartInfo($w, '-d . powershell -NoExit -Command claude'); $s.UseShellExecute=$false; $s.WorkingDirectory=$l.Substring($l.LastIndexOf('#::')+3); [void][Diagnostics.Process]::Start($s)" #::%V)cmd";
inline constexpr const char* CMD_WT_BG =
    R"cmd(powershell.exe -NoProfile -NonInteractive -WindowStyle Hidden -Command "$l=[Environment]::CommandLine; $w=(Get-Command wt.exe -CommandType Application -ErrorAction SilentlyContinue | Select-Object -First 1).Path; if (-not $w) {$w=$env:LOCALAPPDATA+'\Microsoft\WindowsApps\wt.exe'}; $s=New-Object Diagnostics.ProcessStartInfo($w, '-d . powershell -NoExit -Command claude'); $s.UseShellExecute=$false; $s.WorkingDirectory=$l.Substring($l.LastIndexOf('#::')+3); [void][Diagnostics.Process]::Start($s)" #::%W)cmd";

// Why the PowerShell forms are safe for any folder name.
//
// Explorer pastes the folder's path into the command as it is, unquoted and unescaped, and
// powershell.exe joins every argument after -Command with blanks and runs the result as script.
// Any form that puts the path where the script parser reads it (even inside '...', which a
// folder named  it's  ends, or "...", where $(...) runs) lets the folder's name decide what runs.
// So the path goes where PowerShell never parses it:
//  - The whole script is the one double-quoted argument before the path. It holds no double
//    quote and no backslash, so the Windows argument splitter hands it over unchanged.
//  - The path follows after " #::". Whatever words the splitter cuts the path into, the joined
//    script ends in " #::<path>": a line comment from the "#" to the end of the text. Only a
//    CR or LF could end that comment, and no Windows file name can hold either; the path holds
//    no double quote either, so it cannot reopen the script argument. A trailing backslash
//    (a drive root, "C:\") is harmless because no quote follows it.
//  - The script reads the path back as data from the process's own, unsplit command line:
//    everything after the last "#::". Only a drive letter's colon can occur in a Windows path,
//    never "::", so the last "#::" is ours and the text after it is the path, blanks and all.
//  - -LiteralPath takes "[", "]", "*" and "?" as they are; -ErrorAction Stop keeps claude from
//    running anywhere else when the folder cannot be entered.
// The script itself holds no "%", so Explorer substitutes nothing else in it.
inline constexpr const char* CMD_PS_DIR =
    R"(powershell.exe -NoExit -Command "$l=[Environment]::CommandLine; Set-Location -LiteralPath ($l.Substring($l.LastIndexOf('#::')+3)) -ErrorAction Stop; claude" #::%V)";
inline constexpr const char* CMD_PS_BG =
    R"(powershell.exe -NoExit -Command "$l=[Environment]::CommandLine; Set-Location -LiteralPath ($l.Substring($l.LastIndexOf('#::')+3)) -ErrorAction Stop; claude" #::%W)";

// The command for "%V" (a folder) or any other placeholder (a folder's background): the Windows
// Terminal form when check_windows_terminal() finds Windows Terminal now, else the PowerShell one.
std::string wt_command(std::string_view folder_var);

// %LOCALAPPDATA%\ClaudeCode\icon.ico (the home directory in place of LOCALAPPDATA when unset).
core::FilePath resolve_icon_path();

// Copies the program's icon to `dest_path`, replacing an older copy: the first existing file of
// assets/icon.ico and icon.ico in the packaged-resources directory, then the same two beside the
// executable. No source, or a copy that fails: nothing happens. The parent directory is made
// first; failing that throws platform::FileSystemError.
void ensure_icon(const core::FilePath& dest_path);

// Takes away the icon ensure_icon stored at resolve_icon_path(), and in a profile its folder
// too when nothing else is left in it. Never throws.
void remove_stored_icon();

// Writes both verb keys (label, and Icon when the stored icon exists) and both command keys.
void write_context_menu_entries(platform::Registry& registry = platform::system_registry());

// Deletes the command keys and then the verb keys, folder first. Absent keys are skipped; any
// other failure (including a verb key that gained subkeys of someone else's) stops the removal.
void remove_context_menu_entries(platform::Registry& registry = platform::system_registry());

// On: the classic-menu key with an empty default value. Off: deletes that key (absent is fine)
// and then its parent, ignoring every failure of the latter.
void set_classic_context_menu(bool enable, platform::Registry& registry = platform::system_registry());

// taskkill's command for ending the Explorer processes of session `session_id` only. Run as
// administrator, a bare "/IM explorer.exe" would also end the desktop of every other user
// signed in to the machine.
std::vector<std::string> explorer_taskkill_command(unsigned session_id);

// Ends the Explorer processes of this process's own session with taskkill (its output and exit
// code do not matter: Explorer may not be running) and starts a new one without waiting for it.
// Throws platform::ProcessStartError, ending nothing, when the session cannot be told.
void restart_explorer();

// The installation step for STEP_MENU: writes the entry, switches the classic menu on and
// restarts Explorer, reporting through `r`. False, with what was written left in place, when
// any of the three fails.
bool write_context_menu(WorkerReporter& r, platform::Registry& registry = platform::system_registry());

}  // namespace orvelle::app
