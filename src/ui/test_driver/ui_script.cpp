/*
 * Parses a UI script into commands and plays them against a window. Parsing checks the whole text
 * first, so a bad line is reported before anything is clicked. The runner then works from one-shot
 * timers: each tick tries the current command once, moves on if it is done, and arms the next
 * tick, which leaves the window free to handle its messages in between. Whichever way the script
 * ends, it goes through one method that reports to the backend a single time.
 */
#include "ui/test_driver/ui_script.h"

#include <charconv>
#include <exception>
#include <map>
#include <utility>

namespace orvelle::ui {
namespace {

// The argument limits leave out the command word itself.
struct Shape {
  ScriptOp op;
  std::size_t min_args;
  std::size_t max_args;
};

const std::map<std::string_view, Shape>& shapes() {
  static const std::map<std::string_view, Shape> table = {
      {"wait-text", {ScriptOp::wait_text, 1, 2}}, {"wait-gone", {ScriptOp::wait_gone, 1, 2}},
      {"click", {ScriptOp::click, 1, 2}},         {"hover", {ScriptOp::hover, 1, 2}},
      {"type", {ScriptOp::type, 2, 2}},           {"key", {ScriptOp::key, 1, 2}},
      {"keys", {ScriptOp::keys, 1, 1}},           {"shot", {ScriptOp::shot, 1, 1}},
      {"sleep", {ScriptOp::sleep, 1, 1}},         {"exit", {ScriptOp::exit, 0, 1}},
  };
  return table;
}

[[noreturn]] void syntax_error(int line, const std::string& why) {
  throw ScriptSyntaxError("script line " + std::to_string(line) + ": " + why);
}

// Quotes count only at the start of a word: ab"c stays one plain word, while "" gives an empty
// argument and "a"b gives two words, a and b.
std::vector<std::string> split_arguments(std::string_view line, int number) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (true) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i == line.size()) return words;
    std::string word;
    if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        const char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        // A backslash escapes only a quote or another backslash; before anything else it is kept,
        // so "shots\a.bmp" comes through unchanged.
        if (c == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) {
          word += line[i++];
        } else {
          word += c;
        }
      }
      if (!closed) syntax_error(number, "a quote is not closed");
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') word += line[i++];
    }
    words.push_back(std::move(word));
  }
}

struct KeyName {
  Key key;
  bool shift;
};

const std::map<std::string_view, KeyName>& key_names() {
  static const std::map<std::string_view, KeyName> table = {
      {"Tab", {Key::tab, false}},     {"Shift+Tab", {Key::tab, true}}, {"Enter", {Key::enter, false}},
      {"Space", {Key::space, false}}, {"Esc", {Key::escape, false}},   {"Up", {Key::up, false}},
      {"Down", {Key::down, false}},   {"Left", {Key::left, false}},    {"Right", {Key::right, false}},
  };
  return table;
}

int parse_number(const std::string& word, int line) {
  int value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  // The end check rejects trailing characters such as 12ms, and the error code catches both an
  // empty word and a value too large for int. Negative numbers parse, so they are refused
  // separately.
  if (error != std::errc() || end != word.data() + word.size() || value < 0) {
    syntax_error(line, "\"" + word + "\" is not a number");
  }
  return value;
}

// Needs at least one word, which the caller ensures by skipping blank lines. Once the count is
// checked against the shape, the cases can index words without further checks.
ScriptCommand command_from(const std::vector<std::string>& words, int line) {
  const auto it = shapes().find(words[0]);
  if (it == shapes().end()) syntax_error(line, "unknown command \"" + words[0] + "\"");
  const Shape& shape = it->second;
  const std::size_t args = words.size() - 1;
  if (args < shape.min_args || args > shape.max_args) {
    syntax_error(line, "wrong number of arguments for " + words[0]);
  }
  ScriptCommand c;
  c.op = shape.op;
  c.line = line;
  switch (shape.op) {
    case ScriptOp::wait_text:
    case ScriptOp::wait_gone:
    case ScriptOp::click:
    case ScriptOp::hover:
      c.text = words[1];
      c.number = args == 2 ? parse_number(words[2], line) : DEFAULT_WAIT_MS;
      break;
    case ScriptOp::type:
      c.text = words[1];
      c.value = words[2];
      break;
    case ScriptOp::key:
      // Checked here so that the runner's later lookup of the same name succeeds and a typo is
      // reported before the script starts.
      if (!key_names().count(words[1])) syntax_error(line, "unknown key \"" + words[1] + "\"");
      c.text = words[1];
      c.number = args == 2 ? parse_number(words[2], line) : 1;
      break;
    case ScriptOp::keys:
    case ScriptOp::shot: c.text = words[1]; break;
    case ScriptOp::sleep: c.number = parse_number(words[1], line); break;
    case ScriptOp::exit: c.number = args == 1 ? parse_number(words[1], line) : 0; break;
  }
  return c;
}

bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

std::vector<ScriptCommand> parse_ui_script(std::string_view text) {
  std::vector<ScriptCommand> commands;
  int number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a newline is still read, and a final newline adds no extra line.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Counted before blank lines and comments are skipped, so errors name the line as an editor
    // shows it.
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::vector<std::string> words = split_arguments(line, number);
    if (words.empty() || words[0].starts_with('#')) continue;
    commands.push_back(command_from(words, number));
  }
  return commands;
}

Entry* find_visible_entry(Window& window, std::string_view placeholder_or_number) {
  const std::vector<Widget*> visible = visible_widgets(window.root());
  std::vector<Entry*> entries;
  for (Widget* w : visible) {
    if (w->kind() == WidgetKind::entry) entries.push_back(static_cast<Entry*>(w));
  }
  // Digits are taken as an index, so a placeholder made only of digits cannot be found by its
  // text. With two visible entries, "1" gives the second and "2" gives null.
  if (all_digits(placeholder_or_number)) {
    const std::size_t index = static_cast<std::size_t>(std::stoul(std::string(placeholder_or_number)));
    return index < entries.size() ? entries[index] : nullptr;
  }
  for (Entry* e : entries) {
    if (e->placeholder() == placeholder_or_number) return e;
  }
  return nullptr;
}

UiScriptRunner::UiScriptRunner(Window& window, std::vector<ScriptCommand> commands, ScriptActions& actions)
    : window_(window), commands_(std::move(commands)), actions_(actions) {}

UiScriptRunner::~UiScriptRunner() {
  // The pending callback holds this pointer, so it must not outlive the runner.
  if (timer_ != 0) window_.cancel(timer_);
}

void UiScriptRunner::start() {
  timer_ = window_.after(SCRIPT_TICK_MS, [this] { tick(); });
}

void UiScriptRunner::tick() {
  // This timer has just fired; clearing its id keeps the destructor from cancelling it.
  timer_ = 0;
  if (finished_) return;
  if (next_ == commands_.size()) {
    end(0, "");
    return;
  }
  const ScriptCommand& command = commands_[next_];
  // The clock starts at a command's first try, not when the previous one finished, and is left
  // alone on the retries.
  if (!command_begun_) {
    command_begun_ = true;
    started_at_ = window_.backend().now_ms();
  }
  bool done = false;
  try {
    done = step(command);
  } catch (const std::exception& e) {
    fail(command, e.what());
  }
  // A failure or an exit command has ended the script during this step, so no further tick may be
  // armed.
  if (finished_) return;
  if (done) {
    ++next_;
    command_begun_ = false;
  }
  timer_ = window_.after(SCRIPT_TICK_MS, [this] { tick(); });
}

bool UiScriptRunner::out_of_time(const ScriptCommand& command) const {
  return window_.backend().now_ms() - started_at_ >= command.number;
}

// Waiting commands look first and check the time afterwards, so even a timeout of 0 gets one try.
// Returning false means the same command is tried again on the next tick.
bool UiScriptRunner::step(const ScriptCommand& c) {
  switch (c.op) {
    case ScriptOp::wait_text:
      if (find_visible_text(window_, c.text)) return true;
      if (out_of_time(c)) fail(c, "\"" + c.text + "\" was not shown within " + std::to_string(c.number) + " ms");
      return false;
    case ScriptOp::wait_gone:
      if (!find_visible_text(window_, c.text)) return true;
      if (out_of_time(c)) fail(c, "\"" + c.text + "\" was still shown after " + std::to_string(c.number) + " ms");
      return false;
    case ScriptOp::click: {
      Widget* target = find_visible_text(window_, c.text);
      if (target && target->accepts_click()) {
        actions_.click(*target);
        return true;
      }
      if (out_of_time(c)) {
        // The target was looked up in this same step, so the message can tell a widget that
        // refuses clicks from one that is missing.
        fail(c, target ? "\"" + c.text + "\" stayed disabled for " + std::to_string(c.number) + " ms"
                       : "\"" + c.text + "\" was not shown within " + std::to_string(c.number) + " ms");
      }
      return false;
    }
    case ScriptOp::hover:
      if (Widget* target = find_visible_text(window_, c.text)) {
        actions_.hover(*target);
        return true;
      }
      if (out_of_time(c)) fail(c, "\"" + c.text + "\" was not shown within " + std::to_string(c.number) + " ms");
      return false;
    case ScriptOp::type: {
      Entry* entry = find_visible_entry(window_, c.text);
      // Unlike click and hover, this looks only once, so a script has to wait for the page before
      // typing.
      if (!entry) {
        fail(c, "no visible entry \"" + c.text + "\"");
        return false;
      }
      actions_.type(*entry, c.value);
      return true;
    }
    case ScriptOp::key: {
      const KeyName& name = key_names().at(c.text);
      // All the presses happen within one tick; a count of 0 presses nothing and still succeeds.
      for (int i = 0; i < c.number; ++i) actions_.key(name.key, name.shift);
      return true;
    }
    case ScriptOp::keys: actions_.keys(c.text); return true;
    case ScriptOp::shot: actions_.shot(c.text); return true;
    // Measured in ticks: sleep 120 is still short at about 100 ms and ends on the tick near 150.
    case ScriptOp::sleep: return out_of_time(c);
    case ScriptOp::exit: end(c.number, ""); return true;
  }
  return true;
}

void UiScriptRunner::fail(const ScriptCommand& command, const std::string& why) {
  end(1, "script line " + std::to_string(command.line) + ": " + why);
}

void UiScriptRunner::end(int code, const std::string& message) {
  if (finished_) return;
  // Set before the backend is called, so a second end reached from there is ignored and the first
  // result stands.
  finished_ = true;
  actions_.finish(code, message);
}

}  // namespace orvelle::ui
