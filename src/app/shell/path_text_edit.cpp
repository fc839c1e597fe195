#include "app/shell/path_text_edit.h"

#include <mutex>
#include <utility>

#include "core/utf.h"
#include "platform/pause_point.h"

namespace orvelle::app {

namespace {

// Reading again finds the value changed this many times at most before we write all the same:
// another program rewriting it without pause is not waited out.
constexpr int MAX_REREADS = 3;

#ifdef ORVELLE_TESTING_HOOKS
std::mutex g_pause_mutex;
std::function<void()> g_pause;
#endif

void pause_for_testing() {
#ifdef ORVELLE_TESTING_HOOKS
  std::function<void()> pause;
  {
    std::lock_guard lock(g_pause_mutex);
    pause = g_pause;
  }
  if (pause) pause();
#endif
  platform::pause_point("path-write");
}

}  // namespace

#ifdef ORVELLE_TESTING_HOOKS
void set_path_edit_pause_for_testing(std::function<void()> pause) {
  std::lock_guard lock(g_pause_mutex);
  g_pause = std::move(pause);
}
#endif

std::string path_text_with(std::string_view stored, std::string_view entry) {
  // Always a separator of its own, even after a trailing ";": taking the entry away again then
  // gives back the text exactly as it was.
  std::string text(stored);
  if (!text.empty()) text += ';';
  text += entry;
  return text;
}

std::optional<std::string> path_text_without(std::string_view stored,
                                             const std::function<bool(std::string_view)>& ours) {
  std::string kept;
  bool first = true;
  bool dropped = false;
  while (true) {
    const size_t separator = stored.find(';');
    const std::string_view piece = stored.substr(0, separator);
    const std::string trimmed = core::trim_unicode(piece);
    if (!trimmed.empty() && ours(trimmed)) {
      dropped = true;
    } else {
      if (!first) kept += ';';
      kept += piece;
      first = false;
    }
    if (separator == std::string_view::npos) break;
    stored.remove_prefix(separator + 1);
  }
  if (!dropped) return std::nullopt;
  return kept;
}

platform::RegistryResult<bool> edit_path_text(
    const std::function<platform::RegistryResult<std::string>()>& read,
    const std::function<platform::RegistryResult<void>(const std::string&)>& write,
    const std::function<std::optional<std::string>(const std::string&)>& change) {
  auto stored = read();
  if (!stored) return stored.error();
  for (int rereads = 0;; ++rereads) {
    const std::optional<std::string> changed = change(*stored);
    if (!changed) return false;
    pause_for_testing();
    auto now = read();
    if (!now) return now.error();
    if (*now == *stored || rereads == MAX_REREADS) {
      if (auto written = write(*changed); !written) return written.error();
      return true;
    }
    stored = std::move(now);
  }
}

}  // namespace orvelle::app
