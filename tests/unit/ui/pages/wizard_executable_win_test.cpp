// The shipped executable carries its name and version, and a manifest that keeps it from
// asking for elevation up front (it elevates itself) and selects Common Controls 6.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "app/constants.h"
#include "core/utf.h"
#include "kit/temp_dir.h"
#include "platform/wide_path.h"

namespace orvelle {
namespace {

const std::wstring EXE = platform::wide_path(test_kit::test_binary_dir() / "ClaudeCodeOrvelle.exe");

std::string version_string(const std::vector<char>& block, const wchar_t* name) {
  void* value = nullptr;
  UINT size = 0;
  const std::wstring query = std::wstring(L"\\StringFileInfo\\080404b0\\") + name;
  if (!VerQueryValueW(block.data(), query.c_str(), &value, &size) || size == 0) return {};
  return core::wide_to_utf8(static_cast<const wchar_t*>(value));
}

TEST(WizardExecutableTest, VersionResourceCarriesNameAndVersion) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(EXE.c_str(), &ignored);
  ASSERT_GT(size, 0u) << "no version resource";
  std::vector<char> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(EXE.c_str(), 0, size, block.data()));
  EXPECT_EQ(version_string(block, L"ProductName"), app::APP_NAME);
  EXPECT_EQ(version_string(block, L"ProductVersion"), app::APP_VERSION);
  EXPECT_EQ(version_string(block, L"FileDescription"), app::APP_NAME);
}

TEST(WizardExecutableTest, ManifestRunsAsInvokerWithCommonControls6) {
  HMODULE module = LoadLibraryExW(EXE.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  HRSRC res = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
  ASSERT_NE(res, nullptr);
  const char* data = static_cast<const char*>(LockResource(LoadResource(module, res)));
  const std::string manifest(data, SizeofResource(module, res));
  FreeLibrary(module);
  EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);
  EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""), std::string::npos);
}

}  // namespace
}  // namespace orvelle
