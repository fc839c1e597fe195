#include "app/remote/usage_reporter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <regex>
#include <string>
#include <vector>

#include "app/remote/remote_config.h"
#include "core/utc_timestamp.h"
#include "kit/sealed_service.h"

namespace orvelle::app {
namespace {

using namespace std::chrono;
using test_kit::Reply;
using test_kit::SealedService;

constexpr auto DAY = sys_days{year{2026} / 12 / 15};

TEST(UsageReporterTest, TimestampShowsMicrosecondsOnlyWhenThereAreAny) {
  const std::pair<system_clock::time_point, std::string> cases[] = {
      {DAY + 11h + 13min + 12s, "2026-12-15T11:13:12+00:00"},
      {DAY + 11h + 13min + 12s + 500us, "2026-12-15T11:13:12.000500+00:00"},
      {DAY + 23h + 59min + 59s + 999999us, "2026-12-15T23:59:59.999999+00:00"},
      {sys_days{year{1970} / 1 / 1} + 5s, "1970-01-01T00:00:05+00:00"},
  };
  for (const auto& [time, text] : cases) EXPECT_EQ(core::utc_iso_timestamp(time), text);
  // Below a microsecond nothing is shown (the clock of some systems counts 100 ns).
  const auto fine = DAY + duration_cast<system_clock::duration>(nanoseconds(900));
  EXPECT_EQ(core::utc_iso_timestamp(fine), "2026-12-15T00:00:00+00:00");
}

TEST(UsageReporterTest, BodyHasThreeMembersInOrderWithEscapedNonAscii) {
  EXPECT_EQ(usage_event_body("startup", "", DAY + 11h + 13min + 12s),
            R"({"event": "startup", "provider": "", "timestamp": "2026-12-15T11:13:12+00:00"})");
  EXPECT_EQ(usage_event_body("success", "自定义", DAY + 1us),
            R"({"event": "success", "provider": "\u81ea\u5b9a\u4e49", )"
            R"("timestamp": "2026-12-15T00:00:00.000001+00:00"})");
}

TEST(UsageReporterTest, EventsGoOutAsJsonPostsWhileNoInformationIsCached) {
  SealedService service;
  service.server().on("/report", Reply::text(204, "No Content", ""));
  const auto before = system_clock::now();
  report_startup();
  report_success("甲 provider");
  wait_for_usage_events_for_testing();

  const auto requests = service.server().requests();
  ASSERT_EQ(requests.size(), 2u);
  const std::regex body(R"re(\{"event": "(startup|success)", "provider": "(|\\u7532 provider)", )re"
                        R"re("timestamp": "(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{6})?\+00:00)"\})re");
  std::vector<std::string> events;
  for (const auto& request : requests) {
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/report");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("User-Agent").find("Brackwin"), std::string::npos);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(request.body, match, body)) << request.body;
    events.push_back(match[1].str() + "/" + match[2].str());
    // The stamp is the time of the call, written in the same clock's terms.
    EXPECT_GE(match[3].str(), core::utc_iso_timestamp(floor<seconds>(before)));
  }
  std::sort(events.begin(), events.end());
  EXPECT_EQ(events, (std::vector<std::string>{"startup/", "success/\\u7532 provider"}));
}

TEST(UsageReporterTest, NothingIsSentOnceTheServiceHasSwitchedReportsOff) {
  SealedService service;
  service.serve_info(R"({"features": {"report_enabled": false}})");
  service.fetch_and_wait();
  report_success("甲");
  report_startup();
  wait_for_usage_events_for_testing();
  EXPECT_EQ(service.server().request_count("/report"), 0u);
}

TEST(UsageReporterTest, ReportingReturnsWhileTheServerHasNotAnswered) {
  SealedService service;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  service.server().on("/report", [released](const test_kit::RecordedRequest&) {
    released.wait();
    return Reply::text(200, "OK", "");
  });

  report_success("甲");
  // Still sending: the caller did not wait for the answer (nor for the 5 s limit).
  EXPECT_EQ(outstanding_usage_events_for_testing(), 1u);
  release.set_value();
  wait_for_usage_events_for_testing();
  EXPECT_EQ(service.server().request_count("/report"), 1u);
}

TEST(UsageReporterTest, FailuresAreSwallowed) {
  SealedService service;
  service.server().on("/report", Reply::text(500, "Internal Server Error", "boom"));
  {
    test_kit::LoopbackServer closed;
    report_success("甲");
    wait_for_usage_events_for_testing();
    set_service_base_url(closed.url(""));
  }
  report_success("乙");  // nobody listens there any more
  wait_for_usage_events_for_testing();
  EXPECT_EQ(service.server().request_count("/report"), 1u);
}

}  // namespace
}  // namespace orvelle::app
