// The real verifier (WinVerifyTrust) on a file that carries no signature, and the lock that
// keeps a verified installer from being changed before it has run.
#include "platform/authenticode.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "kit/fake_tool_kit.h"
#include "kit/temp_dir.h"
#include "platform/file_open.h"

namespace orvelle::platform {
namespace {

namespace fs = std::filesystem;

TEST(AuthenticodeWinTest, UnsignedProgramIsNotTrustedAndHasNoSigner) {
  test_kit::TempDir dir("sig");
  const fs::path unsigned_exe = dir / "unsigned-setup.exe";
  fs::copy_file(test_kit::fake_tool_binary(), unsigned_exe);

  const ReadLockedFile file(unsigned_exe);
  const AuthenticodeResult result = verify_authenticode(file);

  EXPECT_FALSE(result.trusted);
  EXPECT_EQ(result.signer, "");
  EXPECT_TRUE(result.error.starts_with("WinVerifyTrust 0x")) << result.error;
}

TEST(AuthenticodeWinTest, LockedFileCanBeReadButNotWrittenOrDeletedUntilClosed) {
  test_kit::TempDir dir("sig");
  const fs::path setup = dir / "setup.exe";
  test_kit::write_file(setup, "installer");

  ReadLockedFile file(setup);
  EXPECT_EQ(read_file(setup), "installer");
  EXPECT_EQ(open_file(setup, "ab"), nullptr);
  std::error_code ec;
  EXPECT_FALSE(fs::remove(setup, ec));
  EXPECT_TRUE(fs::exists(setup));

  file.close();
  EXPECT_TRUE(fs::remove(setup));
}

TEST(AuthenticodeWinTest, MissingFileCannotBeLocked) {
  test_kit::TempDir dir("sig");
  EXPECT_THROW(ReadLockedFile(dir / "absent.msi"), FileLockError);
}

}  // namespace
}  // namespace orvelle::platform
