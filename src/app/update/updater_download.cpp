#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/download/sha256_stream.h"
#include "app/installer_log.h"
#include "app/update/update_archive.h"
#include "app/update/update_staging.h"
#include "app/update/updater.h"
#include "core/path_text.h"
#include "core/utf.h"
#include "platform/file_move.h"
#include "platform/file_open.h"
#include "platform/file_system.h"
#include "platform/http_client.h"

namespace orvelle::app {
namespace {

using Json = nlohmann::ordered_json;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

std::string text_member(const Json& record, const char* name) {
  if (!record.is_object()) return {};
  const auto member = record.find(name);
  if (member == record.end() || !member->is_string()) return {};
  return member->get<std::string>();
}

[[noreturn]] void fail_file(const char* what, const core::FilePath& file, int error) {
  throw UpdateError(std::string(what) + " " + core::path_to_utf8(file) + ": " + std::strerror(error));
}

// Fills `buffer` up to `size` bytes, fewer only at the end of the body, so that every
// progress step but the last covers one whole chunk whatever sizes the network delivers.
std::size_t read_chunk(platform::HttpResponse& response, char* buffer, std::size_t size) {
  std::size_t filled = 0;
  while (filled < size) {
    const std::size_t n = response.read(buffer + filled, size - filled);
    if (n == 0) break;
    filled += n;
  }
  return filled;
}

// Streams the body to `zip`, returning the lower-case hexadecimal SHA-256 of what was written.
std::string download_archive(const std::string& url, const core::FilePath& zip, const UpdateProgress& progress_cb,
                             const UpdateDownloadOptions& options) {
  if (url.empty()) throw UpdateError("the update record has no download address");
  platform::HttpRequest request;
  request.url = url;
  request.connect_timeout_ms = static_cast<int>(options.connect_timeout.count());
  request.read_timeout_ms = static_cast<int>(options.read_timeout.count());
  platform::HttpResponse response = platform::send_http_request(request);
  if (response.status() >= 400) {
    throw UpdateError("HTTP " + std::to_string(response.status()) + " " + response.reason() + " for url: " + url);
  }

  std::uint64_t total = 0;
  if (const auto announced = response.header("Content-Length")) {
    const auto parsed = platform::parse_content_length(*announced);
    if (!parsed) throw UpdateError("Invalid Content-Length: '" + *announced + "'");
    total = *parsed;
  }

  std::unique_ptr<std::FILE, FileCloser> file(platform::open_file(zip, "wb"));
  if (!file) fail_file("cannot open", zip, errno);
  Sha256Stream digest;
  const auto buffer = std::make_unique<char[]>(UPDATE_CHUNK_SIZE);
  std::uint64_t downloaded = 0;
  for (;;) {
    const std::size_t n = read_chunk(response, buffer.get(), UPDATE_CHUNK_SIZE);
    if (n == 0) break;
    if (std::fwrite(buffer.get(), 1, n, file.get()) != n) fail_file("cannot write", zip, errno);
    digest.update(std::string_view(buffer.get(), n));
    downloaded += n;
    if (progress_cb) progress_cb(downloaded, total);
  }
  if (std::fclose(file.release()) != 0) fail_file("cannot write", zip, errno);
  return digest.hex_digest();
}

}  // namespace

UpdateSource update_source_of(const Json& latest) {
  return UpdateSource{text_member(latest, "download_url"), text_member(latest, "sha256")};
}

StagedUpdate download_update(const std::string& url, const std::string& sha256, const UpdateProgress& progress_cb,
                             const UpdateDownloadOptions& options) {
  core::FilePath directory = options.directory;
  if (directory.empty()) {
    directory = update_staging_directory();
  } else {
    platform::create_directories(directory);
  }
  const core::FilePath zip = directory / UPDATE_ZIP_NAME;

  const std::string actual = download_archive(url, zip, progress_cb, options);
  // An absent digest is refused like a wrong one: an archive nobody vouched for is never run.
  const std::string expected = core::ascii_lower(core::trim_unicode(sha256));
  if (expected.empty() || actual != expected) {
    const std::string message = "SHA-256 mismatch: expected " + expected + ", got " + actual;
    installer_log().debug(message);
    throw UpdateError(message);
  }
  installer_log().debug("download complete, sha256=" + actual);

  const core::FilePath extracted = extract_first_executable(zip, directory);
  const core::FilePath new_exe = directory / UPDATE_EXE_NAME;
  if (extracted != new_exe) platform::move_file_replacing(extracted, new_exe);

  platform::remove(zip);
  // Taken from the file as it now stands, in a folder no ordinary user can write to, and
  // compared again just before the elevated script copies it.
  return StagedUpdate{new_exe, staged_file_sha256(new_exe)};
}

}  // namespace orvelle::app
