#!/usr/bin/env bash
# The program must be one file: every DLL it imports has to ship with Windows itself.
set -euo pipefail
objdump=$1
exe=$2
allowed='^(kernel32|user32|gdi32|advapi32|shell32|shlwapi|ole32|oleaut32|comctl32|comdlg32|uxtheme|dwmapi|winhttp|crypt32|bcrypt|ws2_32|wintrust|version|userenv|imm32|msimg32|windowscodecs|gdiplus|msvcrt|ntdll|secur32|iphlpapi|rpcrt4|api-ms-win-crt-[a-z0-9-]+)\.dll$'
dlls=$("$objdump" -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
[ -n "$dlls" ] || { echo "no imports found in $exe"; exit 1; }
bad=$(echo "$dlls" | grep -vE "$allowed" || true)
echo "imports:" $dlls
if [ -n "$bad" ]; then
  echo "DLLs that do not ship with Windows: $bad"
  exit 1
fi
