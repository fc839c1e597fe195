// The script that tests drive the real wizard window with: its syntax, how it finds widgets,
// and how the runner waits, acts and reports, here on the headless window.
#include "ui/test_driver/ui_script.h"

#ifdef ORVELLE_TESTING_HOOKS

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/headless/headless_window.h"

namespace orvelle::ui {
namespace {

TEST(UiScriptTest, ParsesEveryCommandWithQuotesCommentsAndDefaults) {
  const auto commands = parse_ui_script(
      "# walk to the key page\r\n"
      "wait-text 欢迎使用\n"
      "\n"
      "wait-gone \"检测中...\" 2000\n"
      "  click   开始安装 500\n"
      "hover 标题\n"
      "type \"sk-\\\"x\\\\\" \"a b\"\n"
      "type 1 key\n"
      "key Shift+Tab 3\n"
      "key Esc\n"
      "keys \"sk- 1\"\n"
      "shot \"C:\\dir with blank\\1.bmp\"\n"
      "sleep 300\n"
      "exit\n"
      "exit 7");
  const std::vector<ScriptCommand> expected = {
      {ScriptOp::wait_text, "欢迎使用", "", DEFAULT_WAIT_MS, 2},
      {ScriptOp::wait_gone, "检测中...", "", 2000, 4},
      {ScriptOp::click, "开始安装", "", 500, 5},
      {ScriptOp::hover, "标题", "", DEFAULT_WAIT_MS, 6},
      {ScriptOp::type, "sk-\"x\\", "a b", 0, 7},
      {ScriptOp::type, "1", "key", 0, 8},
      {ScriptOp::key, "Shift+Tab", "", 3, 9},
      {ScriptOp::key, "Esc", "", 1, 10},
      {ScriptOp::keys, "sk- 1", "", 0, 11},
      {ScriptOp::shot, "C:\\dir with blank\\1.bmp", "", 0, 12},
      {ScriptOp::sleep, "", "", 300, 13},
      {ScriptOp::exit, "", "", 0, 14},
      {ScriptOp::exit, "", "", 7, 15},
  };
  EXPECT_EQ(commands, expected);
}

TEST(UiScriptTest, SyntaxErrorsNameTheLine) {
  const struct {
    const char* script;
    const char* message;
  } cases[] = {
      {"wait-text a\npress b", "script line 2: unknown command \"press\""},
      {"click", "script line 1: wrong number of arguments for click"},
      {"type only-entry", "script line 1: wrong number of arguments for type"},
      {"key Ctrl+Q", "script line 1: unknown key \"Ctrl+Q\""},
      {"key tab", "script line 1: unknown key \"tab\""},
      {"key Tab two", "script line 1: \"two\" is not a number"},
      {"keys", "script line 1: wrong number of arguments for keys"},
      {"exit 1 2", "script line 1: wrong number of arguments for exit"},
      {"\nsleep soon", "script line 2: \"soon\" is not a number"},
      {"wait-text a -5", "script line 1: \"-5\" is not a number"},
      {"click \"open", "script line 1: a quote is not closed"},
  };
  for (const auto& c : cases) {
    try {
      parse_ui_script(c.script);
      ADD_FAILURE() << c.script << ": accepted";
    } catch (const ScriptSyntaxError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.script;
    }
  }
}

TEST(UiScriptTest, FindsOnlyVisibleWidgetsTopmostFirstAndEntriesByPlaceholderOrNumber) {
  headless::HeadlessWindow hw;
  Frame& hidden = hw.window().root().add<Frame>();
  hidden.add<Label>().text("同名").place({});
  hidden.add<Entry>().placeholder("hidden").place({});
  Frame& shown = hw.window().root().add<Frame>();
  shown.place({});
  Label& below = shown.add<Label>().text("同名");
  below.place({});
  Entry& first = shown.add<Entry>().placeholder("first");
  first.place({.y = 40});
  Entry& second = shown.add<Entry>().placeholder("second");
  second.place({.y = 80});
  Button& above = shown.add<Button>().text("同名");
  above.place({});

  EXPECT_EQ(find_visible_text(hw.window(), "同名"), &above);
  above.hide();
  EXPECT_EQ(find_visible_text(hw.window(), "同名"), &below);
  EXPECT_EQ(find_visible_text(hw.window(), "同"), nullptr) << "whole texts only";

  EXPECT_EQ(find_visible_entry(hw.window(), "second"), &second);
  EXPECT_EQ(find_visible_entry(hw.window(), "0"), &first);
  EXPECT_EQ(find_visible_entry(hw.window(), "1"), &second);
  EXPECT_EQ(find_visible_entry(hw.window(), "2"), nullptr);
  EXPECT_EQ(find_visible_entry(hw.window(), "hidden"), nullptr);
}

// Acts on the headless window and records what the runner asked for.
class RecordingActions final : public ScriptActions {
 public:
  explicit RecordingActions(headless::HeadlessWindow& hw) : hw_(hw) {}
  void click(Widget& widget) override {
    log.push_back("click@" + std::to_string(hw_.now()));
    hw_.click(widget);
  }
  void hover(Widget& widget) override {
    log.push_back("hover@" + std::to_string(hw_.now()));
    hw_.move_pointer_to(widget);
  }
  void type(Entry& entry, std::string_view text) override { hw_.type(entry, text); }
  void key(Key key, bool shift) override { hw_.press(key, shift); }
  void keys(std::string_view text) override {
    Widget* focused = hw_.window().focused();
    if (!focused || focused->kind() != WidgetKind::entry) throw std::runtime_error("no field has the keyboard");
    hw_.type(static_cast<Entry&>(*focused), text);
  }
  void shot(const std::string& file) override {
    if (file == "bad") throw std::runtime_error("cannot write bad");
    log.push_back("shot " + file);
  }
  void finish(int code, const std::string& message) override {
    log.push_back("finish " + std::to_string(code) + " " + message + "@" + std::to_string(hw_.now()));
  }
  std::vector<std::string> log;

 private:
  headless::HeadlessWindow& hw_;
};

TEST(UiScriptTest, WaitsForTextAndForAnEnabledButtonThenClicksTypesAndExits) {
  headless::HeadlessWindow hw;
  Window& w = hw.window();
  Label& status = w.root().add<Label>();
  status.place({});
  Button& next = w.root().add<Button>().text("下一步").enabled(false);
  next.place({.y = 100});
  int clicks = 0;
  next.command([&] { ++clicks; });
  Entry& key = w.root().add<Entry>().placeholder("sk-...");
  key.place({.y = 200});
  int releases = 0;
  key.on_key_release([&] { ++releases; });
  w.after(300, [&] { status.text("就绪"); });
  w.after(600, [&] { next.enabled(true); });

  RecordingActions actions(hw);
  UiScriptRunner runner(
      w, parse_ui_script("wait-text 就绪\ntype sk-... \"密钥 k 1\"\nclick 下一步\nhover 就绪\nshot a.bmp\nexit 3"),
      actions);
  runner.start();
  hw.advance(2000);

  ASSERT_TRUE(runner.finished());
  EXPECT_EQ(key.text(), "密钥 k 1");
  EXPECT_EQ(releases, 6) << "one key release per character typed";
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(hw.window().hovered(), &status);
  ASSERT_EQ(actions.log.size(), 4u);
  EXPECT_EQ(actions.log[0], "click@600") << "the click waited until the button was enabled";
  EXPECT_EQ(actions.log[1], "hover@650");
  EXPECT_EQ(actions.log[2], "shot a.bmp");
  EXPECT_EQ(actions.log[3], "finish 3 @750");
}

TEST(UiScriptTest, KeysGoWhereTheKeyboardIsAndTypeIntoTheFieldThatHasIt) {
  headless::HeadlessWindow hw;
  Window& w = hw.window();
  Entry& first = w.root().add<Entry>();
  first.place({});
  Entry& second = w.root().add<Entry>();
  second.place({.y = 50});
  int clicks = 0;
  w.root().add<Button>().text("确定").command([&] { ++clicks; }).place({.y = 100});

  RecordingActions actions(hw);
  UiScriptRunner runner(w, parse_ui_script("key Tab 2\nkeys abc\nkey Tab\nkey Enter\nkey Shift+Tab 2\nkeys z"),
                        actions);
  runner.start();
  hw.advance(1000);

  ASSERT_TRUE(runner.finished());
  EXPECT_EQ(second.text(), "abc");
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(first.text(), "z");
  EXPECT_EQ(actions.log.back(), "finish 0 @350");
}

TEST(UiScriptTest, FailuresEndTheScriptWithTheLineAndTheReason) {
  const struct {
    const char* script;
    const char* finish;
  } cases[] = {
      {"sleep 100\nwait-text 从不出现 400", "finish 1 script line 2: \"从不出现\" was not shown within 400 ms@600"},
      {"wait-gone 常在 200", "finish 1 script line 1: \"常在\" was still shown after 200 ms@250"},
      {"click 禁用 200", "finish 1 script line 1: \"禁用\" stayed disabled for 200 ms@250"},
      {"click 没有 200", "finish 1 script line 1: \"没有\" was not shown within 200 ms@250"},
      {"hover 没有 200", "finish 1 script line 1: \"没有\" was not shown within 200 ms@250"},
      {"type nowhere x", "finish 1 script line 1: no visible entry \"nowhere\"@50"},
      {"shot bad", "finish 1 script line 1: cannot write bad@50"},
      {"wait-text 常在", "finish 0 @100"},
  };
  for (const auto& c : cases) {
    headless::HeadlessWindow hw;
    hw.window().root().add<Label>().text("常在").place({});
    hw.window().root().add<Button>().text("禁用").enabled(false).place({.y = 50});
    RecordingActions actions(hw);
    UiScriptRunner runner(hw.window(), parse_ui_script(c.script), actions);
    runner.start();
    hw.advance(5000);
    ASSERT_FALSE(actions.log.empty()) << c.script;
    EXPECT_EQ(actions.log.back(), c.finish) << c.script;
    EXPECT_EQ(actions.log.size(), 1u) << c.script << ": nothing runs after the end";
  }
}

}  // namespace
}  // namespace orvelle::ui

#endif
