// Test-only: a small script language that drives a window as a person would, and its runner.
// The runner is portable (it finds widgets in the widget tree and keeps time on the window's
// own timers); what a click, a keystroke or a screenshot is comes from the backend through
// ScriptActions, so the Win32 driver sends real input and the headless tests just call in.
//
// One command a line; blank lines and lines starting with "#" are skipped. Arguments are
// separated by blanks; an argument holding blanks goes in double quotes (\" and \\ inside).
//
//   wait-text <text> [timeout_ms]   a visible label, button or check box shows exactly <text>
//   wait-gone <text> [timeout_ms]   no visible widget shows <text> any more
//   click <text> [timeout_ms]       waits for <text> on a widget that takes clicks (a disabled
//                                   button does not), then clicks its middle
//   hover <text> [timeout_ms]       waits for <text>, then moves the pointer to its middle (so
//                                   a capture shows no other widget under the pointer)
//   type <entry> <text>             <entry>: the placeholder of a visible entry, or its number
//                                   among the visible entries (0 first, in tree order)
//   key <name> [count]              presses a key count times (1 when absent) where the keyboard
//                                   is: Tab, Shift+Tab, Enter, Space, Esc, Up, Down, Left, Right
//   keys <text>                     types the characters where the keyboard is
//   shot <file>                     captures the window's client area
//   sleep <ms>
//   exit [code]                     ends the program with that code (0 when absent)
//
// The default timeout is DEFAULT_WAIT_MS. A script that runs out of commands ends as "exit 0".
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "ui/timer_queue.h"
#include "ui/widget_search.h"
#include "ui/window.h"

namespace orvelle::ui {

inline constexpr int DEFAULT_WAIT_MS = 15000;
inline constexpr int SCRIPT_TICK_MS = 50;

enum class ScriptOp { wait_text, wait_gone, click, hover, type, key, keys, shot, sleep, exit };

struct ScriptCommand {
  ScriptOp op = ScriptOp::exit;
  std::string text;   // wait-*, click, hover: the text; type: the entry; key: its name;
                      // keys: the characters; shot: the file
  std::string value;  // type: what to type
  int number = 0;     // timeout (wait-*, click, hover), count (key), duration (sleep) or exit code
  int line = 0;       // 1-based line in the script
  friend bool operator==(const ScriptCommand&, const ScriptCommand&) = default;
};

class ScriptSyntaxError : public core::Error {
 public:
  using core::Error::Error;
};

// Throws ScriptSyntaxError naming the line for an unknown command or key, a missing or extra
// argument, a number that is not one, or an unterminated quote.
std::vector<ScriptCommand> parse_ui_script(std::string_view text);

// A visible entry by placeholder or by number (see above); nothing when there is none.
Entry* find_visible_entry(Window& window, std::string_view placeholder_or_number);

// What the runner asks of the backend. A failure is thrown as std::exception.
class ScriptActions {
 public:
  virtual ~ScriptActions() = default;
  virtual void click(Widget& widget) = 0;
  virtual void hover(Widget& widget) = 0;
  virtual void type(Entry& entry, std::string_view text) = 0;
  // One press and release of `key` where the keyboard is, with Shift held when `shift`.
  virtual void key(Key key, bool shift) = 0;
  // The characters, each pressed and released, where the keyboard is.
  virtual void keys(std::string_view text) = 0;
  virtual void shot(const std::string& file) = 0;
  // The script has ended: code 0 after "exit" or the last command, otherwise a failure whose
  // `message` says which line failed and why. The runner does nothing after this call.
  virtual void finish(int code, const std::string& message) = 0;
};

// Runs the commands on the window's timers, one step every SCRIPT_TICK_MS; waits look again on
// every step until they are met or their time is up.
class UiScriptRunner {
 public:
  UiScriptRunner(Window& window, std::vector<ScriptCommand> commands, ScriptActions& actions);
  ~UiScriptRunner();
  UiScriptRunner(const UiScriptRunner&) = delete;
  UiScriptRunner& operator=(const UiScriptRunner&) = delete;

  void start();
  bool finished() const { return finished_; }

 private:
  void tick();
  // True when the command is done and the next one may start.
  bool step(const ScriptCommand& command);
  void fail(const ScriptCommand& command, const std::string& why);
  void end(int code, const std::string& message);
  bool out_of_time(const ScriptCommand& command) const;

  Window& window_;
  std::vector<ScriptCommand> commands_;
  ScriptActions& actions_;
  std::size_t next_ = 0;
  std::int64_t started_at_ = 0;  // when the current command began
  bool command_begun_ = false;
  bool finished_ = false;
  TimerId timer_ = 0;
};

}  // namespace orvelle::ui
