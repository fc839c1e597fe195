// The HTTP client against a scripted loopback server: the same tests run natively (libcurl)
// and under Wine (WinHTTP).
#include "platform/http_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "kit/loopback_server.h"

namespace orvelle::platform {
namespace {

using test_kit::BodyFraming;
using test_kit::LoopbackServer;
using test_kit::Reply;

// Long enough for a loaded machine when nothing is meant to time out.
constexpr int PATIENT_MS = 10000;
// Short enough to keep the time-out tests quick.
constexpr int IMPATIENT_MS = 400;
// Only proves that a call did not hang.
constexpr auto DID_NOT_HANG = std::chrono::seconds(20);
// Far past every per-wait limit here, yet finite: a client without the limit gets the data late
// and fails its test instead of hanging it. Stopping the server cuts the stall short.
constexpr auto LONG_STALL = std::chrono::seconds(15);

HttpRequest get(const std::string& url, int read_timeout_ms = PATIENT_MS) {
  HttpRequest request;
  request.url = url;
  request.connect_timeout_ms = PATIENT_MS;
  request.read_timeout_ms = read_timeout_ms;
  return request;
}

// Runs `action`, which must fail with an HttpError; returns that error.
HttpError expect_http_error(const std::function<void()>& action) {
  const auto start = std::chrono::steady_clock::now();
  try {
    action();
  } catch (const HttpError& error) {
    EXPECT_LT(std::chrono::steady_clock::now() - start, DID_NOT_HANG);
    return error;
  }
  ADD_FAILURE() << "no HttpError was thrown";
  return HttpError(HttpFailureKind::connect, false, "none");
}

// Reads the body until it ends or fails; `received` keeps what arrived before a failure.
void read_into(HttpResponse& response, std::string& received) {
  char buffer[65536];
  while (const std::size_t got = response.read(buffer, sizeof buffer)) received.append(buffer, got);
}

class HttpClientTest : public ::testing::Test {
 protected:
  LoopbackServer server_;
};

class HttpClientRedirectTest : public HttpClientTest, public ::testing::WithParamInterface<int> {};

TEST_P(HttpClientRedirectTest, FollowsTheRedirectToTheFinalAnswer) {
  server_.on("/from", Reply::redirect(GetParam(), server_.url("/to")));
  server_.on("/to", Reply::text(200, "OK", "arrived"));

  HttpResponse response = send_http_request(get(server_.url("/from")));

  EXPECT_EQ(response.status(), 200);
  EXPECT_EQ(response.reason(), "OK");
  EXPECT_EQ(response.read_all(), "arrived");
  EXPECT_EQ(server_.request_count("/from"), 1u);
  EXPECT_EQ(server_.request_count("/to"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Statuses, HttpClientRedirectTest, ::testing::Values(301, 302, 303, 307, 308));

struct PostRedirectCase {
  int status;
  const char* method_after;
  const char* body_after;
};

class HttpClientPostRedirectTest : public HttpClientTest, public ::testing::WithParamInterface<PostRedirectCase> {};

TEST_P(HttpClientPostRedirectTest, PostContinuesAsTheRedirectStatusDemands) {
  server_.on("/form", Reply::redirect(GetParam().status, "/next"));  // relative to the request's address
  server_.on("/next", Reply::text(200, "OK", "done"));
  HttpRequest request = get(server_.url("/form"));
  request.method = "POST";
  request.body = "payload";

  HttpResponse response = send_http_request(request);

  EXPECT_EQ(response.status(), 200);
  EXPECT_EQ(response.read_all(), "done");
  const auto received = server_.requests();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[1].path, "/next");
  EXPECT_EQ(received[1].method, GetParam().method_after);
  EXPECT_EQ(received[1].body, GetParam().body_after);
}

INSTANTIATE_TEST_SUITE_P(Statuses, HttpClientPostRedirectTest,
                         ::testing::Values(PostRedirectCase{302, "GET", ""}, PostRedirectCase{303, "GET", ""},
                                           PostRedirectCase{307, "POST", "payload"},
                                           PostRedirectCase{308, "POST", "payload"}));

// Another port is another origin; the same address keeps the credentials it was given.
TEST_F(HttpClientTest, CredentialsDoNotFollowARedirectToAnotherOrigin) {
  LoopbackServer elsewhere;
  elsewhere.on("/to", Reply::text(200, "OK", "arrived"));
  server_.on("/away", Reply::redirect(302, elsewhere.url("/to")));
  server_.on("/home", Reply::redirect(307, "/to"));
  server_.on("/to", Reply::text(200, "OK", "arrived"));
  HttpRequest request = get(server_.url("/away"));
  request.headers = {{"X-Api-Key", "sk-secret"},
                     {"authorization", "Bearer sk-secret"},
                     {"Cookie", "session=secret"},
                     {"anthropic-version", "2023-06-01"}};

  EXPECT_EQ(send_http_request(request).read_all(), "arrived");
  request.url = server_.url("/home");
  EXPECT_EQ(send_http_request(request).read_all(), "arrived");

  const auto abroad = elsewhere.requests();
  ASSERT_EQ(abroad.size(), 1u);
  for (const char* credential : {"x-api-key", "Authorization", "Cookie"}) {
    EXPECT_EQ(abroad[0].header(credential), "") << credential << " reached another origin";
  }
  EXPECT_EQ(abroad[0].header("anthropic-version"), "2023-06-01");
  const auto at_home = server_.requests();
  ASSERT_EQ(at_home.size(), 3u);
  EXPECT_EQ(at_home[2].path, "/to");
  EXPECT_EQ(at_home[2].header("x-api-key"), "sk-secret");
  EXPECT_EQ(at_home[2].header("Authorization"), "Bearer sk-secret");
  EXPECT_EQ(at_home[2].header("Cookie"), "session=secret");
}

// A body read into memory stops at its ceiling, whether the Content-Length announces more or
// the bytes simply keep coming.
TEST_F(HttpClientTest, BodyLongerThanTheCeilingFailsWithoutBeingHeld) {
  Reply announced = Reply::text(200, "OK", std::string(2000, 'a'));
  server_.on("/announced", announced);
  Reply unannounced = Reply::text(200, "OK", std::string(MAX_BODY_IN_MEMORY + 1, 'b'));
  unannounced.framing = BodyFraming::chunked;
  server_.on("/unannounced", unannounced);
  server_.on("/exact", Reply::text(200, "OK", std::string(1000, 'c')));

  struct Case {
    const char* path;
    std::size_t ceiling;
  };
  for (const Case c : {Case{"/announced", 1999}, Case{"/unannounced", MAX_BODY_IN_MEMORY}}) {
    SCOPED_TRACE(c.path);
    HttpResponse response = send_http_request(get(server_.url(c.path)));
    const HttpError error = expect_http_error([&] { response.read_all(c.ceiling); });
    EXPECT_EQ(error.kind(), HttpFailureKind::receive);
    EXPECT_FALSE(error.timed_out());
    EXPECT_EQ(std::string(error.what()), "the body is longer than " + std::to_string(c.ceiling) + " bytes");
  }
  EXPECT_EQ(send_http_request(get(server_.url("/exact"))).read_all(1000), std::string(1000, 'c'));
}

TEST_F(HttpClientTest, ErrorStatusIsAnAnswerWithAReadableBody) {
  server_.on("/missing", Reply::text(404, "Not Found", "{\"error\":\"no such model\"}"));

  HttpResponse response = send_http_request(get(server_.url("/missing")));

  EXPECT_EQ(response.status(), 404);
  EXPECT_EQ(response.reason(), "Not Found");
  EXPECT_EQ(response.content_length(), 25u);
  EXPECT_EQ(response.header("content-type"), "text/plain; charset=utf-8");
  EXPECT_EQ(response.read_all(), "{\"error\":\"no such model\"}");
}

struct StatusLineCase {
  int status;
  const char* reason;
};

class HttpClientReasonTest : public HttpClientTest, public ::testing::WithParamInterface<StatusLineCase> {};

TEST_P(HttpClientReasonTest, ReportsTheReasonPhraseExactly) {
  server_.on("/status", Reply::text(GetParam().status, GetParam().reason, "body"));

  HttpResponse response = send_http_request(get(server_.url("/status")));

  EXPECT_EQ(response.status(), GetParam().status);
  EXPECT_EQ(response.reason(), GetParam().reason);
  EXPECT_EQ(response.read_all(), "body");
}

INSTANTIATE_TEST_SUITE_P(Phrases, HttpClientReasonTest,
                         ::testing::Values(StatusLineCase{418, "Brewing Elsewhere"}, StatusLineCase{200, "Fine"},
                                           StatusLineCase{201, "Made It For You"},
                                           StatusLineCase{503, "Come Back Later"}));

TEST_F(HttpClientTest, SendsMethodHeadersInOrderAndBody) {
  server_.on("/v1/messages", Reply::text(200, "OK", ""));
  HttpRequest request = get(server_.url("/v1/messages?beta=true"));
  request.method = "POST";
  request.headers = {{"Content-Type", "application/json"},
                     {"User-Agent", "Brackwin/1.0"},
                     {"x-api-key", "sk-test"},
                     {"anthropic-version", "2023-06-01"}};
  request.body = "{\"model\": \"m\", \"max_tokens\": 5}";

  send_http_request(request).read_all();

  const auto received = server_.requests();
  ASSERT_EQ(received.size(), 1u);
  const auto& sent = received[0];
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.target, "/v1/messages?beta=true");
  EXPECT_EQ(sent.body, request.body);
  test_kit::HeaderList ours;
  std::copy_if(sent.headers.begin(), sent.headers.end(), std::back_inserter(ours), [&](const auto& header) {
    return std::any_of(request.headers.begin(), request.headers.end(),
                       [&](const auto& given) { return http_header_name_equals(given.first, header.first); });
  });
  EXPECT_EQ(ours, request.headers);  // in order, each once: the caller's User-Agent replaced the default
}

TEST_F(HttpClientTest, StallBeforeTheAnswerIsAReceiveTimeOut) {
  Reply never = Reply::text(200, "OK", "too late");
  never.stall_before_head = LONG_STALL;
  server_.on("/slow", never);
  HttpRequest request = get(server_.url("/slow"), IMPATIENT_MS);
  request.method = "POST";
  request.body = "{\"model\": \"m\"}";

  const HttpError error = expect_http_error([&] { send_http_request(request); });

  EXPECT_EQ(error.kind(), HttpFailureKind::receive);
  EXPECT_TRUE(error.timed_out()) << error.what();
}

TEST_F(HttpClientTest, StallAfterTheHeadIsAReceiveTimeOutWhileReading) {
  Reply stalled = Reply::text(200, "OK", "never sent");
  stalled.stall_before_body = LONG_STALL;
  server_.on("/stall", stalled);

  HttpResponse response = send_http_request(get(server_.url("/stall"), IMPATIENT_MS));
  EXPECT_EQ(response.status(), 200);
  std::string received;
  const HttpError error = expect_http_error([&] { read_into(response, received); });

  EXPECT_EQ(error.kind(), HttpFailureKind::receive);
  EXPECT_TRUE(error.timed_out()) << error.what();
  EXPECT_EQ(received, "");
}

TEST_F(HttpClientTest, StallInsideTheBodyTimesOutAlthoughBytesHadArrived) {
  Reply stalled = Reply::text(200, "OK", std::string(3000, 'a') + std::string(3000, 'b'));
  stalled.stall_after_bytes = 3000;
  stalled.stall_mid_body = LONG_STALL;
  server_.on("/file", stalled);

  HttpResponse response = send_http_request(get(server_.url("/file"), IMPATIENT_MS));
  std::string received;
  const HttpError error = expect_http_error([&] { read_into(response, received); });

  EXPECT_EQ(error.kind(), HttpFailureKind::receive);
  EXPECT_TRUE(error.timed_out()) << error.what();
  EXPECT_EQ(received, std::string(3000, 'a'));
}

TEST_F(HttpClientTest, PerWaitLimitDoesNotBoundTheWholeBody) {
  Reply trickle = Reply::text(200, "OK", std::string(800, 't'));
  trickle.trickle_bytes = 100;
  trickle.trickle_interval = std::chrono::milliseconds(IMPATIENT_MS / 4);
  server_.on("/trickle", trickle);  // about twice the per-wait limit in all

  HttpResponse response = send_http_request(get(server_.url("/trickle"), IMPATIENT_MS));

  EXPECT_EQ(response.read_all(), std::string(800, 't'));
}

class HttpClientFramingTest : public HttpClientTest, public ::testing::WithParamInterface<BodyFraming> {};

TEST_P(HttpClientFramingTest, BodyWithoutContentLengthIsReadToItsEnd) {
  std::string body(200000, '\0');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 26);
  Reply reply = Reply::text(200, "OK", body);
  reply.framing = GetParam();
  server_.on("/unsized", reply);

  HttpResponse response = send_http_request(get(server_.url("/unsized")));

  EXPECT_FALSE(response.content_length().has_value());
  EXPECT_EQ(response.read_all(), body);
}

INSTANTIATE_TEST_SUITE_P(Framings, HttpClientFramingTest,
                         ::testing::Values(BodyFraming::chunked, BodyFraming::until_close));

TEST_F(HttpClientTest, BodyCutShortOfItsContentLengthFails) {
  Reply cut = Reply::text(200, "OK", std::string(1000, 'c'));
  cut.cut_after_bytes = 400;
  server_.on("/cut", cut);

  HttpResponse response = send_http_request(get(server_.url("/cut")));
  EXPECT_EQ(response.content_length(), 1000u);
  std::string received;
  const HttpError error = expect_http_error([&] { read_into(response, received); });

  EXPECT_EQ(error.kind(), HttpFailureKind::receive);
  EXPECT_FALSE(error.timed_out());
  EXPECT_LE(received.size(), 400u);
}

TEST_F(HttpClientTest, RefusedConnectionIsAConnectFailure) {
  const std::string url = "http://127.0.0.1:" + std::to_string(test_kit::net::unused_loopback_port()) + "/";

  const HttpError error = expect_http_error([&] { send_http_request(get(url)); });

  EXPECT_EQ(error.kind(), HttpFailureKind::connect);
  EXPECT_FALSE(error.timed_out());
  EXPECT_FALSE(std::string(error.what()).empty());
}

}  // namespace
}  // namespace orvelle::platform
