// libcurl backend of the HTTP client. One easy handle per request, driven through a multi handle
// on the caller's own thread: send_http_request() pumps the transfer until the head of the final
// response is in, and every HttpResponse::read() pumps it again until more body bytes arrive.
// No worker thread is needed, and the caller's pace throttles the transfer (curl is paused while
// unread bytes pile up).
//
// curl's own low-speed check counts whole seconds, so the per-wait limit is an idle timer of our
// own: it runs while we wait for data and is restarted by every byte that arrives.
//
// Redirects are followed here rather than by curl, one transfer per hop: curl keeps sending the
// caller's own headers to every host it is sent on to, and an x-api-key must not leave its origin.
#include "platform/http_client.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <curl/curl.h>

#include "platform/http_client_detail.h"

namespace orvelle::platform {
namespace {

using Clock = std::chrono::steady_clock;
namespace detail = http_detail;

// Unread body bytes beyond which curl is paused until the caller catches up.
constexpr std::size_t MAX_BUFFERED_BODY = 256 * 1024;

void global_init_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool is_connect_stage_code(CURLcode code) {
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SEND_ERROR:
    case CURLE_READ_ERROR: return true;
    default: return false;
  }
}

// Scheme, host and port, as curl reads them from an address (the default port filled in), and
// in lower case; nothing for an address that is not http or https.
struct Origin {
  std::string scheme;
  std::string host;
  std::string port;
  bool operator==(const Origin&) const = default;
};

std::string lower_ascii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The absolute address a Location header names, which may be relative to the request's address.
// curl keeps its own reading of it only once the whole answer is in.
std::optional<std::string> resolve_location(const std::string& base, const std::string& location) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK ||
      curl_url_set(parsed.get(), CURLUPART_URL, location.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return std::nullopt;
  }
  char* text = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_URL, &text, 0) != CURLUE_OK || text == nullptr) return std::nullopt;
  std::string url(text);
  curl_free(text);
  return url;
}

std::optional<Origin> origin_of(const std::string& url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
  const auto part = [&](CURLUPart which, unsigned flags) -> std::optional<std::string> {
    char* text = nullptr;
    if (curl_url_get(parsed.get(), which, &text, flags) != CURLUE_OK || text == nullptr) return std::nullopt;
    std::string value = lower_ascii(text);
    curl_free(text);
    return value;
  };
  auto scheme = part(CURLUPART_SCHEME, 0);
  auto host = part(CURLUPART_HOST, 0);
  auto port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!scheme || !host || !port || (*scheme != "http" && *scheme != "https")) return std::nullopt;
  return Origin{std::move(*scheme), std::move(*host), std::move(*port)};
}

class CurlTransfer final : public HttpResponse::BodyStream {
 public:
  explicit CurlTransfer(const HttpRequest& request)
      : body_(request.body), read_timeout_(std::chrono::milliseconds(std::max(1, request.read_timeout_ms))) {
    global_init_once();
    easy_ = curl_easy_init();
    multi_ = curl_multi_init();
    if (!easy_ || !multi_) throw HttpError(HttpFailureKind::connect, false, "libcurl could not start a transfer");
    configure(request);
    curl_multi_add_handle(multi_, easy_);
  }

  ~CurlTransfer() override {
    if (multi_ && easy_) curl_multi_remove_handle(multi_, easy_);
    if (easy_) curl_easy_cleanup(easy_);
    if (multi_) curl_multi_cleanup(multi_);
    curl_slist_free_all(header_list_);
  }

  CurlTransfer(const CurlTransfer&) = delete;
  CurlTransfer& operator=(const CurlTransfer&) = delete;

  // Runs the transfer until the head of the final response is in.
  void await_head() {
    pump([this] { return head_done_; });
    if (!head_done_) fail_finished_transfer();
  }

  int status() const { return status_; }
  const HttpHeaders& headers() const { return headers_; }
  std::string take_reason() { return std::move(reason_); }
  HttpHeaders take_headers() { return std::move(headers_); }

  std::size_t read(char* buffer, std::size_t size) override {
    if (unread() == 0) {
      if (paused_) {
        paused_ = false;
        curl_easy_pause(easy_, CURLPAUSE_CONT);  // may deliver the held-back bytes at once
      }
      pump([this] { return unread() > 0; });
    }
    if (unread() == 0) {
      if (result_ != CURLE_OK) fail_finished_transfer();
      return 0;
    }
    const std::size_t n = std::min(size, unread());
    std::copy_n(pending_.data() + pending_offset_, n, buffer);
    pending_offset_ += n;
    if (pending_offset_ == pending_.size()) {
      pending_.clear();
      pending_offset_ = 0;
    }
    return n;
  }

 private:
  void configure(const HttpRequest& request) {
    curl_easy_setopt(easy_, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy_, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    // The answer of a proxy to CONNECT would otherwise look like the server's head.
    curl_easy_setopt(easy_, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max(1, request.connect_timeout_ms)));
    curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, error_buffer_);
    curl_easy_setopt(easy_, CURLOPT_USERAGENT, std::string(detail::DEFAULT_USER_AGENT).c_str());

    if (request.method == "HEAD") {
      curl_easy_setopt(easy_, CURLOPT_NOBODY, 1L);
    } else if (request.method != "GET" || !body_.empty()) {
      curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_.size()));
      curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, body_.data());
      if (request.method != "POST") curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }

    for (const auto& [name, value] : request.headers) {
      // "Name;" is curl's way of sending a header with an empty value ("Name:" would remove it).
      const std::string line = value.empty() ? name + ";" : name + ": " + value;
      header_list_ = curl_slist_append(header_list_, line.c_str());
    }
    // A body above 1 KiB would otherwise wait for a "100 Continue" that many servers never send.
    header_list_ = curl_slist_append(header_list_, "Expect:");
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, header_list_);

    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &CurlTransfer::on_header);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &CurlTransfer::on_body);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy_, CURLOPT_PREREQFUNCTION, &CurlTransfer::on_connected);
    curl_easy_setopt(easy_, CURLOPT_PREREQDATA, this);
    curl_easy_setopt(easy_, CURLOPT_XFERINFOFUNCTION, &CurlTransfer::on_progress);
    curl_easy_setopt(easy_, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(easy_, CURLOPT_NOPROGRESS, 0L);
  }

  std::size_t unread() const { return pending_.size() - pending_offset_; }

  // Drives curl until `ready()` holds or the transfer ends; a wait that outlasts the per-wait
  // limit once the request is out fails with a time-out.
  template <typename Ready>
  void pump(Ready ready) {
    const Clock::time_point wait_start = Clock::now();
    while (!ready() && !finished_) {
      int running = 0;
      curl_multi_perform(multi_, &running);
      while (CURLMsg* message = curl_multi_info_read(multi_, &running)) {
        if (message->msg == CURLMSG_DONE) {
          finished_ = true;
          result_ = message->data.result;
        }
      }
      if (ready() || finished_) return;

      int wait_ms = 1000;
      if (request_sent_) {
        const auto deadline = std::max(wait_start, last_activity_) + read_timeout_;
        const auto now = Clock::now();
        if (now >= deadline) fail_idle();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
        wait_ms = static_cast<int>(std::min<long long>(wait_ms, left));
      }
      curl_multi_poll(multi_, nullptr, 0, wait_ms, nullptr);
    }
  }

  bool still_sending() const { return !request_sent_ || upload_now_ < static_cast<curl_off_t>(body_.size()); }

  [[noreturn]] void fail_idle() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(read_timeout_).count();
    throw HttpError(still_sending() ? HttpFailureKind::connect : HttpFailureKind::receive, true,
                    "timed out: no data for " + std::to_string(ms) + " ms");
  }

  [[noreturn]] void fail_finished_transfer() {
    const CURLcode code = result_ == CURLE_OK ? CURLE_GOT_NOTHING : result_;
    const bool timed_out = code == CURLE_OPERATION_TIMEDOUT;
    const bool connect_stage = is_connect_stage_code(code) || (timed_out && still_sending());
    const std::string text = error_buffer_[0] != '\0' ? error_buffer_ : curl_easy_strerror(code);
    throw HttpError(connect_stage ? HttpFailureKind::connect : HttpFailureKind::receive, timed_out, text);
  }

  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self_ptr) {
    auto& self = *static_cast<CurlTransfer*>(self_ptr);
    const std::string_view line(data, size * count);
    self.last_activity_ = Clock::now();
    if (const auto status_line = detail::parse_status_line(line)) {
      self.status_ = status_line->status;
      self.reason_ = status_line->reason;
      self.headers_.clear();
    } else if (line == "\r\n" || line == "\n") {
      self.end_of_header_block();
    } else if (!line.empty() && (line.front() == ' ' || line.front() == '\t') && !self.headers_.empty()) {
      // An obsolete folded continuation of the previous header's value.
      auto folded = detail::parse_header_line("x:" + std::string(line));
      if (folded) self.headers_.back().second += " " + folded->second;
    } else if (auto header = detail::parse_header_line(line)) {
      self.headers_.push_back(std::move(*header));
    }
    return size * count;
  }

  // 1xx answers are interim; the head of any other answer is this transfer's.
  void end_of_header_block() {
    if (status_ >= 100 && status_ < 200) return;
    head_done_ = true;
  }

  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self_ptr) {
    auto& self = *static_cast<CurlTransfer*>(self_ptr);
    const std::size_t n = size * count;
    self.last_activity_ = Clock::now();
    if (!self.head_done_) return n;  // the body of an interim answer
    if (self.unread() >= MAX_BUFFERED_BODY) {
      self.paused_ = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    self.pending_.append(data, n);
    return n;
  }

  static int on_connected(void* self_ptr, char*, char*, int, int) {
    auto& self = *static_cast<CurlTransfer*>(self_ptr);
    self.request_sent_ = true;
    self.upload_now_ = 0;
    self.last_activity_ = Clock::now();
    return CURL_PREREQFUNC_OK;
  }

  static int on_progress(void* self_ptr, curl_off_t, curl_off_t download_now, curl_off_t, curl_off_t upload_now) {
    auto& self = *static_cast<CurlTransfer*>(self_ptr);
    if (upload_now != self.upload_now_ || download_now != self.download_now_) self.last_activity_ = Clock::now();
    self.upload_now_ = upload_now;
    self.download_now_ = download_now;
    return 0;
  }

  CURL* easy_ = nullptr;
  CURLM* multi_ = nullptr;
  curl_slist* header_list_ = nullptr;
  const std::string body_;
  const Clock::duration read_timeout_;
  char error_buffer_[CURL_ERROR_SIZE] = {};

  bool request_sent_ = false;
  curl_off_t upload_now_ = 0;
  curl_off_t download_now_ = 0;
  Clock::time_point last_activity_ = Clock::now();

  int status_ = 0;
  std::string reason_;
  HttpHeaders headers_;
  bool head_done_ = false;

  std::string pending_;
  std::size_t pending_offset_ = 0;
  bool paused_ = false;
  bool finished_ = false;
  CURLcode result_ = CURLE_OK;
};

}  // namespace

// Redirect rules, as for the WinHTTP backend: 303, and 301/302 after a POST, continue as GET
// without the body; 307 and 308 repeat the request; HTTPS never leads to plain HTTP; credentials
// stay with their origin.
HttpResponse send_http_request(const HttpRequest& request) {
  HttpRequest hop = request;
  std::optional<Origin> origin = origin_of(hop.url);
  auto transfer = std::make_unique<CurlTransfer>(hop);
  transfer->await_head();
  for (long hops = 0; detail::is_redirect_status(transfer->status()); ++hops) {
    std::optional<std::string> location;
    for (const auto& [name, value] : transfer->headers()) {
      if (http_header_name_equals(name, "Location")) {
        location = value;
        break;
      }
    }
    if (!location) break;
    std::optional<std::string> next_url = resolve_location(hop.url, *location);
    const std::optional<Origin> next_origin = next_url ? origin_of(*next_url) : std::nullopt;
    if (!next_origin) {
      throw HttpError(HttpFailureKind::connect, false,
                      "refused to follow the redirect to " + *location + " (not an http or https address)");
    }
    if (origin && origin->scheme == "https" && next_origin->scheme != "https") {
      throw HttpError(HttpFailureKind::connect, false,
                      "refused to follow the redirect to " + *next_url + " (HTTPS to plain HTTP)");
    }
    if (hops == detail::MAX_REDIRECTS) {
      throw HttpError(HttpFailureKind::receive, false,
                      "too many redirects (more than " + std::to_string(detail::MAX_REDIRECTS) + ")");
    }
    detail::continue_after_redirect(transfer->status(), hop.method, hop.body);
    if (!origin || *origin != *next_origin) detail::drop_credentials(hop.headers);
    hop.url = std::move(*next_url);
    origin = next_origin;
    transfer.reset();  // closes the previous answer before the next request goes out
    transfer = std::make_unique<CurlTransfer>(hop);
    transfer->await_head();
  }
  const int status = transfer->status();
  std::string reason = transfer->take_reason();
  HttpHeaders headers = transfer->take_headers();
  const bool body_expected = hop.method != "HEAD" && !detail::status_has_no_body(status);
  return HttpResponse(status, std::move(reason), std::move(headers), std::move(transfer), body_expected);
}

}  // namespace orvelle::platform
