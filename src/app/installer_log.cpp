#include "app/installer_log.h"

#include <cstdio>

#include "platform/file_open.h"

namespace orvelle::app {
namespace {

std::string two_digits(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

}  // namespace

const char* log_level_name(LogLevel level) {
  switch (level) {
    case LogLevel::Debug: return "DEBUG";
    case LogLevel::Info: return "INFO";
    case LogLevel::Warning: return "WARNING";
    case LogLevel::Error: return "ERROR";
    case LogLevel::Critical: return "CRITICAL";
  }
  return "INFO";
}

std::string format_log_record(const platform::LocalTime& t, LogLevel level, std::string_view message) {
  std::string out = "[" + two_digits(t.hour) + ":" + two_digits(t.minute) + ":" + two_digits(t.second) + "] " +
                    log_level_name(level) + " ";
  out.reserve(out.size() + message.size() + 2);
  // Every line break of the message, whatever its convention, is written as CR LF.
  for (size_t i = 0; i < message.size(); ++i) {
    const char c = message[i];
    if (c == '\r') {
      if (i + 1 < message.size() && message[i + 1] == '\n') ++i;
      out += "\r\n";
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  out += "\r\n";
  return out;
}

std::string log_file_name(const platform::LocalTime& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d-%02d%02d%02d.log", t.year % 10000, t.month % 100, t.day % 100,
                t.hour % 100, t.minute % 100, t.second % 100);
  return buf;
}

Logger::Logger() : clock_(platform::local_time_now) {}

Logger::~Logger() {
  if (file_) std::fclose(file_);
}

bool Logger::open_file(const core::FilePath& file) {
  std::FILE* f = platform::open_file(file, "ab");
  std::lock_guard lock(mutex_);
  if (file_) std::fclose(file_);
  file_ = f;
  path_ = f ? file : core::FilePath();
  return f != nullptr;
}

void Logger::discard() {
  std::lock_guard lock(mutex_);
  if (file_) std::fclose(file_);
  file_ = nullptr;
  path_ = core::FilePath();
}

bool Logger::writes_file() const {
  std::lock_guard lock(mutex_);
  return file_ != nullptr;
}

core::FilePath Logger::file_path() const {
  std::lock_guard lock(mutex_);
  return path_;
}

void Logger::log(LogLevel level, std::string_view message) {
  std::lock_guard lock(mutex_);
  if (!file_) return;
  const std::string record = format_log_record(clock_(), level, message);
  std::fwrite(record.data(), 1, record.size(), file_);
  std::fflush(file_);
}

#ifdef ORVELLE_TESTING_HOOKS
void Logger::set_clock_for_testing(Clock clock) {
  std::lock_guard lock(mutex_);
  clock_ = std::move(clock);
}
#endif

Logger& installer_log() {
  static Logger logger;
  return logger;
}

}  // namespace orvelle::app
