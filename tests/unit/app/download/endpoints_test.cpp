#include "app/download/endpoints.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "kit/temp_dir.h"

namespace orvelle::app {
namespace {

TEST(EndpointsTest, JsonReplacesTheNamedHostsAndKeepsTheOthers) {
  const Endpoints endpoints = load_endpoints_json(
      R"({"node_mirror":"https://mirror.corp.example/node-proxy/","git_mirror":"http://10.0.0.7:8080",)"
      R"("github_downloads":"https://dl.corp.example","service":"https://svc.corp.example/"})");

  Endpoints expected;
  expected.node_mirror = "https://mirror.corp.example/node-proxy";
  expected.git_mirror = "http://10.0.0.7:8080";
  expected.github_downloads = "https://dl.corp.example";
  expected.service = "https://svc.corp.example";
  EXPECT_EQ(endpoints, expected);
  EXPECT_EQ(load_endpoints_json("{}"), Endpoints{});
}

TEST(EndpointsTest, JsonRefusals) {
  const std::pair<const char*, const char*> cases[] = {
      {"[]", "endpoints: expected a JSON object"},
      {R"({"nodemirror":"https://x"})", "endpoints: unknown member \"nodemirror\""},
      {R"({"github_api":42})", "endpoints: \"github_api\" must be an http:// or https:// URL"},
      {R"({"node_official":"ftp://nodejs.example"})",
       "endpoints: \"node_official\" must be an http:// or https:// URL"},
      {R"({"node_official":"https:///"})", "endpoints: \"node_official\" must be an http:// or https:// URL"},
      {"node_mirror=https://x",
       "endpoints: not valid JSON: [json.exception.parse_error.101] parse error at line 1, column 2: syntax error "
       "while parsing value - invalid literal; last read: 'no'"},
  };
  for (const auto& [text, expected] : cases) {
    try {
      load_endpoints_json(text);
      ADD_FAILURE() << "accepted " << text;
    } catch (const EndpointsError& e) {
      EXPECT_EQ(std::string(e.what()), expected);
    }
  }
}

TEST(EndpointsTest, FileIsReadAsItsJsonAndAMissingOneIsRefusedByName) {
  test_kit::TempDir dir("端点");
  test_kit::write_file(dir / "endpoints.json", R"({"git_mirror":"http://10.0.0.7:8080/"})");
  EXPECT_EQ(load_endpoints_file(dir / "endpoints.json").git_mirror, "http://10.0.0.7:8080");

  const core::FilePath missing = dir / "缺少.json";
  try {
    load_endpoints_file(missing);
    ADD_FAILURE() << "a missing file was accepted";
  } catch (const EndpointsError& e) {
    EXPECT_EQ(std::string(e.what()), "cannot read the endpoints file " + missing.utf8());
  }
}

}  // namespace
}  // namespace orvelle::app
