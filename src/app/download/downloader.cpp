#include "app/download/downloader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string_view>

#include "app/download/download_resume.h"
#include "core/log_quote.h"
#include "core/path_text.h"
#include "platform/environment.h"
#include "platform/file_move.h"
#include "platform/file_open.h"
#include "platform/file_system.h"
#include "platform/write_faults.h"

namespace orvelle::app {

const platform::HttpHeaders DOWNLOAD_HEADERS = {
    {"User-Agent",
     "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
     "Chrome/124.0.0.0 Safari/537.36"},
    {"Accept", "*/*"},
};

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

[[noreturn]] void fail_file(const char* what, const core::FilePath& file, int error) {
  throw DownloadError(std::string(what) + " " + core::path_to_utf8(file) + ": " + std::strerror(error));
}

core::FilePath part_path(const core::FilePath& dest) { return core::FilePath(dest.utf8() + ".part"); }

int milliseconds(std::chrono::milliseconds d) { return static_cast<int>(d.count()); }

bool is_control_character(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

// A name of one file in one folder: no separator (":" names a drive or a stream on Windows), no
// "..", no NUL or other control character, which file calls would cut the name at or refuse.
bool is_plain_file_name(std::string_view name) {
  if (name.empty() || name == "." || name.find("..") != std::string_view::npos) return false;
  for (const char c : name) {
    if (c == '/' || c == '\\' || c == ':' || is_control_character(c)) return false;
  }
  return true;
}

core::FilePath without_trailing_separators(const core::FilePath& folder) {
  namespace rules = core::path_text_rules;
  const std::string& text = folder.utf8();
  const core::PathStyle style = core::native_path_style();
  std::size_t end = text.size();
  while (end > rules::root_length(text, style) && rules::is_separator(text[end - 1], style)) --end;
  return core::FilePath(text.substr(0, end));
}

}  // namespace

namespace {

// A transfer that broke off part way is continued this many times at most, and only while
// each try adds bytes: a source that cuts every answer at the same place is given up.
constexpr int MAX_RESUMES = 5;

platform::HttpResponse send(const std::string& url, const platform::HttpHeaders& extra, const DownloadLimits& limits) {
  platform::HttpRequest request;
  request.url = url;
  request.headers = DOWNLOAD_HEADERS;
  request.headers.insert(request.headers.end(), extra.begin(), extra.end());
  request.connect_timeout_ms = milliseconds(limits.connect);
  request.read_timeout_ms = milliseconds(limits.read);
  return platform::send_http_request(request);
}

[[noreturn]] void fail_status(const platform::HttpResponse& response, const std::string& url) {
  throw DownloadError("HTTP " + std::to_string(response.status()) + " " + response.reason() + " for url: " + url);
}

std::uint64_t announced_length(const platform::HttpResponse& response) {
  const auto announced = response.header("Content-Length");
  if (!announced) return 0;
  const auto parsed = platform::parse_content_length(*announced);
  if (!parsed) throw DownloadError("Invalid Content-Length: '" + *announced + "'");
  return *parsed;
}

// The body ended before its announced length without the connection reporting a failure, or
// came too slowly: either way the transfer broke off, and what arrived may be continued.
class BodyEndedShort : public DownloadError {
 public:
  using DownloadError::DownloadError;
};

// Counts the bytes of each window of `limits.rate_window` and ends a transfer whose window
// held fewer than `limits.min_bytes_per_window`.
class RateFloor {
 public:
  explicit RateFloor(const DownloadLimits& limits) : limits_(limits), start_(std::chrono::steady_clock::now()) {}

  void add(std::size_t bytes) {
    bytes_ += bytes;
    const auto now = std::chrono::steady_clock::now();
    if (now - start_ < limits_.rate_window) return;
    if (bytes_ < limits_.min_bytes_per_window) {
      throw BodyEndedShort("fewer than " + std::to_string(limits_.min_bytes_per_window) + " bytes in " +
                           std::to_string(limits_.rate_window.count()) + " ms");
    }
    start_ = now;
    bytes_ = 0;
  }

 private:
  const DownloadLimits& limits_;
  std::chrono::steady_clock::time_point start_;
  std::uint64_t bytes_ = 0;
};

[[noreturn]] void fail_too_long(std::uint64_t limit) {
  throw DownloadError("the file is longer than the limit of " + std::to_string(limit) + " bytes");
}

using File = std::unique_ptr<std::FILE, FileCloser>;

using platform::WriteFaults;
using platform::WriteStep;

File open_part(const core::FilePath& part, const char* mode, const WriteFaults& faults) {
  if (faults.fails(WriteStep::create)) fail_file("cannot open", part, EIO);
  File file(platform::open_file(part, mode));
  if (!file) fail_file("cannot open", part, errno);
  return file;
}

// A killed process: its file is closed by the system, and nothing is cleaned up.
[[noreturn]] void crash(File& file) {
  file.reset();
  WriteFaults::crash();
}

void write_chunk(std::FILE* file, const char* bytes, std::size_t n, const core::FilePath& part) {
  if (std::fwrite(bytes, 1, n, file) != n) fail_file("cannot write", part, errno);
}

// Asks for the file (or, when `state` allows, the rest of it) and writes what comes to `part`,
// keeping `state` current as bytes arrive so that a failure leaves it describing the partial
// file. Throws on any failure.
void fetch(const std::string& url, const core::FilePath& part, TransferState& state, bool resuming,
           const DownloadProgress& progress_cb, const DownloadLimits& limits, const WriteFaults& faults) {
  platform::HttpResponse response = send(url, resuming ? resume_headers(state) : platform::HttpHeaders{}, limits);
  File file;
  if (resuming) {
    switch (judge_resume_answer(response, state)) {
      case ResumeAnswer::continues: file = open_part(part, "ab", faults); break;
      case ResumeAnswer::whole_file: resuming = false; break;
      case ResumeAnswer::start_again:
        // Not provably the rest of the same file: nothing of it may be mixed in.
        state = TransferState{};
        fetch(url, part, state, false, progress_cb, limits, faults);
        return;
      case ResumeAnswer::failed: fail_status(response, url);
    }
  }
  if (!resuming) {
    if (response.status() >= 400) fail_status(response, url);
    state = TransferState{0, announced_length(response), strong_etag(response)};
    if (state.total > limits.max_bytes) fail_too_long(limits.max_bytes);
    file = open_part(part, "wb", faults);
  }
  if (faults.crashes_after(WriteStep::create)) crash(file);

  const std::uint64_t end =
      state.total != 0 ? state.total : (resuming ? state.written + announced_length(response) : 0);
  const auto buffer = std::make_unique<char[]>(DOWNLOAD_CHUNK_SIZE);
  RateFloor rate(limits);
  for (;;) {
    const std::size_t n = response.read(buffer.get(), DOWNLOAD_CHUNK_SIZE);
    if (n == 0) break;
    // Nothing past what was announced, nor past the limit, reaches the file.
    if (end != 0 && state.written + n > end) {
      throw DownloadError("the body is longer than the " + std::to_string(end) + " bytes announced");
    }
    if (state.written + n > limits.max_bytes) fail_too_long(limits.max_bytes);
    if (faults.crashes_mid_write()) {
      write_chunk(file.get(), buffer.get(), n / 2, part);
      crash(file);
    }
    if (faults.fails(WriteStep::write)) fail_file("cannot write", part, EIO);
    write_chunk(file.get(), buffer.get(), n, part);
    state.written += n;
    if (progress_cb) progress_cb(state.written, state.total);
    rate.add(n);
  }
  if (end != 0 && state.written < end) {
    throw BodyEndedShort("the body ended after " + std::to_string(state.written) + " of " + std::to_string(end) +
                         " bytes");
  }
  if (faults.crashes_after(WriteStep::write)) crash(file);
  if (std::fclose(file.release()) != 0) fail_file("cannot write", part, errno);
  if (faults.fails(WriteStep::flush)) fail_file("cannot write", part, EIO);
  if (faults.crashes_after(WriteStep::flush)) WriteFaults::crash();
}

bool broke_off(const std::exception& e) {
  const auto* http = dynamic_cast<const platform::HttpError*>(&e);
  return http ? http->kind() == platform::HttpFailureKind::receive : dynamic_cast<const BodyEndedShort*>(&e) != nullptr;
}

}  // namespace

core::FilePath download_file(const std::string& url, const core::FilePath& dest, const DownloadProgress& progress_cb,
                             const DownloadLimits& limits, const DownloadLog& log_cb) {
  if (dest.has_parent_path()) platform::create_directories(dest.parent_path());
  const core::FilePath part = part_path(dest);
  const WriteFaults faults;
  TransferState state;
  bool resuming = false;
  for (int resumes = 0;; ++resumes) {
    const std::uint64_t before = state.written;
    try {
      fetch(url, part, state, resuming, progress_cb, limits, faults);
      break;
    } catch (const std::exception& e) {
      const bool gained = !resuming || state.written > before;
      if (!broke_off(e) || !can_resume(state) || !gained || resumes == MAX_RESUMES) throw;
      if (log_cb) {
        log_cb("  下载中断 (" + std::string(e.what()) + ")，从第 " + std::to_string(state.written) + " 字节继续…");
      }
      resuming = true;
    }
  }
  if (faults.fails(WriteStep::rename)) {
    throw platform::FileMoveError("cannot rename " + core::path_to_utf8(part) + " to " + core::path_to_utf8(dest));
  }
  platform::move_file_replacing(part, dest);
  return dest;
}

core::FilePath download_with_fallback(const std::vector<std::string>& urls, const core::FilePath& dest,
                                      const DownloadLog& log_cb, const DownloadProgress& progress_cb,
                                      const DownloadLimits& limits, const DownloadAccept& accept) {
  std::exception_ptr last_failure = std::make_exception_ptr(DownloadError("No URLs provided"));
  for (std::size_t i = 0; i < urls.size(); ++i) {
    const char* label = i == 0 ? "mirror" : "official source";
    if (log_cb) log_cb(std::string("正在从 ") + label + ": " + urls[i] + " 下载...");
    try {
      download_file(urls[i], dest, progress_cb, limits, log_cb);
      if (!accept || accept(dest)) return dest;
      throw DownloadRefused("the downloaded file was refused");
    } catch (const std::exception& e) {
      last_failure = std::current_exception();
      if (log_cb) log_cb(std::string("  Failed (") + e.what() + "), trying next source…");
    }
    // Neither a stale file from an earlier run nor a partial one may pass for this download.
    platform::remove(dest);
    platform::remove(part_path(dest));
  }
  std::rethrow_exception(last_failure);
}

core::FilePath installer_download_folder() {
  return without_trailing_separators(platform::temp_directory()) / "ClaudeCodeOrvelle";
}

void clear_installer_downloads() { platform::remove_all(installer_download_folder()); }

core::FilePath download_to_temp(const std::vector<std::string>& urls, const std::string& filename,
                                const DownloadLog& log_cb, const DownloadProgress& progress_cb,
                                const DownloadLimits& limits, const DownloadAccept& accept) {
  if (!is_plain_file_name(filename)) {
    throw DownloadError("refused to download to the file name " + core::quoted_for_log(filename) +
                        ": a name with a path separator, \"..\" or a control character");
  }
  const core::FilePath folder = installer_download_folder();
  const core::FilePath destination = folder / core::utf8_to_path(filename);
  // However the name was judged, what is written and deleted must be a file directly in the
  // folder chosen.
  if (destination.parent_path() != folder || destination.filename().utf8() != filename) {
    throw DownloadError("refused to download to " + core::quoted_for_log(core::path_to_utf8(destination)) +
                        ": not a file directly in the download folder " + core::path_to_utf8(folder));
  }
  if (urls.empty()) throw DownloadError("No URLs provided");
  platform::create_directories(folder);
  return download_with_fallback(urls, destination, log_cb, progress_cb, limits, accept);
}

core::FilePath download_to_temp(const std::string& url, const std::string& filename, const DownloadLog& log_cb,
                                const DownloadProgress& progress_cb, const DownloadLimits& limits) {
  return download_to_temp(std::vector<std::string>{url}, filename, log_cb, progress_cb, limits);
}

}  // namespace orvelle::app
