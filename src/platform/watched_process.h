// Starting a program and watching its output line by line while it runs, for long tools
// (npm) whose silence must be noticed and whose progress is shown as it comes.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/file_path.h"
#include "core/line_splitter.h"
#include "platform/environment.h"
#include "platform/output_encoding.h"
#include "platform/run_as.h"

namespace orvelle::platform {

class ChildOutputPipe;

enum class LineStatus {
  line,           // a line was read
  no_data_yet,    // no complete line within the time given; try again
  end_of_stream,  // the output has ended (every writer closed it), or stop() was called
};

// Reads the child's merged output as lines ending at LF, CR LF or a lone CR, each decoded to
// UTF-8 as `encoding` says. One thread reads; stop() may come from any.
class LineReader {
 public:
  explicit LineReader(std::unique_ptr<ChildOutputPipe> pipe, OutputEncoding encoding = OutputEncoding::ansi_code_page);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Waits at most `timeout` for the next line. A program that ends while a program it
  // started still holds the output open gives no end of stream: the caller decides when
  // to give up and calls stop().
  LineStatus read_line(std::string& line, std::chrono::milliseconds timeout);

  // Makes the reading thread's current or next read_line give end_of_stream within a
  // fraction of a second. Safe from any thread.
  void stop();

 private:
  std::unique_ptr<ChildOutputPipe> pipe_;
  OutputEncoding encoding_;
  core::LineSplitter splitter_;
  std::vector<std::string> ready_;
  size_t next_ = 0;
  bool ended_ = false;
  std::atomic<bool> stop_requested_{false};
};

struct WatchOptions {
  core::FilePath working_directory;           // empty: ours
  std::optional<EnvironmentMap> environment;  // unset: inherited
  OutputEncoding output_encoding = OutputEncoding::ansi_code_page;
  RunAs run_as = RunAs::this_process;
};

class ChildProcess;

// A running program whose output and error go to one pipe, read through output().
// Control (running, kill, wait, exit_code) is for one thread; the reader may be another.
// Destroying the object neither kills nor waits for the program.
class WatchedProcess {
 public:
  // Starts the program with no console window and no standard input (program lookup as in
  // process.h). Throws ProcessStartError.
  WatchedProcess(const std::vector<std::string>& args, const WatchOptions& options = {});
  ~WatchedProcess();
  WatchedProcess(const WatchedProcess&) = delete;
  WatchedProcess& operator=(const WatchedProcess&) = delete;

  // Shared so that a reader thread may outlive this object.
  std::shared_ptr<LineReader> output() const { return output_; }

  // True while the program itself has not ended.
  bool running();
  // Ends the program and every program it started.
  void kill();
  // Waits at most `timeout` for the program to end; true when it has.
  bool wait(std::chrono::milliseconds timeout);
  // The exit code once it has ended, otherwise nothing.
  std::optional<int> exit_code();

 private:
  std::unique_ptr<ChildProcess> child_;
  std::shared_ptr<LineReader> output_;
};

}  // namespace orvelle::platform
