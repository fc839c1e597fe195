#include "app/update/update_staging.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <filesystem>
#include <string>

#include "kit/fake_tool_kit.h"
#include "kit/security_descriptor_win.h"
#include "kit/temp_dir.h"
#include "platform/admin_only_directory.h"

namespace orvelle::app {
namespace {

namespace fs = std::filesystem;
using test_kit::keeps_security_descriptors;
using test_kit::owner_and_dacl;

// In ProgramData, which only the system names: the user's own variables cannot move it into a
// folder the user can change.
TEST(UpdateStagingWinTest, TheStagingFolderIsInProgramDataAndForAdministratorsOnly) {
  const fs::path program_data = platform::machine_data_directory();
  const fs::path outer = program_data / UPDATE_DATA_FOLDER_NAME;
  // Under Wine every folder seems to be the user's, so only a folder made now passes the check.
  if (!keeps_security_descriptors()) fs::remove_all(outer);
  test_kit::TempDir elsewhere("programdata");
  test_kit::ScopedEnv moved("ProgramData", elsewhere.path().utf8());

  const fs::path staging = update_staging_directory();

  EXPECT_EQ(staging, outer / UPDATE_FOLDER_NAME);
  EXPECT_TRUE(fs::is_directory(staging));
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));
  if (!keeps_security_descriptors()) {
    fs::remove_all(outer);
    GTEST_SKIP() << "this system does not keep the access lists of files";
  }
  for (const fs::path& folder : {outer, staging}) {
    EXPECT_EQ(owner_and_dacl(folder), L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)") << folder;
  }
  // A second update finds both folders there and takes them as they are.
  EXPECT_EQ(update_staging_directory(), staging);
}

}  // namespace
}  // namespace orvelle::app
