// The provider connection test against a scripted loopback server: the same tests run natively
// (libcurl) and under Wine (WinHTTP).
#include "app/settings/connection_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <memory>
#include <optional>
#include <regex>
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

// Also searched for in the failure messages further down, where its absence shows that an error
// text does not carry the key.
constexpr std::string_view KEY = "sk-test-0123456789";
constexpr std::string_view PATH = "/v1/messages";
// Long enough for a loaded machine when nothing is meant to time out.
constexpr auto PATIENT = 10000ms;
// Short enough to keep the time-out tests quick.
constexpr auto IMPATIENT = 400ms;
// Far past the short limit, yet finite; stopping the server cuts it short.
constexpr auto LONG_STALL = 15000ms;

// Repeats whole pieces, so multi-byte text is never split inside a character; zero or fewer times
// gives an empty string.
std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// GoogleTest builds a new fixture for each test, so the server's routes and recorded requests
// start fresh. A test sets its replies with script() first, then calls run(), then reads what the
// server recorded.
class ConnectionTest : public testing::Test {
 protected:
  // Answers the requests to the default path with `replies`, one per request in turn.
  void script(std::vector<Reply> replies) {
    // The handler outlives this call, so the replies and the counter live on the heap, and copies
    // of the handler share one position in the script.
    auto shared = std::make_shared<std::vector<Reply>>(std::move(replies));
    auto next = std::make_shared<std::atomic<std::size_t>>(0);
    server_.on(std::string(PATH), [shared, next](const RecordedRequest&) {
      const std::size_t index = (*next)++;
      // A request past the end of the script gets a 500 instead of an out-of-range read, so an
      // unplanned extra request shows up in the result and in the recorded requests.
      return index < shared->size() ? (*shared)[index] : Reply::text(500, "Internal Server Error", "unexpected");
    });
  }

  ConnectionTestResult run(std::string_view model = "m1", std::chrono::milliseconds limit = PATIENT) {
    // The base address is passed without a path; PATH goes in separately, and test_connection
    // joins the two.
    return test_connection(server_.url(""), KEY, model, PATH, limit);
  }

  LoopbackServer server_;
};

// "连接成功！（N ms）" gives N; nothing when the text has another shape.
std::optional<long> round_trip_ms(const std::string& message) {
  // Anchored, and matched against the whole string, so text before or after the message gives
  // nothing. The full-width brackets are literal text; only the ASCII pair around the digits is a
  // capture group.
  static const std::regex shape("^连接成功！（([0-9]+) ms）$");
  std::smatch match;
  if (!std::regex_match(message, match, shape)) return std::nullopt;
  return std::stol(match[1].str());
}

// One scripted reply and the result it must lead to. The name becomes part of the GoogleTest test
// name, so it must be unique and hold only letters and digits.
struct StatusCase {
  const char* name;
  Reply reply;
  bool success;
  std::string message;  // of a failure
};

class ConnectionStatusTest : public ConnectionTest, public testing::WithParamInterface<StatusCase> {};

// Claude Code sends the saved key one way only, so a refusal is the answer and nothing else is tried.
TEST_P(ConnectionStatusTest, OneRequestWithTheBearerKeyAndItsStatusDecides) {
  const StatusCase& c = GetParam();
  // With only one reply scripted, a second attempt would get the fallback 500 and also break the
  // request count below.
  script({c.reply});

  const ConnectionTestResult result = run();

  EXPECT_EQ(result.success, c.success);
  if (c.success) {
    // The measured time differs from run to run, so a success is checked for its shape only, and
    // the message of the case is ignored.
    EXPECT_TRUE(round_trip_ms(result.message).has_value()) << result.message;
  } else {
    EXPECT_EQ(result.message, c.message);
  }
  const std::vector<RecordedRequest> requests = server_.requests();
  // Must stop the test on a mismatch, because the next lines index the first request.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer " + std::string(KEY));
  EXPECT_EQ(requests[0].header("x-api-key"), "");
}

const std::string CHINESE_BODY = repeat("服务器内部错误", 43);  // 301 characters, 903 bytes

// Only 200 counts as success. Failures from 400 up read "HTTP code: reason — body", and the dash
// stays when the body is empty; 201 and 204 end after the reason, even though the 201 reply has a
// body. The long body is cut by characters, not bytes: 28 × 7 + 4 = 200. In the invalid UTF-8 case
// a lone FF gives one replacement character, a cut-off E4 B8 gives one, and the surrogate ED A0 80
// gives three, one per byte.
INSTANTIATE_TEST_SUITE_P(
    Rules, ConnectionStatusTest,
    testing::Values(
        StatusCase{"Ok", Reply::text(200, "OK", "{}"), true, ""},
        StatusCase{"UnauthorisedIsTheAnswer", Reply::text(401, "Unauthorized", "no"), false,
                   "HTTP 401: Unauthorized — no"},
        StatusCase{"ForbiddenIsTheAnswer", Reply::text(403, "Forbidden", "first"), false,
                   "HTTP 403: Forbidden — first"},
        StatusCase{"NotFound", Reply::text(404, "Not Found", "no such route"), false,
                   "HTTP 404: Not Found — no such route"},
        StatusCase{"ServerErrorBodyCutAt200Characters", Reply::text(500, "Internal Server Error", CHINESE_BODY), false,
                   "HTTP 500: Internal Server Error — " + repeat("服务器内部错误", 28) + "服务器内"},
        StatusCase{"InvalidUtf8ShowsReplacementCharacters",
                   Reply::text(502, "Bad Gateway", "bad \xFF|\xE4\xB8|\xED\xA0\x80|\xE4\xB8"), false,
                   "HTTP 502: Bad Gateway — bad \uFFFD|\uFFFD|\uFFFD\uFFFD\uFFFD|\uFFFD"},
        StatusCase{"EmptyErrorBodyKeepsTheDash", Reply::text(429, "Too Many Requests", ""), false,
                   "HTTP 429: Too Many Requests — "},
        StatusCase{"CreatedIsNotSuccess", Reply::text(201, "Created", "{}"), false, "HTTP 201: Created"},
        StatusCase{"NoContentIsNotSuccess", Reply::text(204, "No Content", ""), false, "HTTP 204: No Content"}),
    [](const testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

TEST_F(ConnectionTest, SuccessTellsTheRoundTripTime) {
  Reply slow = Reply::text(200, "OK", "{}");
  // The server holds back its status line, so the delay falls inside the time that the client
  // measures.
  slow.stall_before_head = 300ms;
  script({slow});

  const ConnectionTestResult result = run();

  ASSERT_TRUE(result.success) << result.message;
  const std::optional<long> ms = round_trip_ms(result.message);
  ASSERT_TRUE(ms.has_value()) << result.message;
  // The bound is 10 ms below the scripted 300 ms, which leaves room for rounding and timer
  // differences.
  EXPECT_GE(*ms, 290) << "the provider's own delay is part of the round trip";
}

// The request Claude Code 2.1 makes with the saved settings: the target with "?beta=true",
// the key as a Bearer token, Claude Code's user agent, "x-app" and beta headers, a streamed body.
TEST_F(ConnectionTest, RequestIsTheOneClaudeCodeMakes) {
  script({Reply::text(200, "OK", "{}")});

  // The model has outer spaces, Chinese text and a character beyond U+FFFF. The expected body
  // shows the spaces gone and everything else as ASCII escapes, with U+1F600 written as the
  // surrogate pair d83d de00.
  ASSERT_TRUE(run("  模型-\xF0\x9F\x98\x80 ").success);

  const std::vector<RecordedRequest> requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  const RecordedRequest& request = requests[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, "/v1/messages?beta=true");
  // Compared as exact text, so key order and the spaces after colons and commas matter too, not
  // just the JSON values.
  EXPECT_EQ(
      request.body,
      R"({"model": "\u6a21\u578b-\ud83d\ude00", "messages": [{"role": "user", "content": "hi"}], "max_tokens": 5,)"
      R"( "stream": true})");

  // Our headers, in the order they were sent; the backend's own (Host, Content-Length...) may
  // come around them.
  const std::vector<std::string> named = {"content-type",      "accept",         "user-agent", "x-app", "authorization",
                                          "anthropic-version", "anthropic-beta", "x-api-key"};
  // x-api-key is among the names collected but not among those expected, so sending it would fail
  // the comparison. A repeated header or a changed order would fail it as well.
  std::vector<std::pair<std::string, std::string>> ours;
  for (const auto& [name, value] : request.headers) {
    // HTTP header names are case-insensitive and a backend may change their case, so they are
    // compared in lower case; values are kept as sent.
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (std::find(named.begin(), named.end(), lower) != named.end()) ours.emplace_back(lower, value);
  }
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"content-type", "application/json"},
      {"accept", "application/json"},
      {"user-agent", "claude-cli/2.1.0 (external, cli)"},
      {"x-app", "cli"},
      {"authorization", "Bearer " + std::string(KEY)},
      {"anthropic-version", "2023-06-01"},
      {"anthropic-beta", "claude-code-20250219"},
  };
  EXPECT_EQ(ours, expected);
}

TEST_F(ConnectionTest, ModelIdTrimmedAndDefaulted) {
  // The default replaces only a truly empty model. Three spaces are not empty, so they are trimmed
  // afterwards and an empty model is sent. Trimming covers tabs and the ideographic space U+3000.
  const std::pair<std::string, std::string> cases[] = {
      {"", R"({"model": "MiniMax-M2.7", )"},
      {"   ", R"({"model": "", )"},
      {"\t claude-x \u3000", R"({"model": "claude-x", )"},
  };
  server_.on(std::string(PATH), Reply::text(200, "OK", ""));
  for (const auto& [model, body_start] : cases) {
    ASSERT_TRUE(run(model).success) << model;
    // rfind with position 0 can match only at the start, so this is a starts-with check; the rest
    // of the body is covered by the test above.
    EXPECT_EQ(server_.requests().back().body.rfind(body_start, 0), 0u)
        << "model '" << model << "' sent " << server_.requests().back().body;
  }
}

// The base address is taken the way Claude Code will use it (provider_base_url_test.cpp has
// the whole table); a preset's own test path is used as given.
TEST_F(ConnectionTest, TestAddressIsTheNormalizedBasePlusPath) {
  struct AddressCase {
    std::string base_suffix;
    std::string test_path;
    std::string received_target;
  };
  // A trailing /v1 or /v1/messages of the base is dropped before the path is added, so
  // "/api/v1/messages/" with "/v1/messages" gives "/api/v1/messages" and not a doubled path. A
  // missing slash is inserted, as in "/api/check", and an empty path leaves the base alone. The
  // beta query appears for "/v1/messages" only.
  const AddressCase cases[] = {
      {"", "/v1/messages", "/v1/messages?beta=true"},
      {"///", "/v1/messages", "/v1/messages?beta=true"},
      {"/v1", "/v1/messages", "/v1/messages?beta=true"},
      {"/api/v1/messages/", "/v1/messages", "/api/v1/messages?beta=true"},
      {"/api/", "check", "/api/check"},
      {"/api//", "", "/api"},
  };
  for (const AddressCase& c : cases) {
    // Routes are registered without the query: "/v1/messages?beta=true" is served by
    // "/v1/messages".
    const std::string path = c.received_target.substr(0, c.received_target.find('?'));
    server_.on(path, Reply::text(200, "OK", ""));
    // Blanks around the address, one of them ideographic, must be dropped before the suffix is
    // examined.
    const std::string base = "\u3000" + server_.url("") + c.base_suffix + " ";
    const ConnectionTestResult result = test_connection(base, KEY, "m", c.test_path, PATIENT);
    EXPECT_TRUE(result.success) << base << " + '" << c.test_path << "': " << result.message;
    EXPECT_EQ(server_.requests().back().target, c.received_target) << base << " + '" << c.test_path << "'";
  }
}

TEST(ConnectionInputTest, MissingOrRefusedInputSendsNothing) {
  // Nothing listens here: any attempt to connect would give a connection failure instead.
  const std::string port = std::to_string(test_kit::net::unused_loopback_port());
  const std::string unused = "http://127.0.0.1:" + port;
  // An empty address or key is caught before the address is normalized, so "" gives the
  // required-fields text, while "///" below, which is not empty until its slashes are removed,
  // gives the invalid-address text.
  EXPECT_EQ(test_connection("", KEY, "m"), (ConnectionTestResult{false, "Base URL 和 API Key 为必填项。"}));
  EXPECT_EQ(test_connection(unused, "", "m"), (ConnectionTestResult{false, "Base URL 和 API Key 为必填项。"}));
  EXPECT_EQ(test_connection("///", KEY, "m"), (ConnectionTestResult{false, "无效的 Base URL。"}));
  EXPECT_EQ(test_connection("127.0.0.1:" + port, KEY, "m"),
            (ConnectionTestResult{false, "Base URL 必须以 http:// 或 https:// 开头，例如：https://api.example.com"}));
}

TEST(ConnectionFailureTest, RefusedConnectionIsAConnectFailure) {
  const std::string base = "http://127.0.0.1:" + std::to_string(test_kit::net::unused_loopback_port());

  const ConnectionTestResult result = test_connection(base, KEY, "m", PATH, PATIENT);

  EXPECT_FALSE(result.success);
  // Failing to connect has its own prefix, distinct from the one for a connection that opened but
  // gave no complete answer.
  EXPECT_EQ(result.message.rfind("连接失败: ", 0), 0u) << result.message;
  EXPECT_GT(result.message.size(), std::string("连接失败: ").size()) << "the failure's own text follows";
  EXPECT_EQ(result.message.find(KEY), std::string::npos);
}

struct StallCase {
  const char* name;
  Reply reply;
};

class ConnectionStallTest : public ConnectionTest, public testing::WithParamInterface<StallCase> {};

// In the second case the 401 status has already arrived when the body stalls; the result is still
// the time-out error and not an "HTTP 401" message.
TEST_P(ConnectionStallTest, SilenceWhileWaitingIsAnAnswerFailure) {
  script({GetParam().reply});

  const auto started = std::chrono::steady_clock::now();
  const ConnectionTestResult result = run("m", IMPATIENT);
  const auto took = std::chrono::steady_clock::now() - started;

  EXPECT_FALSE(result.success);
  EXPECT_EQ(result.message.rfind("错误: ", 0), 0u) << result.message;
  EXPECT_GT(result.message.size(), std::string("错误: ").size()) << "the failure's own text follows";
  EXPECT_EQ(result.message.find(KEY), std::string::npos);
  EXPECT_EQ(server_.request_count(PATH), 1u) << "a failure is not tried again";
  // Ten seconds lies between the 400 ms limit and the 15 s stall, so a slow machine passes but
  // waiting out the stall does not.
  EXPECT_LT(took, 10s) << "the short limit applied";
}

// The pointer to member picks which stall to set, so one helper serves both cases; the reply is
// taken by value and the changed copy returned.
Reply stalled(Reply reply, std::chrono::milliseconds Reply::*stall) {
  reply.*stall = LONG_STALL;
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
