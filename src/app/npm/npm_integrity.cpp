#include "app/npm/npm_integrity.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "app/download/digest_stream.h"
#include "core/base64.h"
#include "platform/file_open.h"

namespace orvelle::app {
namespace {

constexpr std::string_view SHA512_PREFIX = "sha512-";

std::optional<std::string> sha512_of(const core::FilePath& file) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream(platform::open_file(file, "rb"), std::fclose);
  if (!stream) return std::nullopt;
  DigestStream digest(DigestKind::sha512);
  const auto buffer = std::make_unique<char[]>(1 << 16);
  std::size_t n;
  while ((n = std::fread(buffer.get(), 1, 1 << 16, stream.get())) > 0) digest.update(std::string_view(buffer.get(), n));
  if (std::ferror(stream.get()) != 0) return std::nullopt;
  return digest.digest_bytes();
}

}  // namespace

bool file_matches_integrity(const core::FilePath& file, std::string_view integrity) {
  std::optional<std::string> actual;
  while (!integrity.empty()) {
    const size_t start = integrity.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) break;
    integrity.remove_prefix(start);
    const size_t end = integrity.find_first_of(" \t\r\n");
    std::string_view entry = integrity.substr(0, end);
    integrity.remove_prefix(entry.size());
    // An entry may carry options after a "?", which say nothing about the digest.
    entry = entry.substr(0, entry.find('?'));
    if (!entry.starts_with(SHA512_PREFIX)) continue;
    const std::optional<std::string> expected = core::base64_decode(entry.substr(SHA512_PREFIX.size()));
    if (!expected || expected->size() != 64) continue;
    if (!actual) actual = sha512_of(file);
    if (!actual) return false;
    if (*actual == *expected) return true;
  }
  return false;
}

}  // namespace orvelle::app
