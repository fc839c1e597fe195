/*
 * Runs normalize_base_url over a table of typed addresses and checks both outcomes of the variant
 * it returns: the address to store, or a refusal with its message. Each table row becomes its own
 * test, so one bad row does not hide the others. The rows need no server or files, since the
 * function works on text alone.
 */
#include "app/settings/provider_base_url.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace orvelle::app {
namespace {

struct UrlCase {
  std::string typed;
  std::string stored;  // or the refusal's text
  bool refused = false;
};

class ProviderBaseUrlTest : public testing::TestWithParam<UrlCase> {};

TEST_P(ProviderBaseUrlTest, TakenTheWayUsersTypeIt) {
  const UrlCase& c = GetParam();
  const auto result = normalize_base_url(c.typed);
  // The held alternative is asserted before std::get, which would throw on the wrong one and hide
  // the typed address.
  if (c.refused) {
    ASSERT_TRUE(std::holds_alternative<BaseUrlRefusal>(result)) << c.typed;
    EXPECT_EQ(std::get<BaseUrlRefusal>(result).message, c.stored);
  } else {
    // The refusal's message is read only when the assertion fails, when the variant holds the
    // refusal.
    ASSERT_TRUE(std::holds_alternative<std::string>(result)) << std::get<BaseUrlRefusal>(result).message;
    EXPECT_EQ(std::get<std::string>(result), c.stored);
  }
}

const std::string NEEDS_SCHEME = "Base URL 必须以 http:// 或 https:// 开头，例如：https://api.example.com";

INSTANTIATE_TEST_SUITE_P(
    Cases, ProviderBaseUrlTest,
    testing::Values(UrlCase{"https://api.example.com", "https://api.example.com"},
                    UrlCase{" \t https://api.example.com/ \u3000", "https://api.example.com"},
                    UrlCase{"https://api.example.com/v1", "https://api.example.com"},
                    UrlCase{"https://api.example.com/v1/", "https://api.example.com"},
                    UrlCase{"https://api.example.com/V1/Messages", "https://api.example.com"},
                    UrlCase{"https://api.example.com/v1/messages//", "https://api.example.com"},
                    UrlCase{"https://open.example.cn/api/anthropic/v1", "https://open.example.cn/api/anthropic"},
                    UrlCase{"https://api.example.com/v12", "https://api.example.com/v12"},
                    UrlCase{"https://api.example.com/messages", "https://api.example.com/messages"},
                    // Typed with a Chinese input method: full-width colon, slashes and dots, ideographic full stop.
                    UrlCase{"https\uFF1A\uFF0F\uFF0Fapi\uFF0Eexample\u3002com\uFF0Fv1", "https://api.example.com"},
                    UrlCase{"HTTP://127.0.0.1:8080", "HTTP://127.0.0.1:8080"},
                    UrlCase{"api.example.com", NEEDS_SCHEME, true},
                    UrlCase{"ftp://api.example.com", NEEDS_SCHEME, true}, UrlCase{"https://", NEEDS_SCHEME, true},
                    UrlCase{"https//api.example.com", NEEDS_SCHEME, true}, UrlCase{" / ", "无效的 Base URL。", true},
                    UrlCase{"", "无效的 Base URL。", true}));

}  // namespace
}  // namespace orvelle::app
