#include "app/update/updater.h"

#include <gtest/gtest.h>

#include <string>

#include "core/path_text.h"

namespace orvelle::app {
namespace {

TEST(UpdaterPosixTest, ApplyOnlySaysWhatItWouldDo) {
  ::testing::internal::CaptureStdout();
  apply_update(StagedUpdate{core::utf8_to_path("/tmp/张三/Brackwin_new.exe"), ""});
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "[updater] Non-Windows: would replace exe with /tmp/张三/Brackwin_new.exe\n");
}

}  // namespace
}  // namespace orvelle::app
