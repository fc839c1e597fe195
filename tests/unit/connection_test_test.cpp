// The provider connection test against a scripted loopback server: the same tests run natively
// (libcurl) and under Wine (WinHTTP).
#include "app/connection_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kit/loopback_server.h"

namespace orvelle::app {
namespace {

using namespace std::chrono_literals;
using test_kit::LoopbackServer;
using test_kit::RecordedRequest;
using test_kit::Reply;

constexpr std::string_view kKey = "sk-test-0123456789";
constexpr std::string_view kPath = "/v1/messages";
// Long enough for a loaded machine when nothing is meant to time out.
constexpr auto kPatient = 10000ms;
// Short enough to keep the time-out tests quick.
constexpr auto kImpatient = 400ms;
// Far past the short limit, yet finite; stopping the server cuts it short.
constexpr auto kLongStall = 15000ms;

std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

class ConnectionTest : public testing::Test {
 protected:
  // Answers the requests to the default path with `replies`, one per request in turn.
  void script(std::vector<Reply> replies) {
    auto shared = std::make_shared<std::vector<Reply>>(std::move(replies));
    auto next = std::make_shared<std::atomic<std::size_t>>(0);
    server_.on(std::string(kPath), [shared, next](const RecordedRequest&) {
      const std::size_t index = (*next)++;
      return index < shared->size() ? (*shared)[index] : Reply::text(500, "Internal Server Error", "unexpected");
    });
  }

  ConnectionTestResult run(std::string_view model = "m1", std::chrono::milliseconds limit = kPatient) {
    return test_connection(server_.url(""), kKey, model, kPath, limit);
  }

  LoopbackServer server_;
};

struct StatusCase {
  const char* name;
  std::vector<Reply> replies;
  bool success;
  std::string message;
  std::vector<std::string> key_headers;  // the key header of each request that arrived, in order
};

class ConnectionStatusTest : public ConnectionTest, public testing::WithParamInterface<StatusCase> {};

TEST_P(ConnectionStatusTest, StatusDecidesOutcomeAndWhetherTheSecondWayIsTried) {
  const StatusCase& c = GetParam();
  script(c.replies);

  const ConnectionTestResult result = run();

  EXPECT_EQ(result, (ConnectionTestResult{c.success, c.message}));
  std::vector<std::string> key_headers;
  for (const RecordedRequest& request : server_.requests()) {
    key_headers.push_back(request.header("Authorization").empty() ? "x-api-key: " + request.header("x-api-key")
                                                                   : "Authorization: " + request.header("Authorization"));
  }
  const std::string key(kKey);
  std::vector<std::string> expected;
  for (const std::string& way : c.key_headers) expected.push_back(way == "x" ? "x-api-key: " + key : "Authorization: Bearer " + key);
  EXPECT_EQ(key_headers, expected);
}

const std::string kChineseBody = repeat("服务器内部错误", 43);  // 301 characters, 903 bytes

INSTANTIATE_TEST_SUITE_P(
    Rules, ConnectionStatusTest,
    testing::Values(
        StatusCase{"OkOnFirstWay", {Reply::text(200, "OK", "{}")}, true, "连接成功！", {"x"}},
        StatusCase{"UnauthorisedThenOkOnBearer",
                   {Reply::text(401, "Unauthorized", "no"), Reply::text(200, "OK", "{}")}, true, "连接成功！", {"x", "b"}},
        StatusCase{"ForbiddenTwiceGivesSecondText",
                   {Reply::text(403, "Forbidden", "first"), Reply::text(403, "Forbidden", "second")}, false,
                   "HTTP 403: Forbidden — second", {"x", "b"}},
        StatusCase{"UnauthorisedThenForbidden",
                   {Reply::text(401, "Unauthorized", "a"), Reply::text(403, "Nope", "b")}, false, "HTTP 403: Nope — b",
                   {"x", "b"}},
        StatusCase{"NotFoundStopsAtOnce", {Reply::text(404, "Not Found", "no such route")}, false,
                   "HTTP 404: Not Found — no such route", {"x"}},
        StatusCase{"ServerErrorBodyCutAt200Characters", {Reply::text(500, "Internal Server Error", kChineseBody)}, false,
                   "HTTP 500: Internal Server Error — " + repeat("服务器内部错误", 28) + "服务器内", {"x"}},
        StatusCase{"InvalidUtf8ShowsReplacementCharacters",
                   {Reply::text(502, "Bad Gateway", "bad \xFF|\xE4\xB8|\xED\xA0\x80|\xE4\xB8")}, false,
                   "HTTP 502: Bad Gateway — bad \uFFFD|\uFFFD|\uFFFD\uFFFD\uFFFD|\uFFFD", {"x"}},
        StatusCase{"EmptyErrorBodyKeepsTheDash", {Reply::text(429, "Too Many Requests", "")}, false,
                   "HTTP 429: Too Many Requests — ", {"x"}},
        StatusCase{"CreatedIsNotSuccess", {Reply::text(201, "Created", "{}")}, false, "HTTP 201: Created", {"x"}},
        StatusCase{"NoContentIsNotSuccess", {Reply::text(204, "No Content", "")}, false, "HTTP 204: No Content", {"x"}},
        StatusCase{"UnauthorisedThenNoContent",
                   {Reply::text(401, "Unauthorized", "a"), Reply::text(204, "No Content", "")}, false,
                   "HTTP 204: No Content", {"x", "b"}}),
    [](const testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

TEST_F(ConnectionTest, BodyBytesAndHeaderOrderAsReceived) {
  script({Reply::text(200, "OK", "{}")});

  ASSERT_TRUE(run("  模型-\xF0\x9F\x98\x80 ").success);

  const std::vector<RecordedRequest> requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  const RecordedRequest& request = requests[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.body,
            R"({"model": "\u6a21\u578b-\ud83d\ude00", "messages": [{"role": "user", "content": "hi"}], "max_tokens": 5})");

  // Our headers, in the order they were sent; the backend's own (Host, Accept, Content-Length...)
  // may come around them.
  std::vector<std::pair<std::string, std::string>> ours;
  for (const auto& [name, value] : request.headers) {
    const std::string lower = [&] {
      std::string s = name;
      std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      return s;
    }();
    if (lower == "content-type" || lower == "user-agent" || lower == "x-api-key" || lower == "anthropic-version" ||
        lower == "authorization") {
      ours.emplace_back(lower, value);
    }
  }
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"content-type", "application/json"},
      {"user-agent", "Brackwin/1.0"},
      {"x-api-key", std::string(kKey)},
      {"anthropic-version", "2023-06-01"},
  };
  EXPECT_EQ(ours, expected);
}

TEST_F(ConnectionTest, ModelIdTrimmedAndDefaulted) {
  const std::pair<std::string, std::string> cases[] = {
      {"", R"({"model": "MiniMax-M2.7", )"},
      {"   ", R"({"model": "", )"},
      {"\t claude-x \u3000", R"({"model": "claude-x", )"},
  };
  server_.on(std::string(kPath), Reply::text(200, "OK", ""));
  for (const auto& [model, body_start] : cases) {
    ASSERT_TRUE(run(model).success) << model;
    EXPECT_EQ(server_.requests().back().body.rfind(body_start, 0), 0u)
        << "model '" << model << "' sent " << server_.requests().back().body;
  }
}

TEST_F(ConnectionTest, TestAddressIsBaseWithoutTrailingSlashesPlusPath) {
  struct AddressCase {
    std::string base_suffix;
    std::string test_path;
    std::string received_target;
  };
  const AddressCase cases[] = {
      {"", "/v1/messages", "/v1/messages"},
      {"///", "/v1/messages", "/v1/messages"},
      {"/v1", "/v1/messages", "/v1/v1/messages"},
      {"/api/", "check", "/api/check"},
      {"/api//", "", "/api"},
  };
  for (const AddressCase& c : cases) {
    server_.on(c.received_target, Reply::text(200, "OK", ""));
    const std::string base = server_.url("") + c.base_suffix;
    const ConnectionTestResult result = test_connection(base, kKey, "m", c.test_path, kPatient);
    EXPECT_TRUE(result.success) << base << " + '" << c.test_path << "': " << result.message;
    EXPECT_EQ(server_.requests().back().target, c.received_target) << base << " + '" << c.test_path << "'";
  }
}

TEST(ConnectionInputTest, MissingOrEmptyInputSendsNothing) {
  // Nothing listens here: any attempt to connect would give a connection failure instead.
  const std::string unused = "http://127.0.0.1:" + std::to_string(test_kit::net::unused_loopback_port());
  EXPECT_EQ(test_connection("", kKey, "m"), (ConnectionTestResult{false, "Base URL 和 API Key 为必填项。"}));
  EXPECT_EQ(test_connection(unused, "", "m"), (ConnectionTestResult{false, "Base URL 和 API Key 为必填项。"}));
  EXPECT_EQ(test_connection("///", kKey, "m"), (ConnectionTestResult{false, "无效的 Base URL。"}));
}

TEST(ConnectionFailureTest, RefusedConnectionIsAConnectFailure) {
  const std::string base = "http://127.0.0.1:" + std::to_string(test_kit::net::unused_loopback_port());

  const ConnectionTestResult result = test_connection(base, kKey, "m", kPath, kPatient);

  EXPECT_FALSE(result.success);
  EXPECT_EQ(result.message.rfind("连接失败: ", 0), 0u) << result.message;
  EXPECT_GT(result.message.size(), std::string("连接失败: ").size()) << "the failure's own text follows";
  EXPECT_EQ(result.message.find(kKey), std::string::npos);
}

struct StallCase {
  const char* name;
  Reply reply;
};

class ConnectionStallTest : public ConnectionTest, public testing::WithParamInterface<StallCase> {};

TEST_P(ConnectionStallTest, SilenceWhileWaitingIsAnAnswerFailure) {
  script({GetParam().reply});

  const auto started = std::chrono::steady_clock::now();
  const ConnectionTestResult result = run("m", kImpatient);
  const auto took = std::chrono::steady_clock::now() - started;

  EXPECT_FALSE(result.success);
  EXPECT_EQ(result.message.rfind("错误: ", 0), 0u) << result.message;
  EXPECT_GT(result.message.size(), std::string("错误: ").size()) << "the failure's own text follows";
  EXPECT_EQ(result.message.find(kKey), std::string::npos);
  EXPECT_EQ(server_.request_count(kPath), 1u) << "a failure other than 401/403 does not try the second way";
  EXPECT_LT(took, 10s) << "the short limit applied";
}

Reply stalled(Reply reply, std::chrono::milliseconds Reply::*stall) {
  reply.*stall = kLongStall;
  return reply;
}

INSTANTIATE_TEST_SUITE_P(
    Stalls, ConnectionStallTest,
    testing::Values(StallCase{"BeforeTheAnswer", stalled(Reply::text(200, "OK", "{}"), &Reply::stall_before_head)},
                    StallCase{"InsideAnErrorBody",
                              stalled(Reply::text(401, "Unauthorized", "denied"), &Reply::stall_before_body)}),
    [](const testing::TestParamInfo<StallCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvelle::app
