#!/usr/bin/env bash
# The program must be one file, and it runs elevated from wherever it was downloaded to: every
# DLL it imports directly must be one Windows always takes from System32, whatever lies beside
# the program. Those are the KnownDLLs (HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\
# KnownDLLs on Windows 10 and 11), ntdll, which every process has, and the API sets, which the
# loader resolves without a search. Everything else must be delay-loaded or loaded by hand
# after the entry point has limited the search to System32.
set -euo pipefail
objdump=$1
exe=$2
known_dlls='advapi32|clbcatq|combase|comdlg32|coml2|difxapi|gdi32|gdiplus|imagehlp|imm32|kernel32|msctf|msvcrt|normaliz|nsi|ole32|oleaut32|psapi|rpcrt4|sechost|setupapi|shcore|shell32|shlwapi|user32|wldap32|ws2_32'
allowed="^(${known_dlls}|ntdll|api-ms-win-[a-z0-9-]+)\\.dll\$"
# Only the regular import table: delay-loaded DLLs are listed in a directory of their own.
dlls=$("$objdump" -p "$exe" | awk '/^The Import Tables/ { on = 1 } /^The Export Tables|^The Function Table|^PE File Base Relocations|^There is a delay import|Delay Import/ { on = 0 } on' |
  sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
[ -n "$dlls" ] || { echo "no imports found in $exe"; exit 1; }
bad=$(echo "$dlls" | grep -vE "$allowed" || true)
echo "imports of $(basename "$exe"):" $dlls
if [ -n "$bad" ]; then
  echo "DLLs outside KnownDLLs imported directly:" $bad
  exit 1
fi
