#include "platform/authenticode.h"

#include <windows.h>
// clang-format off: wintrust.h needs the types of windows.h and wincrypt.h first.
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>
// clang-format on

#include <cstdio>
#include <string>
#include <utility>

#include "core/path_text.h"
#include "core/utf.h"
#include "platform/scoped_handle_win.h"
#include "platform/wide_path.h"
#include "platform/win32_error_text.h"

namespace orvelle::platform {

namespace {

const std::intptr_t CLOSED = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);

HANDLE as_handle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

// WinVerifyTrust answers with HRESULT-style codes (TRUST_E_NOSIGNATURE is 0x800B0100); hex is how
// they are looked up, the system's text says what they mean.
std::string trust_error_text(LONG status) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
  return std::string("WinVerifyTrust ") + code + ": " + win32_error_text(static_cast<unsigned long>(status));
}

// wintrust and crypt32 are loaded from the system folder on the first verification, not at
// start-up: only an installation needs them, and loading them costs every start of the wizard
// several megabytes and tens of milliseconds.
struct TrustFunctions {
  decltype(&WinVerifyTrust) verify = nullptr;
  decltype(&WTHelperProvDataFromStateData) provider_data = nullptr;
  decltype(&WTHelperGetProvSignerFromChain) signer_from_chain = nullptr;
  decltype(&WTHelperGetProvCertFromChain) cert_from_chain = nullptr;
  decltype(&CertGetNameStringW) cert_name = nullptr;
  DWORD load_error = ERROR_SUCCESS;
};

template <typename Fn>
void resolve(HMODULE module, const char* name, Fn& fn) {
  if (module) fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

const TrustFunctions& trust_functions() {
  static const TrustFunctions functions = [] {
    TrustFunctions f;
    HMODULE wintrust = LoadLibraryExW(L"wintrust.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    HMODULE crypt32 = wintrust ? LoadLibraryExW(L"crypt32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32) : nullptr;
    if (!crypt32) f.load_error = GetLastError();
    resolve(wintrust, "WinVerifyTrust", f.verify);
    resolve(wintrust, "WTHelperProvDataFromStateData", f.provider_data);
    resolve(wintrust, "WTHelperGetProvSignerFromChain", f.signer_from_chain);
    resolve(wintrust, "WTHelperGetProvCertFromChain", f.cert_from_chain);
    resolve(crypt32, "CertGetNameStringW", f.cert_name);
    if (f.load_error == ERROR_SUCCESS &&
        !(f.verify && f.provider_data && f.signer_from_chain && f.cert_from_chain && f.cert_name)) {
      f.load_error = ERROR_PROC_NOT_FOUND;
    }
    return f;
  }();
  return functions;
}

std::string signer_name(const TrustFunctions& fn, HANDLE state) {
  if (state == nullptr) return "";
  CRYPT_PROVIDER_DATA* provider = fn.provider_data(state);
  if (provider == nullptr) return "";
  CRYPT_PROVIDER_SGNR* signer = fn.signer_from_chain(provider, 0, FALSE, 0);
  if (signer == nullptr) return "";
  CRYPT_PROVIDER_CERT* cert = fn.cert_from_chain(signer, 0);
  if (cert == nullptr || cert->pCert == nullptr) return "";
  const DWORD size = fn.cert_name(cert->pCert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, nullptr, 0);
  if (size <= 1) return "";
  std::wstring name(size, L'\0');
  fn.cert_name(cert->pCert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name.data(), size);
  name.resize(size - 1);  // the terminating NUL
  return core::wide_to_utf8(name);
}

}  // namespace

ReadLockedFile::ReadLockedFile(const core::FilePath& path) : path_(path), handle_(CLOSED) {
  // Read sharing only: while we hold this, no one can open the file for writing or deleting,
  // so the bytes we verify are the bytes the installer runs. Readers (msiexec, the loader)
  // still get in.
  HANDLE h = CreateFileW(wide_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    throw FileLockError("cannot open " + core::path_to_utf8(path) + ": " + win32_error_text(GetLastError()));
  }
  handle_ = reinterpret_cast<std::intptr_t>(h);
}

ReadLockedFile::~ReadLockedFile() { close(); }

ReadLockedFile::ReadLockedFile(ReadLockedFile&& other) noexcept
    : path_(std::move(other.path_)), handle_(other.handle_) {
  other.handle_ = CLOSED;
}

// The header holds the handle as a number so that it stays free of Windows types; closing goes
// through the one owner all the same.
void ReadLockedFile::close() { KernelHandle(as_handle(std::exchange(handle_, CLOSED))).reset(); }

AuthenticodeResult verify_authenticode(const ReadLockedFile& file) {
  if (file.native_handle() == CLOSED) return {false, "", "the file is not open"};
  const TrustFunctions& fn = trust_functions();
  if (fn.load_error != ERROR_SUCCESS) return {false, "", "cannot load wintrust: " + win32_error_text(fn.load_error)};
  const std::wstring wide_file = wide_path(file.path());

  WINTRUST_FILE_INFO file_info{};
  file_info.cbStruct = sizeof file_info;
  file_info.pcwszFilePath = wide_file.c_str();
  // The locked handle, so that the verified bytes are those nobody else can now change.
  file_info.hFile = as_handle(file.native_handle());

  WINTRUST_DATA data{};
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
  // No revocation lookups, and no network fetches at all while building the chain: the CRL
  // and OCSP servers of the certificate authorities sit abroad and are often unreachable or
  // very slow from the networks our users are on, and WinVerifyTrust waits on them for tens
  // of seconds each before giving up — or fails outright when a cache-only lookup finds no
  // CRL. The signature, the whole chain to a trusted root, its validity periods and the
  // code-signing usage are still checked, and the signer must be one we expect, which is
  // what stands between a swapped mirror file and an elevated installer.
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwProvFlags = WTD_CACHE_ONLY_URL_RETRIEVAL | WTD_REVOCATION_CHECK_NONE;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file_info;
  data.dwStateAction = WTD_STATEACTION_VERIFY;

  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  const HWND no_ui = static_cast<HWND>(INVALID_HANDLE_VALUE);
  const LONG status = fn.verify(no_ui, &action, &data);

  AuthenticodeResult result;
  result.trusted = status == ERROR_SUCCESS;
  result.signer = signer_name(fn, data.hWVTStateData);
  if (!result.trusted) result.error = trust_error_text(status);

  data.dwStateAction = WTD_STATEACTION_CLOSE;
  fn.verify(no_ui, &action, &data);
  return result;
}

}  // namespace orvelle::platform
