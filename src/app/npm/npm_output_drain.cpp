#include "app/npm/npm_output_drain.h"

#include "core/utf.h"

namespace orvelle::app {
namespace {

using Clock = std::chrono::steady_clock;
using platform::LineStatus;

// A killed tree ends at once; this only keeps a kill that did not take from hanging the
// installation for good.
constexpr std::chrono::seconds KILLED_EXIT_WAIT{30};

std::string without_trailing_space(const std::string& line) {
  std::u32string text = core::utf8_to_utf32(line);
  while (!text.empty() && core::is_unicode_space(text.back())) text.pop_back();
  return core::utf32_to_utf8(text);
}

void log_line(WorkerReporter& r, const std::string& line) {
  const std::string text = without_trailing_space(line);
  if (!text.empty()) r.log(text, LEVEL_INFO);
}

void end_attempt(platform::WatchedProcess& process, platform::LineReader& output) {
  process.kill();
  process.wait(KILLED_EXIT_WAIT);
  output.stop();
}

}  // namespace

std::string npm_idle_timeout_text(std::chrono::milliseconds idle_timeout, const std::string& label) {
  const long long ms = idle_timeout.count();
  std::string seconds = std::to_string(ms / 1000);
  if (ms % 1000 != 0) {
    std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
    while (fraction.back() == '0') fraction.pop_back();
    seconds += "." + fraction;
  }
  return "npm install " + seconds + "s 无新输出 [" + label + "]，中断。";
}

bool drain_npm_output(platform::WatchedProcess& process, const std::string& label, WorkerReporter& r,
                      const ClaudeCodeStepLimits& limits, const std::function<bool()>& moved) {
  const std::shared_ptr<platform::LineReader> output = process.output();
  auto last_activity = Clock::now();
  std::string line;
  for (;;) {
    const LineStatus status = output->read_line(line, limits.output_poll);
    if (status == LineStatus::end_of_stream) break;
    if (status == LineStatus::line) {
      // Blank lines count as a sign of life too: npm's progress output is mostly redraws.
      last_activity = Clock::now();
      log_line(r, line);
      continue;
    }
    // A helper npm left behind may hold the output open long after npm itself ended.
    if (!process.running()) break;
    if (moved && moved()) last_activity = Clock::now();
    if (Clock::now() - last_activity > limits.idle_timeout) {
      r.log(npm_idle_timeout_text(limits.idle_timeout, label), LEVEL_WARN);
      end_attempt(process, *output);
      return true;
    }
  }

  while (output->read_line(line, limits.final_drain_wait) == LineStatus::line) log_line(r, line);

  if (!process.wait(limits.exit_wait)) {
    end_attempt(process, *output);
    return true;
  }
  output->stop();
  return false;
}

}  // namespace orvelle::app
