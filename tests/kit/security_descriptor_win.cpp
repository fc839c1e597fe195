#include "kit/security_descriptor_win.h"

#include <windows.h>
// after windows.h
#include <aclapi.h>
#include <sddl.h>

namespace orvelle::test_kit {

bool keeps_security_descriptors() {
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") == nullptr;
}

std::wstring owner_and_dacl(const std::filesystem::path& path) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  constexpr SECURITY_INFORMATION WHAT = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  if (GetNamedSecurityInfoW(path.wstring().c_str(), SE_FILE_OBJECT, WHAT, nullptr, nullptr, nullptr, nullptr,
                            &descriptor) != ERROR_SUCCESS) {
    return L"";
  }
  LPWSTR text = nullptr;
  ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, WHAT, &text, nullptr);
  const std::wstring result = text != nullptr ? text : L"";
  LocalFree(text);
  LocalFree(descriptor);
  return result;
}

}  // namespace orvelle::test_kit
