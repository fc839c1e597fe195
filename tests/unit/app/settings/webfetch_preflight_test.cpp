// Claude Code's WebFetch asks api.anthropic.com about each domain first; where that service
// cannot be reached, every fetch is refused unless skipWebFetchPreflight is set.
#include "app/settings/webfetch_preflight.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/constants.h"
#include "app/settings/config_manager.h"
#include "kit/fake_tool_kit.h"
#include "kit/loopback_server.h"
#include "kit/memory_registry.h"
#include "kit/settings_sandbox.h"

namespace orvelle::app {
namespace {

using platform::RegistryHive;

TEST(WebFetchPreflightTest, OnlyAnthropicsOwnApiIsAnthropics) {
  for (const char* own :
       {"https://api.anthropic.com", "https://API.Anthropic.com/", "https://api.anthropic.com:443/v1"}) {
    EXPECT_TRUE(is_anthropic_api(own)) << own;
  }
  for (const char* other : {"https://api.anthropic.com.evil.example", "https://gw.example/api.anthropic.com",
                            "https://open.bigmodel.cn/api/anthropic", "https://x.example?h=api.anthropic.com"}) {
    EXPECT_FALSE(is_anthropic_api(other)) << other;
  }
}

TEST(WebFetchPreflightTest, TheSkipIsSetForAnotherProviderWhereTheCheckCannotGetThrough) {
  test_kit::LoopbackServer service;
  service.on("/api/web/domain_info", test_kit::Reply::text(403, "Forbidden", ""));
  const struct {
    const char* what;
    const char* base_url;
    bool reachable;
    const char* settings;
    bool skipped;
    bool ours;
  } cases[] = {
      {"another provider, check cut off", "https://gw.example/api", false, "{}", true, true},
      {"another provider, check answers (any status)", "https://gw.example/api", true, "{}", false, false},
      {"Anthropic's own API", "https://api.anthropic.com", false, "{}", false, false},
      {"already skipped by the user", "https://gw.example/api", false, R"({"skipWebFetchPreflight": true})", true,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test_kit::SettingsSandbox sandbox;
    sandbox.write(c.settings);
    test_kit::MemoryRegistry registry;
    std::optional<test_kit::ScopedEnv> answered;
    if (c.reachable) answered.emplace("ORVELLE_TEST_WEBFETCH_PREFLIGHT_URL", service.url("/api/web/domain_info"));

    EXPECT_EQ(settle_webfetch_preflight(c.base_url, registry), c.skipped);
    EXPECT_EQ(webfetch_preflight_skipped(), c.skipped);
    const auto note = registry.value(RegistryHive::current_user, REG_OWN_USER_KEY, OUR_PREFLIGHT_SKIP_VALUE);
    EXPECT_EQ(note && note->text == "1", c.ours);

    forget_webfetch_preflight_skip(registry);
    EXPECT_EQ(webfetch_preflight_skipped(), c.skipped && !c.ours) << "only a skip we set goes with the provider";
    EXPECT_FALSE(registry.has_key(RegistryHive::current_user, REG_OWN_USER_KEY)) << "the note leaves no trace";
  }
}

}  // namespace
}  // namespace orvelle::app
