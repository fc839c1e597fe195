#include "platform/admin_only_directory.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <filesystem>
#include <string>

#include "kit/fake_tool_kit.h"
#include "kit/security_descriptor_win.h"
#include "kit/temp_dir.h"
#include "platform/file_system.h"
#include "platform/wide_path.h"

namespace orvelle::platform {
namespace {

namespace fs = std::filesystem;
using test_kit::keeps_security_descriptors;
using test_kit::owner_and_dacl;

std::wstring current_user_sid() {
  HANDLE token = nullptr;
  EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  alignas(TOKEN_USER) unsigned char buffer[256];
  DWORD size = 0;
  EXPECT_TRUE(GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size));
  CloseHandle(token);
  LPWSTR text = nullptr;
  ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text);
  const std::wstring sid = text != nullptr ? text : L"";
  LocalFree(text);
  return sid;
}

TEST(AdminOnlyDirectoryWinTest, ANewFolderBelongsToTheAdministratorsAlone) {
  test_kit::TempDir dir("admin");
  const fs::path folder = dir / "update";

  make_admin_only_directory(folder);

  EXPECT_TRUE(fs::is_directory(folder));
  if (!keeps_security_descriptors()) GTEST_SKIP() << "this system does not keep the access lists of files";
  EXPECT_EQ(owner_and_dacl(folder), L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)");
  // What is made inside gets the same, and nothing else.
  test_kit::write_file(folder / "new.exe", "MZ");
  EXPECT_TRUE(owner_and_dacl(folder / "new.exe").ends_with(L"D:(A;ID;FA;;;BA)(A;ID;FA;;;SY)"));
}

TEST(AdminOnlyDirectoryWinTest, AFolderOrFileSomeoneElsePutThereFirstIsRefused) {
  test_kit::TempDir dir("admin");
  // Made by the user's own, unelevated programs: owned by the user, who could open it to all.
  const fs::path planted = dir / "planted";
  const std::wstring sddl = L"O:" + current_user_sid() + L"D:(A;OICI;FA;;;WD)";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_TRUE(
      ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr));
  SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
  ASSERT_TRUE(CreateDirectoryW(planted.wstring().c_str(), &attributes));
  LocalFree(descriptor);
  test_kit::write_file(dir / "file", "x");

  EXPECT_THROW(make_admin_only_directory(planted), FileSystemError);
  EXPECT_THROW(make_admin_only_directory(dir / "file"), FileSystemError);
  EXPECT_THROW(make_admin_only_directory(dir / "missing" / "update"), FileSystemError);
}

TEST(AdminOnlyDirectoryWinTest, ProgramDataComesFromTheSystemNotFromTheVariable) {
  const core::FilePath machine = machine_data_directory();
  test_kit::TempDir elsewhere("programdata");
  test_kit::ScopedEnv moved("ProgramData", elsewhere.path().utf8());
  test_kit::ScopedEnv moved_too("ALLUSERSPROFILE", elsewhere.path().utf8());

  EXPECT_EQ(machine_data_directory(), machine);
  EXPECT_NE(machine, elsewhere.path());
}

}  // namespace
}  // namespace orvelle::platform
