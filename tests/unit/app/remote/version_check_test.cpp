#include "app/remote/version_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/log_capture.h"

namespace orvelle::app {
namespace {

using Json = nlohmann::ordered_json;

struct VersionCase {
  const char* info;
  const char* running;
  const char* expected;  // the callback's record as JSON text, or "null" for nothing
  std::vector<std::string> records;
};

TEST(VersionCheckTest, DecidesBetweenForcedAvailableAndNoUpdateAndLogsWhy) {
  const VersionCase cases[] = {
      {R"({"latest": {"version": "1.3", "download_url": "u", "sha256": "ab"}})",
       "1.2",
       R"({"version": "1.3", "download_url": "u", "sha256": "ab"})",
       {"version check: remote=1.3, min=, local=1.2 → parsed: (1, 2) vs (1, 3)", "result: update available"}},
      // Below the minimum with no `latest`: a record holding only the flag.
      {R"({"min_version": "1.3"})",
       "1.2",
       R"({"_forced": true})",
       {"version check: remote=, min=1.3, local=1.2 → parsed: (1, 2) vs (0,)",
        "result: FORCED update (below min_version)"}},
      // Forced whatever `latest` says, even when it is older.
      {R"({"min_version": "2", "latest": {"version": "1.1", "_forced": false}})",
       "1.2",
       R"({"version": "1.1", "_forced": true})",
       {"version check: remote=1.1, min=2, local=1.2 → parsed: (1, 2) vs (1, 1)",
        "result: FORCED update (below min_version)"}},
      // At the minimum nothing is forced, and 1.2.0 is still newer than 1.2.
      {R"({"min_version": "1.2", "latest": {"version": "1.2.0"}})",
       "1.2",
       R"({"version": "1.2.0"})",
       {"version check: remote=1.2.0, min=1.2, local=1.2 → parsed: (1, 2) vs (1, 2, 0)", "result: update available"}},
      {R"({"latest": {"version": "1.2"}})",
       "1.2",
       "null",
       {"version check: remote=1.2, min=, local=1.2 → parsed: (1, 2) vs (1, 2)", "result: no update"}},
      // Numbers are read by their text; false, 0 and null count as absent.
      {R"({"latest": {"version": 1.3}, "min_version": 0})",
       "1.2",
       R"({"version": 1.3})",
       {"version check: remote=1.3, min=0, local=1.2 → parsed: (1, 2) vs (1, 3)", "result: update available"}},
      {R"({"latest": {"version": null}, "min_version": false})",
       "0",
       "null",
       {"version check: remote=None, min=False, local=0 → parsed: (0,) vs (0,)", "result: no update"}},
      {R"({"latest": {"version": "v2"}})",
       "1.2",
       "null",
       {"version check: remote=v2, min=, local=1.2 → parsed: (1, 2) vs (0,)", "result: no update"}},
      {R"({"latest": null, "min_version": "9"})",
       "1.2",
       "null",
       {"_check_version exception: latest is not an object: None"}},
      {R"({"latest": ["1.3"]})", "1.2", "null", {"_check_version exception: latest is not an object: ['1.3']"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.info);
    test_kit::LogCapture log;
    const auto latest = check_version(Json::parse(c.info), c.running);
    EXPECT_EQ(latest.value_or(Json()), Json::parse(c.expected));
    if (latest) {
      EXPECT_EQ(latest->dump(), Json::parse(c.expected).dump());  // member order too
    }
    EXPECT_EQ(log.messages(LogLevel::Debug), c.records);
  }
}

TEST(VersionCheckTest, RunsAgainstTheProgramsOwnVersion) {
  test_kit::LogCapture log;
  EXPECT_FALSE(check_version(Json::parse(R"({"latest": {"version": "1.2"}})")));
  EXPECT_EQ(log.messages(LogLevel::Debug).front(),
            "version check: remote=1.2, min=, local=1.2 → parsed: (1, 2) vs (1, 2)");
}

}  // namespace
}  // namespace orvelle::app
