// Which two tarballs an installation takes from one registry, from its package documents alone,
// and whether a file is what an integrity string names.
#include "app/npm/claude_tarballs.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/npm/npm_integrity.h"
#include "kit/temp_dir.h"

namespace orvelle::app {
namespace {

using Json = nlohmann::json;

const std::string WRAPPER = "@anthropic-ai/claude-code";
const std::string X64 = "@anthropic-ai/claude-code-win32-x64";
const std::string ARM64 = "@anthropic-ai/claude-code-win32-arm64";

Json entry(const std::string& name, const std::string& version) {
  return {{"name", name},
          {"version", version},
          {"dist",
           {{"tarball", "https://r.example/" + name + "/-/" + version + ".tgz"},
            {"integrity", "sha512-" + name + "@" + version}}}};
}

// A wrapper version whose optionalDependencies ask for both platform packages at `platform`.
Json wrapper_entry(const std::string& version, const std::string& platform) {
  Json e = entry(WRAPPER, version);
  e["optionalDependencies"] = {{X64, platform}, {ARM64, platform}};
  return e;
}

std::string document(const std::string& latest, const std::vector<Json>& versions) {
  Json d = {{"name", WRAPPER}, {"versions", Json::object()}};
  if (!latest.empty()) d["dist-tags"] = {{"latest", latest}};
  for (const Json& v : versions) d["versions"][v.at("version").get<std::string>()] = v;
  return d.dump();
}

}  // namespace

// Readable failures: the versions and addresses rather than the bytes of the objects.
void PrintTo(const ClaudeTarballs& t, std::ostream* out) {
  *out << t.wrapper.version << " " << t.wrapper.url << " + " << t.platform.name << "@" << t.platform.version << " "
       << t.platform.url << (t.newest ? " (newest)" : " (older)");
}

namespace {

NpmTarball expected(const std::string& name, const std::string& version) {
  return {name, version, "https://r.example/" + name + "/-/" + version + ".tgz", "sha512-" + name + "@" + version};
}

TEST(ClaudeTarballs, TheNewestCompleteVersionUpToLatest) {
  const std::string three_wrappers =
      document("2.0.14", {wrapper_entry("2.0.12", "2.0.12"), wrapper_entry("2.0.13", "2.0.13"),
                          wrapper_entry("2.0.14", "2.0.14"), wrapper_entry("2.1.0", "2.1.0")});
  struct Case {
    const char* what;
    std::string wrapper;
    std::string platform;
    const char* cpu;
    std::optional<ClaudeTarballs> chosen;
  };
  const Case cases[] = {
      {"latest complete; a newer untagged version is not taken", three_wrappers,
       document("", {entry(X64, "2.0.13"), entry(X64, "2.0.14"), entry(X64, "2.1.0")}), "x64",
       ClaudeTarballs{expected(WRAPPER, "2.0.14"), expected(X64, "2.0.14"), true}},
      {"the mirror lacks latest's platform package: the one before", three_wrappers,
       document("", {entry(X64, "2.0.12"), entry(X64, "2.0.13")}), "x64",
       ClaudeTarballs{expected(WRAPPER, "2.0.13"), expected(X64, "2.0.13"), false}},
      {"the processor's own platform package", three_wrappers, document("", {entry(ARM64, "2.0.12")}), "arm64",
       ClaudeTarballs{expected(WRAPPER, "2.0.12"), expected(ARM64, "2.0.12"), false}},
      {"the platform version the wrapper asks for, not its own",
       document("2.0.14", {wrapper_entry("2.0.14", "2.0.14-1")}), document("", {entry(X64, "2.0.14-1")}), "x64",
       ClaudeTarballs{expected(WRAPPER, "2.0.14"), expected(X64, "2.0.14-1"), true}},
      {"no optionalDependencies: the wrapper's own version", document("2.0.14", {entry(WRAPPER, "2.0.14")}),
       document("", {entry(X64, "2.0.14")}), "x64",
       ClaudeTarballs{expected(WRAPPER, "2.0.14"), expected(X64, "2.0.14"), true}},
      {"no version complete", three_wrappers, document("", {entry(X64, "1.0.0")}), "x64", std::nullopt},
      {"a platform entry without an integrity does not count", three_wrappers,
       document("", {Json{{"version", "2.0.14"}, {"dist", {{"tarball", "https://r.example/t.tgz"}}}}}), "x64",
       std::nullopt},
      {"no latest tag", document("", {wrapper_entry("2.0.14", "2.0.14")}), document("", {entry(X64, "2.0.14")}), "x64",
       std::nullopt},
      {"not a registry's document", "<html>blocked</html>", document("", {entry(X64, "2.0.14")}), "x64", std::nullopt},
      {"versions of the wrong shape", R"({"dist-tags": {"latest": "2.0.14"}, "versions": []})",
       document("", {entry(X64, "2.0.14")}), "x64", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(choose_claude_tarballs(c.wrapper, c.platform, c.cpu), c.chosen);
  }
}

TEST(NpmIntegrity, OnlyAMatchingSha512Counts) {
  test_kit::TempDir dir("完整性");
  const core::FilePath file = dir / "claude-code-2.0.14.tgz";
  test_kit::write_file(file, "abc");
  // SHA-512 and SHA-1 of "abc", in base64.
  const std::string sha512 =
      "sha512-3a81oZNherrMQXNJriBBMRLm+k6JqX6iCp7u5ktV05ohkpkqJ0/BqDa6PCOj/uu9RU1EI2Q86A4qmslPpUyknw==";
  const std::string other =
      "sha512-z4PhNX7vuL3xVChQ1m2AB9Yg5AULVxXcg/SpIdNs6c5H0NE8XYXysP+DGNKHfuwvY7kxvUdBeoGlODJ6+SfaPg==";
  const struct {
    std::string integrity;
    bool matches;
  } cases[] = {
      {sha512, true},
      {other, false},
      {"sha1-qZk+NkcGgWq6PiVxeFDCbJzQ2J0=", false},  // right, but too weak to count
      {"sha1-qZk+NkcGgWq6PiVxeFDCbJzQ2J0= " + sha512, true},
      {other + "\n" + sha512 + "?opt", true},
      {"sha512-not*base64", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.integrity);
    EXPECT_EQ(file_matches_integrity(file, c.integrity), c.matches);
  }
  EXPECT_FALSE(file_matches_integrity(dir / "missing.tgz", sha512));
}

}  // namespace
}  // namespace orvelle::app
