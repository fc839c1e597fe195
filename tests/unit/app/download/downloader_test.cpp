// Downloads against a scripted loopback server: the same tests run natively (libcurl) and under
// Wine (WinHTTP).
#include "app/download/downloader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/path_text.h"
#include "kit/loopback_server.h"
#include "kit/temp_dir.h"
#include "platform/environment.h"

namespace orvelle::app {
namespace {

namespace fs = std::filesystem;
using test_kit::BodyFraming;
using test_kit::LoopbackServer;
using test_kit::Reply;
using namespace std::chrono_literals;
using namespace std::string_literals;

// Nothing here is meant to time out unless a test says so.
const DownloadLimits PATIENT{10s, 10s};
// Far past the short per-wait limit of the stall test; stopping the server cuts it short.
constexpr auto LONG_STALL = 15s;

// Builds a body whose bytes depend on their position: index 0 gives 'a', index 1 gives 'h', index
// 251 gives 'q' (251 * 7 = 1757, plus 1, modulo 26 is 16). The pattern repeats after 26 * 251 =
// 6526 bytes, which does not divide 65536, so a chunk lost, doubled or swapped shows up in the
// comparison. With a later first letter some values pass 'z'; they are compared as raw bytes.
std::string payload(std::size_t size, char first_letter = 'a') {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(first_letter + (i * 7 + i / 251) % 26);
  return bytes;
}

// A successful answer around the body. It sets no length or framing itself; a test that needs
// another framing, a cut or a stall changes the returned Reply before scripting it.
Reply ok(std::string body) {
  Reply reply;
  reply.headers = {{"Content-Type", "application/octet-stream"}};
  reply.body = std::move(body);
  return reply;
}

// The log line written before a source is tried. Tests compare it byte for byte, so the text, the
// three dots and the label have to stay in step with the downloader.
std::string starting(const char* label, const std::string& url) {
  return std::string("正在从 ") + label + ": " + url + " 下载...";
}

// The log line for a source that was given up. The two leading spaces and the single-character
// ellipsis are part of the expected text, and exc is the bare message that a DownloadError
// carries.
std::string failed(const std::string& exc) { return "  Failed (" + exc + "), trying next source…"; }

// The message of a DownloadError for an HTTP error status, such as "HTTP 404 Not Found for url:
// ...". It is checked both bare, through what(), and wrapped by failed().
std::string http_failure(int status, const std::string& reason, const std::string& url) {
  return "HTTP " + std::to_string(status) + " " + reason + " for url: " + url;
}

// Appends to the whole name instead of replacing the extension: node.msi becomes node.msi.part.
// Passing ".part" through fs::path gives it the native string type, which is wide on Windows and
// narrow elsewhere, so the concatenation compiles on both.
fs::path part_of(const fs::path& dest) { return fs::path(dest.native() + fs::path(".part").native()); }

// Gives a test its own server, folder and recordings, since GoogleTest builds a new fixture object
// per test. dest_ is initialised from dir_, so dir_ has to stay declared before it.
class DownloaderTest : public ::testing::Test {
 protected:
  // The returned callback holds a pointer to the fixture, so it must not be kept beyond the test.
  // Lines are appended in call order, which the tests rely on when they index log_.
  DownloadLog log_cb() {
    return [this](const std::string& line) { log_.push_back(line); };
  }
  // Records the pairs (bytes so far, announced total) in the order they are reported.
  DownloadProgress progress_cb() {
    return [this](std::uint64_t done, std::uint64_t total) { progress_.emplace_back(done, total); };
  }

  LoopbackServer server_;
  test_kit::TempDir dir_{"下载"};
  fs::path dest_ = dir_ / "node-v22.12.0-x64.msi";
  std::vector<std::string> log_;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> progress_;
};

TEST_F(DownloaderTest, MirrorAnswering404FallsBackToTheOfficialSource) {
  const std::string body = payload(200000);
  server_.on("/mirror/node.msi", Reply::text(404, "Not Found", "no such file"));
  server_.on("/official/node.msi", ok(body));
  const std::string mirror = server_.url("/mirror/node.msi");
  const std::string official = server_.url("/official/node.msi");
  // The destination's folders do not exist yet.
  const fs::path dest = dir_ / "新建文件夹" / "sub" / "node.msi";

  // The first URL fails, so the result has to come from the second; the returned path is the
  // destination itself and not the .part name.
  EXPECT_EQ(download_with_fallback({mirror, official}, dest, log_cb(), progress_cb(), PATIENT), core::FilePath(dest));

  // A success adds no line of its own, so the log ends with the start of the source that worked.
  EXPECT_EQ(log_, (std::vector<std::string>{starting("mirror", mirror), failed(http_failure(404, "Not Found", mirror)),
                                            starting("official source", official)}));
  EXPECT_EQ(test_kit::read_file(dest), body);
  EXPECT_FALSE(fs::exists(part_of(dest)));
  ASSERT_FALSE(progress_.empty());
  EXPECT_EQ(progress_.back(), std::make_pair(std::uint64_t{200000}, std::uint64_t{200000}));
  // Both requests are checked, so the fallback source has to be asked with the same headers as the
  // mirror.
  for (const auto& request : server_.requests()) {
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.header("User-Agent"),
              "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
              "Chrome/124.0.0.0 Safari/537.36");
    EXPECT_EQ(request.header("Accept"), "*/*");
  }
  EXPECT_EQ(server_.requests().size(), 2u);
}

// The label follows the position in the list and not the address: index 0 is the mirror, indexes 1
// and 2 are both the official source. The progress callback is left empty here, which the
// downloader has to accept.
TEST_F(DownloaderTest, EverySourceAfterTheFirstIsTheOfficialSource) {
  server_.on("/a", Reply::text(404, "Not Found", ""));
  server_.on("/b", Reply::text(503, "Service Unavailable", "busy"));
  server_.on("/c", ok("MZ installer"));
  const std::vector<std::string> urls = {server_.url("/a"), server_.url("/b"), server_.url("/c")};

  EXPECT_EQ(download_with_fallback(urls, dest_, log_cb(), {}, PATIENT), core::FilePath(dest_));

  // A failed source gives two lines, its start and its failure, and the last one gives just its
  // start: 2 + 2 + 1 = 5.
  EXPECT_EQ(log_, (std::vector<std::string>{
                      starting("mirror", urls[0]), failed(http_failure(404, "Not Found", urls[0])),
                      starting("official source", urls[1]), failed(http_failure(503, "Service Unavailable", urls[1])),
                      starting("official source", urls[2])}));
  EXPECT_EQ(test_kit::read_file(dest_), "MZ installer");
}

// Progress comes once per chunk of at most 65536 bytes; the total is the Content-Length, or 0
// when the answer has none.
class DownloaderProgressTest : public DownloaderTest,
                               public ::testing::WithParamInterface<std::pair<BodyFraming, bool>> {};

// The parameter pairs a framing with whether it announces a length. download_file is called
// directly, so the fallback loop and its log lines play no part.
TEST_P(DownloaderProgressTest, ReportsEveryChunkWithTheAnnouncedTotal) {
  const auto [framing, announced] = GetParam();
  const std::string body = payload(300000);
  Reply reply = ok(body);
  reply.framing = framing;
  server_.on("/file", reply);

  download_file(server_.url("/file"), dest_, progress_cb(), PATIENT);

  EXPECT_EQ(test_kit::read_file(dest_), body);
  // 300000 bytes are four full chunks of 65536 (262144) and a remainder, so at least five reports.
  // More are allowed because a read may return less than a full chunk.
  ASSERT_GE(progress_.size(), 5u);
  std::uint64_t before = 0;
  for (const auto& [done, total] : progress_) {
    // The count is cumulative and has to grow strictly, so a report that adds no bytes fails here.
    // The step from the previous report is what is held against the chunk size.
    EXPECT_GT(done, before);
    EXPECT_LE(done - before, DOWNLOAD_CHUNK_SIZE);
    EXPECT_EQ(total, announced ? body.size() : 0u);
    before = done;
  }
  // The last report has to reach the full size, which also holds for the framings whose total is
  // reported as 0.
  EXPECT_EQ(before, body.size());
}

// With until_close the closed connection is the sole end mark, so the body has to be accepted as
// complete without a length to check it against.
INSTANTIATE_TEST_SUITE_P(Framings, DownloaderProgressTest,
                         ::testing::Values(std::make_pair(BodyFraming::content_length, true),
                                           std::make_pair(BodyFraming::chunked, false),
                                           std::make_pair(BodyFraming::until_close, false)));

// The stalled body uses the default letter and the good one starts at 'k', so bytes kept from the
// first source would spoil the final comparison.
TEST_F(DownloaderTest, SourceThatStallsMidBodyFailsAlthoughBytesHadArrived) {
  Reply stalling = ok(payload(100000));
  // 1000 of the 100000 announced bytes arrive, then the server goes silent for far longer than the
  // 500 ms limit below. The scripted reply does not look at Range, so a second request also gets
  // the start of the file and stops at 1000 bytes again.
  stalling.stall_after_bytes = 1000;
  stalling.stall_mid_body = LONG_STALL;
  server_.on("/stalls", stalling);
  server_.on("/works", ok(payload(50000, 'k')));
  const std::vector<std::string> urls = {server_.url("/stalls"), server_.url("/works")};

  // Just the second limit is shortened. The good source answers at once, so it stays well inside
  // the same limits.
  const DownloadLimits impatient{10s, 500ms};
  EXPECT_EQ(download_with_fallback(urls, dest_, log_cb(), progress_cb(), impatient), dest_);

  // One try to continue, which stalls at the same place, then the next source.
  ASSERT_EQ(log_.size(), 4u);
  // The four lines are: start of the mirror, interruption, failure, start of the official source.
  // The text inside the parentheses is not compared, because the transport library words the
  // timeout.
  EXPECT_TRUE(log_[1].starts_with("  下载中断 (")) << log_[1];
  EXPECT_EQ(log_[2].rfind("  Failed (", 0), 0u) << log_[2];
  EXPECT_EQ(log_[3], starting("official source", urls[1]));
  ASSERT_FALSE(progress_.empty());
  // A total of 50000 in the first report would mean that the stalled source had not reported
  // anything before it failed.
  EXPECT_EQ(progress_.front().second, 100000u) << "the stalled source had delivered bytes";
  EXPECT_EQ(progress_.back(), std::make_pair(std::uint64_t{50000}, std::uint64_t{50000}));
  EXPECT_EQ(test_kit::read_file(dest_), payload(50000, 'k'));
}

// A server of installers as they really answer: the whole file with its length (and tag), and
// for "Range: bytes=N-" with a matching If-Range (or none) the rest of it. Its first answer
// breaks off after 30000 bytes; what it answers next is the case's.
struct ResumeCase {
  const char* what;
  std::optional<std::string> etag;  // of the first answer
  // Answers each request after the first, so it has to handle both a continuation and, where the
  // case leads to one, a fresh request without Range.
  std::function<Reply(const test_kit::RecordedRequest&)> next;
  std::string expected;  // the final file
  // Decides the expected number of requests: 3 when the continuation is thrown away and the file
  // is asked for anew, otherwise 2. It stays false when the server answers the ranged request with
  // the whole file, since that answer is used directly.
  bool started_again;    // the last request asked for the whole file
};

// Without a tag the header is left out altogether. The tag has to include its double quotes, as
// they are part of an ETag value.
Reply whole(const std::string& body, const std::optional<std::string>& etag) {
  Reply reply = ok(body);
  if (etag) reply.headers.emplace_back("ETag", *etag);
  return reply;
}

// A 206 answer with the bytes from `from` to the end. For a body of 100000 and from = 30000 the
// header is "bytes 30000-99999/100000" and the body has 70000 bytes. `from` has to be smaller than
// the body size: at the size itself the range would end before it starts, and beyond it substr
// throws.
Reply rest(const std::string& body, std::size_t from, const std::optional<std::string>& etag,
           std::size_t announced_total) {
  Reply reply = whole(body.substr(from), etag);
  reply.status = 206;
  reply.reason = "Partial Content";
  reply.headers.emplace_back("Content-Range", "bytes " + std::to_string(from) + "-" + std::to_string(body.size() - 1) +
                                                  "/" + std::to_string(announced_total));
  return reply;
}

// The first answer announces 100000 bytes and breaks off after 30000. The cases differ in what
// follows, and the final file has to be entirely the old body or entirely the changed one.
TEST_F(DownloaderTest, TransferCutOffPartWayContinuesOnlyWhenTheServerVouchesForTheSameFile) {
  const std::string body = payload(100000);
  // Differs from body in length and in content, so a mixture such as 30000 old bytes followed by
  // new ones cannot pass for either.
  const std::string changed = payload(120000, 'n');
  const std::string v1 = "\"v1\"";
  const std::string v2 = "\"v2\"";
  // A server that honours If-Range: the rest while the tag is the same, the new file whole
  // once it changed.
  const auto honouring = [&](const std::string& now, const std::string& tag) {
    return [&, now, tag](const test_kit::RecordedRequest& r) {
      return r.header("If-Range") == tag ? rest(now, 30000, tag, now.size()) : whole(now, tag);
    };
  };
  // A continuation is accepted if the tag matches, or without a tag if the total in Content-Range
  // equals the length announced first. With tag v1 against v2, or 100000 against 120000, the range
  // is dropped and a third request without Range fetches the file. The last case announces
  // 30000-99999, which is 70000 bytes, but sends 75000; it is dropped too although tag and total
  // agree.
  const std::vector<ResumeCase> cases = {
      {"same tag: the rest is appended", v1, honouring(body, v1), body, false},
      {"no tag: the length vouches", std::nullopt,
       [&](const test_kit::RecordedRequest&) { return rest(body, 30000, std::nullopt, body.size()); }, body, false},
      {"the file changed: the server sends the new one whole", v1, honouring(changed, v2), changed, false},
      {"a range of another file is not mixed in", v1,
       [&](const test_kit::RecordedRequest& r) {
         // This server ignores If-Range and sends part of the new file. Only the v2 tag in the
         // answer tells the downloader that the 30000 bytes it holds belong to something else.
         return r.header("Range").empty() ? whole(changed, v2) : rest(changed, 30000, v2, changed.size());
       },
       changed, true},
      {"a range of a file of another length is not mixed in", std::nullopt,
       [&](const test_kit::RecordedRequest& r) {
         // With no tag on either side, the total of 120000 is the sole sign that the file is
         // another one.
         return r.header("Range").empty() ? whole(changed, std::nullopt)
                                          : rest(changed, 30000, std::nullopt, changed.size());
       },
       changed, true},
      {"a server that ignores ranges starts again", v1,
       [&](const test_kit::RecordedRequest&) { return whole(body, v1); }, body, false},
      {"a range whose body is longer than the range is not mixed in", v1,
       [&](const test_kit::RecordedRequest& r) {
         if (r.header("Range").empty()) return whole(body, v1);
         Reply longer = rest(body, 30000, v1, body.size());
         // The extra bytes are added after rest() has written Content-Range, so header and body
         // disagree by 5000 bytes.
         longer.body += payload(5000, 'x');
         return longer;
       },
       body, true},
  };
  for (const ResumeCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new server per case, so that its recorded requests start at zero and can be counted and
    // indexed below.
    test_kit::LoopbackServer server;
    int served = 0;
    server.on("/node.msi", [&](const test_kit::RecordedRequest& r) {
      // served counts the requests of this case. The first one gets the cut answer; the later ones
      // go to the case's own function.
      if (served++ > 0) return c.next(r);
      Reply first = whole(body, c.etag);
      first.cut_after_bytes = 30000;
      return first;
    });
    // The fixture is shared by the cases, so the recordings are cleared by hand. dest_ is left in
    // place: from the second case on, the file of the previous case is there and has to be
    // replaced.
    log_.clear();
    progress_.clear();

    // download_file takes the log callback last, after the limits, unlike download_with_fallback.
    EXPECT_EQ(download_file(server.url("/node.msi"), dest_, progress_cb(), PATIENT, log_cb()), dest_);

    EXPECT_EQ(test_kit::read_file(dest_), c.expected) << "the final file is whole";
    EXPECT_FALSE(fs::exists(part_of(dest_)));
    const auto requests = server.requests();
    // An ASSERT, because the lines below index into the list.
    ASSERT_EQ(requests.size(), c.started_again ? 3u : 2u);
    EXPECT_EQ(requests[0].header("Range"), "");
    EXPECT_EQ(requests[1].header("Range"), "bytes=30000-");
    // Without a tag from the first answer no If-Range is sent, which reads here as an empty
    // string.
    EXPECT_EQ(requests[1].header("If-Range"), c.etag.value_or(""));
    EXPECT_EQ(requests.back().header("Range"), c.started_again ? "" : "bytes=30000-");
    // One line even in the cases with three requests: starting again from zero is not logged
    // separately.
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_TRUE(log_[0].starts_with("  下载中断 (")) << log_[0];
    EXPECT_TRUE(log_[0].ends_with(")，从第 30000 字节继续…")) << log_[0];
    ASSERT_FALSE(progress_.empty());
    // Progress counts from the start of the file and not of the range, so a continued transfer
    // ends at 100000 of 100000 instead of 70000 of 70000.
    EXPECT_EQ(progress_.back(), std::make_pair(std::uint64_t{c.expected.size()}, std::uint64_t{c.expected.size()}));
  }
}

// A line that keeps breaking is followed as long as every try brings more of the file.
TEST_F(DownloaderTest, TransferBrokenSeveralTimesEndsWholeWhileEachTryAddsBytes) {
  const std::string body = payload(100000);
  server_.on("/git.exe", [&](const test_kit::RecordedRequest& r) {
    const std::string range = r.header("Range");
    // Skips the six characters of "bytes=". stoul then stops at the trailing hyphen, so
    // "bytes=25000-" gives 25000.
    const std::size_t from = range.empty() ? 0 : std::stoul(range.substr(6));
    Reply reply = from == 0 ? whole(body, std::nullopt) : rest(body, from, std::nullopt, body.size());
    reply.cut_after_bytes = 25000;
    return reply;
  });

  EXPECT_EQ(download_with_fallback({server_.url("/git.exe")}, dest_, log_cb(), progress_cb(), PATIENT), dest_);

  EXPECT_EQ(test_kit::read_file(dest_), body);
  EXPECT_EQ(server_.requests().size(), 4u);
  // One start line and three interruptions; the fourth answer completes the file and adds nothing.
  EXPECT_EQ(log_.size(), 4u);
}

TEST_F(DownloaderTest, CompleteFileFromAnEarlierRunIsReplacedBySuccess) {
  test_kit::write_file(dest_, "an older, complete installer");
  // Longer than the body to come: writing over it without truncating would leave its tail behind
  // "new", and appending would put it in front.
  test_kit::write_file(part_of(dest_), "an interrupted attempt, longer than the new body");
  server_.on("/file", ok("new"));

  EXPECT_EQ(download_with_fallback({server_.url("/file")}, dest_, {}, {}, PATIENT), dest_);

  EXPECT_EQ(test_kit::read_file(dest_), "new");
  EXPECT_FALSE(fs::exists(part_of(dest_)));
}

// The old file has to be gone by the time the second source is asked, and not merely replaced at
// the end. That is why the check sits inside the server's handler.
TEST_F(DownloaderTest, FileFromAnEarlierRunIsDeletedWhenTheFirstSourceFails) {
  test_kit::write_file(dest_, "an older, complete installer");
  Reply cut = ok(payload(100000));
  cut.cut_after_bytes = 30000;
  server_.on("/cut", cut);
  // What the disk holds at the moment the next source is asked.
  std::optional<bool> dest_seen, part_seen;
  server_.on("/next", [&](const test_kit::RecordedRequest&) {
    dest_seen = fs::exists(dest_);
    part_seen = fs::exists(part_of(dest_));
    return ok("fresh");
  });

  download_with_fallback({server_.url("/cut"), server_.url("/next")}, dest_, log_cb(), {}, PATIENT);

  EXPECT_EQ(dest_seen, false);
  EXPECT_EQ(part_seen, false);
  EXPECT_EQ(test_kit::read_file(dest_), "fresh");
}

// The two sources fail in different ways, a cut body and then an HTTP status, so the message
// caught shows which failure was passed on.
TEST_F(DownloaderTest, WhenEverySourceFailsTheLastFailureReachesTheCallerAndNoFileRemains) {
  test_kit::write_file(dest_, "an older, complete installer");
  Reply cut = ok(payload(100000));
  cut.cut_after_bytes = 30000;
  server_.on("/cut", cut);
  server_.on("/error", Reply::text(500, "Internal Server Error", "oops"));
  const std::vector<std::string> urls = {server_.url("/cut"), server_.url("/error")};

  try {
    download_with_fallback(urls, dest_, log_cb(), {}, PATIENT);
    // FAIL returns from the test at once, so the log checks below run just when the exception was
    // caught.
    FAIL() << "no failure";
  } catch (const DownloadError& e) {
    EXPECT_EQ(std::string(e.what()), http_failure(500, "Internal Server Error", urls[1]));
  }
  // The lines are start, interruption, failure, start, failure. The HTTP 500 has no interruption
  // line, as an error status is not continued like a broken transfer.
  ASSERT_EQ(log_.size(), 5u);
  EXPECT_TRUE(log_[1].starts_with("  下载中断 (")) << log_[1];
  EXPECT_EQ(log_[2].rfind("  Failed (", 0), 0u) << log_[2];
  EXPECT_EQ(log_[4], failed(http_failure(500, "Internal Server Error", urls[1])))
      << "the failure line is written after the last source too";
  EXPECT_FALSE(fs::exists(dest_));
  EXPECT_FALSE(fs::exists(part_of(dest_)));
}

// The cut answer is the same for a repeated request, so trying to continue brings no more than the
// 30000 bytes already held and the download has to fail.
TEST_F(DownloaderTest, BodyShorterThanAnnouncedOrMalformedLengthFailsTheSource) {
  Reply cut = ok(payload(100000));
  cut.cut_after_bytes = 30000;
  server_.on("/cut", cut);
  Reply malformed = ok("hello");
  // The body really has five bytes, so a parser that reads "5x" as 5 and ignores the rest would
  // take this answer as complete.
  malformed.headers.emplace_back("Content-Length", "5x");
  server_.on("/malformed", malformed);

  for (const char* path : {"/cut", "/malformed"}) {
    SCOPED_TRACE(path);
    // Checked as std::exception, so the test does not fix which type reports these two failures.
    EXPECT_THROW(download_file(server_.url(path), dest_, {}, PATIENT), std::exception);
    EXPECT_FALSE(fs::exists(dest_));
  }
}

// No answer grows the file without bound: one announced or arriving longer than the limit fails
// the source, and nothing of it is kept.
TEST_F(DownloaderTest, AnAnswerLongerThanTheLimitFailsTheSource) {
  DownloadLimits limits = PATIENT;
  limits.max_bytes = 100000;
  Reply announced = ok(payload(150000));
  server_.on("/announced", announced);
  Reply endless = ok(payload(150000));
  endless.framing = BodyFraming::until_close;
  server_.on("/endless", endless);
  server_.on("/fits", ok(payload(100000)));

  for (const char* path : {"/announced", "/endless"}) {
    SCOPED_TRACE(path);
    try {
      download_file(server_.url(path), dest_, {}, limits);
      ADD_FAILURE() << "no failure";
    } catch (const DownloadError& e) {
      EXPECT_EQ(std::string(e.what()), "the file is longer than the limit of 100000 bytes");
    }
    EXPECT_FALSE(fs::exists(dest_));
  }
  // Exactly 100000 bytes still pass: the limit is the largest size allowed.
  EXPECT_EQ(download_file(server_.url("/fits"), dest_, {}, limits), dest_);
}

// A drip that beats every read timeout is ended as a stall is: continued while it brings bytes,
// then given up with why.
TEST_F(DownloaderTest, ADripSlowerThanTheFloorIsEndedLikeAStall) {
  DownloadLimits limits = PATIENT;
  limits.rate_window = 300ms;
  limits.min_bytes_per_window = 1000;
  Reply drip = ok(payload(100000));
  drip.trickle_bytes = 10;
  drip.trickle_interval = 50ms;
  server_.on("/drip", drip);

  try {
    download_file(server_.url("/drip"), dest_, {}, limits, log_cb());
    ADD_FAILURE() << "no failure";
  } catch (const DownloadError& e) {
    EXPECT_EQ(std::string(e.what()), "fewer than 1000 bytes in 300 ms");
  }
  EXPECT_FALSE(fs::exists(dest_));
  ASSERT_FALSE(log_.empty());
  // The offset after this text depends on timing, so it is not compared, and neither is the number
  // of attempts. The first line is already the interruption because download_file writes no start
  // line.
  EXPECT_TRUE(log_[0].starts_with("  下载中断 (fewer than 1000 bytes in 300 ms)，从第 ")) << log_[0];
}

// Both ways of passing a list are held to the same message. The unary plus turns each lambda into
// a plain function pointer; without it the two would have different types and could not share one
// braced list.
TEST_F(DownloaderTest, EmptyListFailsWithoutLogging) {
  for (const auto& attempt :
       {+[](const fs::path&dest, const DownloadLog&log) { download_with_fallback({}, dest, log); },
        +[](const fs::path&dest, const DownloadLog&log) {
          // The vector type is spelled out to pick the overload that takes a list and not the one
          // for a single URL.
          download_to_temp(std::vector<std::string>{}, dest.filename().string(), log);
        }}) {
    try {
      attempt(dest_, log_cb());
      ADD_FAILURE() << "no failure";
    } catch (const DownloadError& e) {
      EXPECT_EQ(std::string(e.what()), "No URLs provided");
    }
  }
  EXPECT_TRUE(log_.empty());
}

// Points the system temporary folder (TMP and TEMP on Windows, TMPDIR elsewhere) at a folder
// of the test while it lives.
class TemporaryFolderOverride {
 public:
  // Reads the old value before setting the new one, and sets the three names on every platform.
  explicit TemporaryFolderOverride(const fs::path& folder) {
    for (const char* name : NAMES) {
      saved_.emplace_back(name, platform::find_env(name));
      platform::set_env(name, core::path_to_utf8(folder));
    }
  }
  // Variables that did not exist before are removed instead of being set to an empty text. The
  // environment belongs to the whole process, so a value left behind would lead later tests to a
  // folder that is gone.
  ~TemporaryFolderOverride() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        platform::set_env(name, *value);
      } else {
        platform::unset_env(name);
      }
    }
  }

 private:
  static constexpr const char* NAMES[] = {"TMP", "TEMP", "TMPDIR"};
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Covers both overloads, the single URL and the list with one entry; they have to give the same
// path and the same label.
TEST_F(DownloaderTest, SingleUrlToTheTemporaryFolderIsTheMirror) {
  TemporaryFolderOverride temporary(dir_.path());
  server_.on("/Git-64-bit.exe", ok("git setup"));
  const std::string url = server_.url("/Git-64-bit.exe");

  const fs::path got = download_to_temp(url, "Git-64-bit.exe", log_cb(), {}, PATIENT);

  EXPECT_EQ(core::FilePath(got), installer_download_folder() / "Git-64-bit.exe");
  EXPECT_EQ(installer_download_folder(), platform::temp_directory() / "ClaudeCodeOrvelle");
  // Compares the folders on disk, not their spelling, since one temporary folder can be written in
  // more than one way.
  EXPECT_TRUE(fs::equivalent(got.parent_path(), dir_ / "ClaudeCodeOrvelle"));
  EXPECT_EQ(test_kit::read_file(got), "git setup");
  EXPECT_EQ(log_, (std::vector<std::string>{starting("mirror", url)}));

  log_.clear();
  EXPECT_EQ(download_to_temp(std::vector<std::string>{url}, "Git-64-bit.exe", log_cb(), {}, PATIENT), got);
  EXPECT_EQ(log_, (std::vector<std::string>{starting("mirror", url)}));
}

// The name often comes from a server. One that is not a plain file name is refused before any
// source is asked, and no file anywhere is created, changed or deleted.
TEST_F(DownloaderTest, NameThatIsNotAPlainFileNameIsRefusedWithoutTouchingAnyFile) {
  fs::create_directories(dir_ / "tmp");
  TemporaryFolderOverride temporary(dir_ / "tmp");
  test_kit::write_file(dir_ / "canary.docx", "the user's own document");
  test_kit::write_file(dir_ / "tmp" / "canary.docx", "an earlier download");
  // Any path gets a good answer, so a name wrongly accepted would really lead to a written file
  // and not to a harmless 404.
  server_.on_unscripted(ok("installer"));
  // A snapshot of paths and contents, sorted because directory iteration has no fixed order.
  // Folders are listed too, so even creating the download folder before refusing would show.
  const auto listing = [&] {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir_.path())) {
      files.emplace_back(entry.path().generic_string(),
                         entry.is_directory() ? "(folder)" : test_kit::read_file(entry.path()));
    }
    std::sort(files.begin(), files.end());
    return files;
  };
  const auto before = listing();

  // Each name is paired with its form in the message: quoted, backslashes doubled, control
  // characters as \x and two hex digits. The s suffix keeps the zero byte inside the name; a plain
  // literal would end at "canary.docx". On Windows "C:" means a drive and a colon after a name an
  // alternate stream. Two dots are refused even in the middle of a name, as in
  // "node-v20.1.0..-x64.msi".
  const std::pair<std::string, const char*> cases[] = {
      {"../canary.docx", R"("../canary.docx")"},
      {"..\\canary.docx", R"("..\\canary.docx")"},
      {"sub/canary.docx", R"("sub/canary.docx")"},
      {"sub\\canary.docx", R"("sub\\canary.docx")"},
      {"..", R"("..")"},
      {".", R"(".")"},
      {"", R"("")"},
      {"canary.docx\0-x64.msi"s, R"("canary.docx\x00-x64.msi")"},
      {"node\n.msi", R"("node\x0A.msi")"},
      {"node\x7F.msi", R"("node\x7F.msi")"},
      {"C:canary.docx", R"("C:canary.docx")"},
      {"Git-64-bit.exe:stream", R"("Git-64-bit.exe:stream")"},
      {"node-v20.1.0..-x64.msi", R"("node-v20.1.0..-x64.msi")"},
      {"/etc/canary.docx", R"("/etc/canary.docx")"},
  };
  for (const auto& [name, shown] : cases) {
    SCOPED_TRACE(shown);
    try {
      // Two sources are offered, so a refusal treated as an ordinary source failure would show as
      // log lines and as a move to the second one.
      download_to_temp(std::vector<std::string>{server_.url("/a"), server_.url("/b")}, name, log_cb(), {}, PATIENT);
      ADD_FAILURE() << "the name was taken";
    } catch (const DownloadError& e) {
      EXPECT_EQ(std::string(e.what()), std::string("refused to download to the file name ") + shown +
                                           ": a name with a path separator, \"..\" or a control character");
    }
  }
  EXPECT_EQ(listing(), before);
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_TRUE(log_.empty());
}

// A temporary folder given with a trailing separator still takes a plain name.
TEST_F(DownloaderTest, PlainNameInATemporaryFolderGivenWithATrailingSeparator) {
  TemporaryFolderOverride temporary(dir_.path() / "");  // "/" appended, "\\" on Windows
  server_.on("/f", ok("setup"));

  const fs::path got = download_to_temp(server_.url("/f"), "Git-2.47.1-64-bit.exe", {}, {}, PATIENT);

  EXPECT_TRUE(fs::equivalent(got, dir_ / "ClaudeCodeOrvelle" / "Git-2.47.1-64-bit.exe"));
  EXPECT_EQ(test_kit::read_file(dir_ / "ClaudeCodeOrvelle" / "Git-2.47.1-64-bit.exe"), "setup");
}

// What a run ended half-way left in the download folder goes; the rest of TEMP is not touched.
TEST_F(DownloaderTest, ClearingTheDownloadsTakesOnlyTheFolderOfOurs) {
  TemporaryFolderOverride temporary(dir_.path());
  fs::create_directories(dir_ / "ClaudeCodeOrvelle");
  test_kit::write_file(dir_ / "ClaudeCodeOrvelle" / "node-v22.12.0-x64.msi", "left by a killed run");
  test_kit::write_file(dir_ / "ClaudeCodeOrvelle" / "node-v22.12.0-x64.msi.part", "cut short");
  test_kit::write_file(dir_ / "someone-else.msi", "not ours");

  clear_installer_downloads();

  EXPECT_FALSE(fs::exists(dir_ / "ClaudeCodeOrvelle"));
  EXPECT_EQ(test_kit::read_file(dir_ / "someone-else.msi"), "not ours");
  clear_installer_downloads();  // nothing there: nothing to do, no failure
}

}  // namespace
}  // namespace orvelle::app
