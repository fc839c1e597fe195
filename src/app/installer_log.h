// The process-wide `installer` log.
//
// Every module writes to it; it reaches a file only when config.ini switches logging on.
// A record is "[HH:MM:SS] LEVEL message" in local time, each line ending in CR LF (a message
// with line breaks spans several lines), written whole under one lock and flushed at once,
// so records from different threads never interleave.
#pragma once

#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "core/file_path.h"
#include "platform/local_time.h"

namespace orvelle::app {

enum class LogLevel { Debug, Info, Warning, Error, Critical };

const char* log_level_name(LogLevel level);

class Logger {
 public:
  using Clock = std::function<platform::LocalTime()>;

  Logger();
  ~Logger();
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  // Opens `file` for appending and sends every later record there. Returns false (and keeps
  // discarding) when the file cannot be opened.
  bool open_file(const core::FilePath& file);
  // Back to the discarding handler: records go nowhere.
  void discard();
  bool writes_file() const;
  // The file records go to; empty while they go nowhere.
  core::FilePath file_path() const;

  void log(LogLevel level, std::string_view message);
  void debug(std::string_view m) { log(LogLevel::Debug, m); }
  void info(std::string_view m) { log(LogLevel::Info, m); }
  void warning(std::string_view m) { log(LogLevel::Warning, m); }
  void error(std::string_view m) { log(LogLevel::Error, m); }
  void critical(std::string_view m) { log(LogLevel::Critical, m); }

#ifdef ORVELLE_TESTING_HOOKS
  void set_clock_for_testing(Clock clock);
#endif

 private:
  mutable std::mutex mutex_;
  std::FILE* file_ = nullptr;
  core::FilePath path_;
  Clock clock_;
};

// The one `installer` logger of the process.
Logger& installer_log();

// Formats one record exactly as it is written: "[HH:MM:SS] LEVEL message" with CR LF after
// every line of the message.
std::string format_log_record(const platform::LocalTime& time, LogLevel level, std::string_view message);

// "%Y%m%d-%H%M%S.log" for the given local time.
std::string log_file_name(const platform::LocalTime& time);

}  // namespace orvelle::app
