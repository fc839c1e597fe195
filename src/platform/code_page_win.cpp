#include "platform/code_page.h"

#include <windows.h>

#include <string>

#include "core/utf.h"
#include "platform/wide_path.h"

namespace orvelle::platform {

unsigned console_code_page() { return GetOEMCP(); }

std::optional<std::string> encode_in_code_page(std::string_view utf8, unsigned code_page) {
  if (code_page == UTF8_CODE_PAGE) return std::string(utf8);
  const std::wstring wide = core::utf8_to_wide(utf8);
  if (wide.empty()) return std::string();
  // WC_NO_BEST_FIT_CHARS with lpUsedDefaultChar tells every character without an exact
  // equivalent; the size query already answers that.
  BOOL used_default = FALSE;
  const int size = WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                                       nullptr, 0, nullptr, &used_default);
  if (size <= 0 || used_default) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  used_default = FALSE;
  const int written = WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                                          bytes.data(), size, nullptr, &used_default);
  if (written != size || used_default) return std::nullopt;
  // A round trip proves that the console will read back the same characters (a few code
  // pages map distinct characters to one byte sequence without reporting a default).
  const int back = MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
  if (back != static_cast<int>(wide.size())) return std::nullopt;
  std::wstring decoded(static_cast<std::size_t>(back), L'\0');
  MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), size, decoded.data(), back);
  if (decoded != wide) return std::nullopt;
  return bytes;
}

std::optional<core::FilePath> short_path_name(const core::FilePath& path) {
  const std::wstring long_path = wide_path(path);
  const DWORD needed = GetShortPathNameW(long_path.c_str(), nullptr, 0);
  if (needed == 0) return std::nullopt;
  std::wstring buffer(needed, L'\0');
  const DWORD n = GetShortPathNameW(long_path.c_str(), buffer.data(), needed);
  if (n == 0 || n >= needed) return std::nullopt;
  buffer.resize(n);
  return path_from_wide(buffer);
}

}  // namespace orvelle::platform
