// Fetching one installer file from the first of several sources that works. Sources are
// tried in order, a China mirror first and the official source after it; the body is streamed
// to "<dest>.part" and renamed over the destination only once it is complete, so the
// destination never holds a partial file.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/file_path.h"
#include "platform/http_client.h"

namespace orvelle::app {

// Sent with every download; everything else is the HTTP client's default. Some mirrors turn
// away clients that do not look like a browser.
extern const platform::HttpHeaders DOWNLOAD_HEADERS;

inline constexpr std::size_t DOWNLOAD_CHUNK_SIZE = 65536;

// Connecting may take this long, and so may each wait for more data; the whole transfer has no
// time limit (a slow line still finishes a large installer), but it must move: fewer than
// `min_bytes_per_window` bytes over a whole `rate_window` end it as a stall does (a drip that
// just beats the read timeout would otherwise hold a step for months). No file grows past
// `max_bytes`: an installer is tens of megabytes, and an answer announced or arriving longer is
// no installer.
struct DownloadLimits {
  std::chrono::milliseconds connect{60000};
  std::chrono::milliseconds read{60000};
  std::uint64_t max_bytes = 512ull * 1024 * 1024;
  std::chrono::milliseconds rate_window{60000};
  std::uint64_t min_bytes_per_window = 16 * 1024;
};

// (bytes written so far, total bytes); the total is 0 when the server gave no Content-Length.
using DownloadProgress = std::function<void(std::uint64_t, std::uint64_t)>;
// One line of text.
using DownloadLog = std::function<void(const std::string&)>;

// A failure of the download itself (an HTTP error status, a malformed Content-Length, a short
// or over-long body, one longer than the limit, a file that cannot be written). Failures of the connection arrive as
// platform::HttpError, those of the file system as platform::FileSystemError or
// platform::FileMoveError; callers need only std::exception::what().
class DownloadError : public core::Error {
 public:
  using core::Error::Error;
};

// A finished download was refused by the caller's check (DownloadAccept); every source's file was.
class DownloadRefused : public DownloadError {
 public:
  using DownloadError::DownloadError;
};

// Judges a finished download before it is returned: false refuses the file (the check has logged
// why), which is then deleted and the next source tried.
using DownloadAccept = std::function<bool(const core::FilePath&)>;

// Downloads `url` to `dest` (creating its folder). Calls `progress_cb`, when given, once per
// chunk written, with the bytes the file holds so far. Returns `dest`; throws on any failure,
// leaving "<dest>.part" behind.
//
// A transfer that breaks off part way (the connection ends, stalls or slows to a drip) continues
// from the last byte written, with a range request the server's entity tag or the file's length vouches for
// (download_resume.h), logged as "  下载中断 ({reason})，从第 {N} 字节继续…"; an answer that is
// not the rest of the same file starts the file again. It gives up, with that try's failure,
// once a try adds no bytes or after a few tries.
core::FilePath download_file(const std::string& url, const core::FilePath& dest,
                             const DownloadProgress& progress_cb = {}, const DownloadLimits& limits = {},
                             const DownloadLog& log_cb = {});

// Tries each URL in turn (the first labelled "mirror", the rest "official source") and returns
// `dest` from the first that succeeds and that `accept`, when given, takes. After a failed or
// refused source, `dest` and "<dest>.part" are deleted. When every source fails, rethrows the
// last failure unchanged (DownloadRefused "the downloaded file was refused" for a refusal); an
// empty list fails with "No URLs provided" and logs nothing.
core::FilePath download_with_fallback(const std::vector<std::string>& urls, const core::FilePath& dest,
                                      const DownloadLog& log_cb = {}, const DownloadProgress& progress_cb = {},
                                      const DownloadLimits& limits = {}, const DownloadAccept& accept = {});

// The folder of ours in the system temporary folder ("ClaudeCodeOrvelle") that installers are
// downloaded into. Nothing else is kept there.
core::FilePath installer_download_folder();

// Takes that folder away with whatever is in it: what a run ended half-way left there. Only for
// an operation holding the machine's operation lock, which no other one can then be using it
// under. Never throws.
void clear_installer_downloads();

// download_with_fallback to `filename` (UTF-8) in installer_download_folder(), which is made
// first. Returns the full path. The name often comes from a server, so it must name a file
// directly in that folder: a name with "/", "\", ":", "..", a NUL or another control character
// throws DownloadError "refused to download to the file name {quoted name}: ..." before any
// source is asked or any file touched, and so does a destination whose folder is not that folder
// itself.
core::FilePath download_to_temp(const std::vector<std::string>& urls, const std::string& filename,
                                const DownloadLog& log_cb = {}, const DownloadProgress& progress_cb = {},
                                const DownloadLimits& limits = {}, const DownloadAccept& accept = {});
// A single URL, the same as a list holding only it.
core::FilePath download_to_temp(const std::string& url, const std::string& filename, const DownloadLog& log_cb = {},
                                const DownloadProgress& progress_cb = {}, const DownloadLimits& limits = {});

}  // namespace orvelle::app
