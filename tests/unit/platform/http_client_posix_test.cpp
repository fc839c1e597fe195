// Certificate checking of the native HTTP client (the loopback TLS server needs OpenSSL, which
// the Windows test build does not carry).
#include "platform/http_client.h"

#include <gtest/gtest.h>

#include <string>

#include "kit/loopback_https_server.h"

namespace orvelle::platform {
namespace {

TEST(HttpClientTlsTest, RefusesAServerWhoseCertificateIsNotTrusted) {
  test_kit::LoopbackHttpsServer server;
  server.on("/", test_kit::Reply::text(200, "OK", "secret"));
  HttpRequest request;
  request.url = server.url("/");
  request.connect_timeout_ms = 10000;
  request.read_timeout_ms = 10000;

  try {
    send_http_request(request);
    FAIL() << "the untrusted server was accepted";
  } catch (const HttpError& error) {
    EXPECT_EQ(error.kind(), HttpFailureKind::connect);
    EXPECT_FALSE(error.timed_out());
    EXPECT_NE(std::string(error.what()).find("certificate"), std::string::npos) << error.what();
  }
  EXPECT_EQ(server.requests().size(), 0u);
}

}  // namespace
}  // namespace orvelle::platform
