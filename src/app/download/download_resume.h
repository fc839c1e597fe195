// Continuing a download that broke off part way: what the first answer said about the file
// (its entity tag, its length) is kept, the next request asks only for the bytes still
// missing, and the answer is taken as their continuation only when it is provably the same
// file. Anything else starts the file again from its first byte.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/http_client.h"

namespace orvelle::app {

// What is known about the file being fetched.
struct TransferState {
  std::uint64_t written = 0;        // bytes already in the partial file
  std::uint64_t total = 0;          // the whole file's length; 0 when no answer gave it
  std::optional<std::string> etag;  // the strong entity tag of the file, as sent
};

// "bytes FIRST-LAST/TOTAL" (TOTAL may be "*").
struct ContentRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  std::optional<std::uint64_t> total;
  bool operator==(const ContentRange&) const = default;
};

std::optional<ContentRange> parse_content_range(std::string_view text);

// The ETag header when it is a strong tag (a quoted string without "W/"); only a strong tag
// can vouch that two answers carry the same bytes.
std::optional<std::string> strong_etag(const platform::HttpResponse& response);

// True when a broken transfer can be continued: bytes arrived, and the file's tag or length
// is known to check the continuation against.
bool can_resume(const TransferState& state);

// The headers that ask for the rest of the file: "Range: bytes={written}-", and "If-Range:
// {etag}" when the tag is known, so that a server whose file changed sends the new file whole.
platform::HttpHeaders resume_headers(const TransferState& state);

enum class ResumeAnswer {
  continues,    // 206 with the missing bytes of the same file: append
  whole_file,   // 200: the server sends the file from its start (it ignores ranges, or the file changed)
  start_again,  // anything that cannot be trusted as the continuation: ask again for the whole file
  failed,       // an HTTP error status other than 416
};

// How to take the answer to a resume_headers() request.
ResumeAnswer judge_resume_answer(const platform::HttpResponse& response, const TransferState& state);

}  // namespace orvelle::app
