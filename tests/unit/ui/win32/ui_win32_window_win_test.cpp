// The real Win32 window behind the widget model: what it paints (read back from the screen),
// how the pointer, timers, posts and closing reach the model, the native fields of entries, and
// the client size it keeps. Messages are sent as the system would send them.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/utf.h"
#include "kit/temp_dir.h"
#include "platform/wide_path.h"
#include "ui/win32/painter.h"
#include "ui/win32/pixel_canvas.h"
#include "ui/win32/wizard_window.h"

namespace orvelle::ui::win32 {
namespace {

// Four clearly different colours, none of them black or white, so a pixel read back tells which
// surface was painted there.
const Color ROOT = color("#102030");
const Color RED = color("#e03020");
const Color GREEN = color("#20c040");
const Color BLUE = color("#2040e0");

// The program's manifest selects Common Controls 6, whose fields know cue banners; the test
// executable has no manifest, so the fixture selects the same library for its windows.
class CommonControls6 {
 public:
  CommonControls6() : dir_("actctx") {
    const auto manifest = dir_ / "controls.manifest";
    test_kit::write_file(manifest, R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <dependency><dependentAssembly>
    <assemblyIdentity type="win32" name="Microsoft.Windows.Common-Controls" version="6.0.0.0"
                      processorArchitecture="*" publicKeyToken="6595b64144ccf1df" language="*"/>
  </dependentAssembly></dependency>
</assembly>)");
    const std::wstring path = platform::wide_path(manifest);
    // Only the size and the source path are set; the zeroed flags say that no other field is in
    // use. `path` is a named variable because the structure keeps just a pointer into it.
    ACTCTXW ctx{};
    ctx.cbSize = sizeof ctx;
    ctx.lpSource = path.c_str();
    context_ = CreateActCtxW(&ctx);
    // Activation applies to the calling thread only, so this object has to be created and
    // destroyed on the thread that makes the windows. Without a context the tests still start,
    // with the default controls.
    if (context_ != INVALID_HANDLE_VALUE) ActivateActCtx(context_, &cookie_);
  }
  ~CommonControls6() {
    if (context_ == INVALID_HANDLE_VALUE) return;
    // The cookie names the activation made in the constructor; it is undone before the last
    // reference to the context is given up.
    DeactivateActCtx(0, cookie_);
    ReleaseActCtx(context_);
  }

 private:
  test_kit::TempDir dir_;
  HANDLE context_ = INVALID_HANDLE_VALUE;
  ULONG_PTR cookie_ = 0;
};

class UiWin32WindowTest : public ::testing::Test {
 protected:
  // The members are complete before this body runs, so the window already exists. Showing and
  // pumping here lets each test start with a window that has been through its first messages.
  UiWin32WindowTest() {
    window().root().fill(ROOT);
    window().set_failure_reporter([this](std::string_view text) { failures_.emplace_back(text); });
    host_->show();
    host_->pump();
  }

  Window& window() { return host_->window(); }
  HWND hwnd() { return host_->hwnd(); }
  int dpi() { return host_->dpi(); }

  // Dispatches messages until `done` holds; false when it did not within a generous limit.
  bool pump_until(const std::function<bool()>& done) {
    // A steady clock, so that a change of the system time can neither cut the wait short nor
    // stretch it.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      // When the pump reports the end or the time is up, `done` is asked once more, since the last
      // messages handled may be the ones that made it true.
      if (!host_->pump() || std::chrono::steady_clock::now() > give_up) return done();
      // Sleeps until a message arrives, but 10 ms at most, so that conditions changed by something
      // other than a message are noticed too.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
  }

  // The client area as it is on the screen, read at points given in 100 % pixels.
  struct Screen {
    std::vector<std::uint32_t> pixels;
    int width = 0, height = 0, dpi = 96;
    Color at(Point p) const {
      // Turns the 100 % point into device pixels, so the same test points hold at any monitor
      // scale. A point outside throws instead of reading past the buffer or into a neighbouring
      // row.
      const int x = scale_px(p.x, dpi), y = scale_px(p.y, dpi);
      if (x < 0 || y < 0 || x >= width || y >= height) throw std::out_of_range("pixel outside the client area");
      return unpack(pixels[static_cast<std::size_t>(y) * width + x]);
    }
  };
  Screen screen() {
    // Handles waiting messages first, so that repaints caused by the test's last changes are in
    // the picture.
    host_->pump();
    Screen s;
    s.dpi = dpi();
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(host_->capture_client(s.pixels, s.width, s.height));
    return s;
  }
  Color pixel_at(Point p) { return screen().at(p); }

  // A message at a point given in 100 % pixels, with the coordinates the system would use.
  void mouse(UINT msg, Point p) {
    const int x = scale_px(p.x, dpi()), y = scale_px(p.y, dpi());
    // SendMessage returns only after the window has handled the message, so a test can check the
    // model on the next line without pumping.
    SendMessageW(hwnd(), msg, msg == WM_LBUTTONDOWN ? MK_LBUTTON : 0, MAKELPARAM(x, y));
  }
  void click(Point p) {
    // The move comes first, as it does with a real mouse, so the window knows where the pointer is
    // before the button goes down.
    mouse(WM_MOUSEMOVE, p);
    mouse(WM_LBUTTONDOWN, p);
    mouse(WM_LBUTTONUP, p);
  }

  Size client_size() {
    RECT rc;
    GetClientRect(hwnd(), &rc);
    // A client rectangle starts at (0, 0), so its right and bottom are the width and height, in
    // device pixels.
    return {rc.right, rc.bottom};
  }

  // The order of these members matters. The control library is selected before the window is made
  // and released after it is gone, and failures_ outlives the window whose reporter writes to it.
  CommonControls6 controls_;
  std::vector<std::string> failures_;
  std::unique_ptr<WizardWindow> host_ = std::make_unique<WizardWindow>(WizardWindowOptions{.client_size = {320, 240}});
};

TEST_F(UiWin32WindowTest, PaintsFramesButtonsLabelsProgressAndCheckBoxesInTheirColours) {
  auto& card = window().root().add<Frame>().fill(RED).corner_radius(12).border(2, WHITE);
  card.set_size(100, 60);
  card.place({.x = 10, .y = 10});
  auto& outline = window().root().add<Frame>().border(3, GREEN).corner_radius(6);
  outline.set_size(60, 60);
  outline.place({.x = 120, .y = 10});
  auto& button = window().root().add<Button>().text("下一步").colors(GREEN, BLUE);
  button.set_size(120, 40);
  button.place({.x = 10, .y = 90});
  auto& label = window().root().add<Label>().text("标签").fill(WHITE).color(RED);
  label.set_size(80, 30);
  label.place({.x = 200, .y = 90});
  auto& bar = window().root().add<ProgressBar>().value(0.5).colors(BLUE, GREEN);
  bar.set_size(200, 10);
  bar.place({.x = 10, .y = 150});
  auto& box = window().root().add<CheckBox>().colors(BLUE, GREEN, WHITE).checked(true);
  box.place({.x = 10, .y = 180});

  struct Case {
    const char* what;
    Point at;
    Color expected;
  };
  // The points keep clear of edges and text. The bar, for example, spans x 10 to 210 and at 0.5 is
  // filled up to 110, so 50 lies in the filled part and 170 in the empty one.
  const Case cases[] = {
      {"window background", {300, 5}, ROOT},
      {"frame fill", {60, 40}, RED},
      {"frame border", {60, 10}, WHITE},
      {"outside a rounded corner", {10, 10}, ROOT},
      {"inside a border-only frame", {150, 40}, ROOT},
      {"border of a border-only frame", {121, 40}, GREEN},
      {"button fill beside its text", {14, 110}, GREEN},
      {"label fill", {202, 92}, WHITE},
      {"filled half of the bar", {50, 155}, BLUE},
      {"empty half of the bar", {170, 155}, GREEN},
      {"checked box", {12, 192}, BLUE},
  };
  for (const Case& c : cases) EXPECT_EQ(pixel_at(c.at), c.expected) << c.what;

  int text_pixels = 0;  // the button's white text lies on the green fill
  const Screen shot = screen();
  // Scans the button's middle row around its centre. Only pure white counts, so the blended edges
  // of the glyphs do not, and the test depends on no particular font.
  for (int x = 40; x < 100; ++x) text_pixels += shot.at({x, 110}) == WHITE ? 1 : 0;
  EXPECT_GT(text_pixels, 0) << "no text painted on the button";

  button.hide();
  EXPECT_EQ(pixel_at({14, 110}), ROOT) << "a hidden widget is painted no more";
}

TEST_F(UiWin32WindowTest, APngIsDecodedAndScaledToTheImageSizeAndOtherBytesAreRefused) {
  // 4 × 1 pixels: two of RED, two of BLUE.
  const std::string png(
      "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x04\x00\x00\x00\x01"
      "\x08\x06\x00\x00\x00\xf9\x3c\x0f\xcd\x00\x00\x00\x13\x49\x44\x41\x54\x78\x9c\x63\x78\x60\xa0\xf0\x1f"
      "\x84\x15\x1c\x1e\x80\x31\x00\x47\x55\x08\xdd\xbd\x8d\xa4\xf6\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42"
      "\x60\x82",
      76);
  auto& picture = window().root().add<Image>();
  // Each of the four source pixels becomes 20 wide. Placed at x = 10, the colours meet at 50, and
  // the samples at 20 and 80 lie well away from the blend there.
  ASSERT_TRUE(picture.set_png(png, {80, 20}));
  picture.place({.x = 10, .y = 10});
  EXPECT_EQ(pixel_at({20, 20}), RED);
  EXPECT_EQ(pixel_at({80, 20}), BLUE);

  auto& broken = window().root().add<Image>();
  // The cut keeps a valid signature, so the refusal has to come from reading on and not from the
  // first bytes.
  EXPECT_FALSE(broken.set_png(png.substr(0, 40), {80, 20}));
  broken.place({.x = 10, .y = 40});
  EXPECT_EQ(pixel_at({20, 50}), ROOT) << "a picture that could not be read shows nothing";
}

TEST_F(UiWin32WindowTest, PointerOverAnEnabledButtonShowsItsHoverFillAndTheHandCursorRule) {
  auto& button = window().root().add<Button>().text("开始安装").colors(GREEN, BLUE);
  button.set_size(120, 40);
  button.place({.x = 20, .y = 20});
  button.set_cursor(Cursor::hand);
  // Only 4 pixels in from the button's left edge, where its centred text does not reach and the
  // plain fill can be read.
  const Point inside{24, 40};

  mouse(WM_MOUSEMOVE, inside);
  EXPECT_EQ(pixel_at(inside), BLUE);
  POINT on_screen{scale_px(inside.x, dpi()), scale_px(inside.y, dpi())};
  ClientToScreen(hwnd(), &on_screen);
  // WM_SETCURSOR carries no coordinates, so the real pointer has to stand on the button for the
  // window to find the widget under it.
  SetCursorPos(on_screen.x, on_screen.y);
  SendMessageW(hwnd(), WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd()), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_HAND));
  SetCursorPos(0, GetSystemMetrics(SM_CYSCREEN) - 1);  // far from the window again
  // Works off the messages that the real pointer's jump caused, so that they cannot arrive after
  // the leave message and disturb the hover state.
  host_->pump();
  mouse(WM_MOUSELEAVE, {});
  EXPECT_EQ(pixel_at(inside), GREEN);

  button.enabled(false);
  // Also leaves the pointer's last known position on this spot, which the next step relies on.
  mouse(WM_MOUSEMOVE, inside);
  EXPECT_EQ(pixel_at(inside), GREEN) << "a disabled button does not light up";

  // The next page's button appears where the pointer rests: it is the one under the pointer now.
  auto& next = window().root().add<Button>().text("完成").colors(RED, BLUE);
  next.set_size(120, 40);
  button.hide();
  next.place({.x = 20, .y = 20});
  // No mouse message was sent since the new button appeared. The window has to work out again what
  // lies under the last pointer position when the layout changes.
  EXPECT_EQ(pixel_at(inside), BLUE);
  EXPECT_EQ(window().hovered(), &next);
}

TEST_F(UiWin32WindowTest, AClickRunsTheCommandAndAThrowingOneIsReportedWhileTheLoopGoesOn) {
  int clicks = 0;
  auto& ok = window().root().add<Button>().text("确定").command([&] { ++clicks; });
  ok.set_size(100, 30);
  ok.place({.x = 10, .y = 10});
  auto& broken = window().root().add<Button>().text("坏").command([] { throw std::runtime_error("handler broke"); });
  broken.set_size(100, 30);
  broken.place({.x = 10, .y = 60});

  // Lies on the second button, which spans y 60 to 90; the later click at y = 25 is on the first.
  click({50, 75});
  ASSERT_EQ(failures_, std::vector<std::string>{"handler broke"});
  ASSERT_NE(hwnd(), nullptr);

  bool timer_ran = false, post_ran = false;
  window().after(30, [&] { timer_ran = true; });
  // The thread has ended before the loop runs again, so the closure must wait in the queue and be
  // run later by the UI thread.
  std::thread([poster = window().poster(), &post_ran] { poster([&post_ran] { post_ran = true; }); }).join();
  click({50, 25});
  EXPECT_TRUE(pump_until([&] { return timer_ran && post_ran; })) << "the loop stopped serving the window";
  EXPECT_EQ(clicks, 1);
}

TEST_F(UiWin32WindowTest, DestroyAndTheCloseButtonBothEndTheLoop) {
  // Destroys the window from inside one of its own timers, while the loop is still at work on it.
  window().after(10, [this] { window().destroy(); });
  EXPECT_TRUE(pump_until([&] { return hwnd() == nullptr; }));
  host_->run();  // returns at once: there is no window left to serve

  // The new window is built before the old host object is released. The reporter and root colour
  // set by the fixture belonged to the old window and are not set again.
  host_ = std::make_unique<WizardWindow>(WizardWindowOptions{});
  host_->show();
  SendMessageW(hwnd(), WM_CLOSE, 0, 0);
  // The model is marked destroyed as soon as the message has been handled; the native handle may
  // take more messages to go away, so it is waited for.
  EXPECT_TRUE(window().destroyed());
  EXPECT_TRUE(pump_until([&] { return hwnd() == nullptr; }));
}

TEST_F(UiWin32WindowTest, SetSizeKeepsTheClientAreaExact) {
  EXPECT_EQ(client_size(), (Size{scale_px(320, dpi()), scale_px(240, dpi())}));
  // Grows and then shrinks. The frame's extra size must be added anew each time, or the client
  // area would drift from the size asked for.
  window().set_size({640, 700});
  EXPECT_EQ(client_size(), (Size{scale_px(640, dpi()), scale_px(700, dpi())}));
  window().set_size({640, 500});
  EXPECT_EQ(client_size(), (Size{scale_px(640, dpi()), scale_px(500, dpi())}));
  window().set_title("Claude Code Orvelle v1.2");
  wchar_t title[64] = {};
  GetWindowTextW(hwnd(), title, 64);
  EXPECT_EQ(core::wide_to_utf8(title), "Claude Code Orvelle v1.2");
}

TEST_F(UiWin32WindowTest, MovingToAMonitorOfAnotherScaleReScalesTheClientAreaTextAndFields) {
  auto& label = window().root().add<Label>().text("系统环境变量").font({"Segoe UI", 13, true});
  auto& field = window().root().add<Entry>();
  field.set_size(200, 30);
  field.place({.x = 10, .y = 100});
  const Size text_before = label.natural_size();
  const int dpi_before = dpi();

  // Doubles whatever scale the monitor has, so the test does not depend on the machine it runs on.
  const int dpi_after = dpi_before * 2;
  RECT suggested{0, 0, 1, 1};  // the system's guess; the window corrects it to the exact size
  // The two halves of wParam are the new horizontal and vertical DPI; lParam points to the
  // suggested window rectangle.
  SendMessageW(hwnd(), WM_DPICHANGED, MAKEWPARAM(dpi_after, dpi_after), reinterpret_cast<LPARAM>(&suggested));
  host_->pump();

  EXPECT_EQ(dpi(), dpi_after);
  EXPECT_EQ(client_size(), (Size{scale_px(320, dpi_after), scale_px(240, dpi_after)}));
  const Size text_after = label.natural_size();
  // Still in 100 % pixels; glyphs hinted at another size differ by a little.
  EXPECT_NEAR(text_after.width, text_before.width, text_before.width / 10);
  EXPECT_NEAR(text_after.height, text_before.height, text_before.height / 10);
  RECT rc;
  GetWindowRect(host_->entry_control(field), &rc);
  // GetWindowRect answers in screen coordinates. The rectangle is mapped as two points into the
  // client area, where the placements count.
  MapWindowPoints(nullptr, hwnd(), reinterpret_cast<POINT*>(&rc), 2);
  EXPECT_GE(rc.left, scale_px(10, dpi_after));
  // At 96 dpi the field's box ended at 210 device pixels. After doubling, 150 scales to 300, so a
  // field left at its old size would fail here.
  EXPECT_GT(rc.right, scale_px(150, dpi_after)) << "the field grew with the scale";
  EXPECT_GE(rc.top, scale_px(100, dpi_after));
}

TEST_F(UiWin32WindowTest, ChineseTextMeasuresWiderForMoreCharactersAndWrapsIntoMoreLines) {
  auto& label = window().root().add<Label>().text("模型").font({"Segoe UI", 13, false});
  const Size two = label.natural_size();
  label.text("模型配置完成");
  const Size six = label.natural_size();
  EXPECT_GT(two.width, 0);
  EXPECT_GT(two.height, 0);
  EXPECT_GT(six.width, two.width);
  EXPECT_EQ(six.height, two.height);

  // Half the width of six characters leaves room for about three, so at least two lines are
  // needed. Chinese text has no blanks, and the break has to fall between characters.
  label.wrap(six.width / 2);
  const Size wrapped = label.natural_size();
  EXPECT_LE(wrapped.width, six.width / 2);
  EXPECT_GE(wrapped.height, 2 * two.height) << "no blanks, yet the line must break";
  // A wrap width of 0 turns wrapping off, so the second line here comes from the line break in the
  // text alone.
  label.text("第一行\n第二行").wrap(0);
  EXPECT_GE(label.natural_size().height, 2 * two.height);
}

TEST_F(UiWin32WindowTest, AnEntryGetsANativeFieldThatMasksShowsThePlaceholderAndFeedsTheModel) {
  std::vector<std::string> seen_on_release;
  auto& key = window().root().add<Entry>().placeholder("sk-...").mask('*');
  // Records the model's text at the moment of the release, which shows whether the field's text
  // had reached the model by then.
  key.on_key_release([&] { seen_on_release.push_back(key.text()); });
  key.set_size(200, 30);
  key.place({.x = 10, .y = 10});
  host_->pump();

  const HWND field = host_->entry_control(key);
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(IsWindowVisible(field));
  EXPECT_EQ(SendMessageW(field, EM_GETPASSWORDCHAR, 0, 0), L'*');
  // The placeholder is the field's own cue banner, which works only with the control library that
  // the fixture selects.
  wchar_t cue[32] = {};
  SendMessageW(field, EM_GETCUEBANNER, reinterpret_cast<WPARAM>(cue), 32);
  EXPECT_EQ(core::wide_to_utf8(cue), "sk-...");

  // WM_CHAR goes straight to the field, so the characters need no matching keys on the keyboard.
  // Only the single WM_KEYUP after them counts as a release.
  for (const wchar_t c : std::wstring(L"密钥1")) SendMessageW(field, WM_CHAR, c, 1);
  // The flags of a real key release: a repeat count of 1, with the two top bits set for "was down"
  // and "is being released".
  SendMessageW(field, WM_KEYUP, '1', 0xC0000001);
  EXPECT_EQ(key.text(), "密钥1");
  EXPECT_EQ(seen_on_release, std::vector<std::string>{"密钥1"}) << "the release comes after the text";

  // The opposite direction: a text set on the model has to show up in the native field.
  key.text("reset");
  wchar_t shown[32] = {};
  GetWindowTextW(field, shown, 32);
  EXPECT_EQ(core::wide_to_utf8(shown), "reset");

  auto& next = window().root().add<Entry>();
  next.set_size(200, 30);
  next.place({.x = 10, .y = 50});
  host_->pump();
  SetFocus(field);
  SendMessageW(field, WM_KEYDOWN, VK_TAB, 1);
  EXPECT_EQ(GetFocus(), host_->entry_control(next)) << "Tab moves to the next field";
  // Acts out leaving and coming back without a second program: the focus is taken off the field by
  // hand, and the activation has to return it to the field that had it last.
  SendMessageW(hwnd(), WM_ACTIVATE, WA_INACTIVE, 0);
  SetFocus(hwnd());
  SendMessageW(hwnd(), WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_EQ(GetFocus(), host_->entry_control(next)) << "back in the window, back in the field";

  // A mask of '\0' means no mask. Both settings have to change the field that already exists,
  // since `field` is still the same handle.
  key.mask('\0').read_only(true);
  EXPECT_EQ(SendMessageW(field, EM_GETPASSWORDCHAR, 0, 0), 0);
  EXPECT_TRUE(GetWindowLongW(field, GWL_STYLE) & ES_READONLY);

  // Hiding keeps the native field and only makes it invisible; destroying the entry removes the
  // field itself, so the handle is no longer a window.
  key.hide();
  host_->pump();
  EXPECT_FALSE(IsWindowVisible(field)) << "the field follows its entry out of view";
  key.destroy();
  EXPECT_FALSE(IsWindow(field));
}

// Paste, cut, clear and an input method's replacement change the field with no key released;
// the model hears of each change all the same.
TEST_F(UiWin32WindowTest, EveryChangeToTheFieldReachesTheModelWithoutAKey) {
  std::vector<std::string> seen_on_change;
  auto& key = window().root().add<Entry>();
  key.on_change([&] { seen_on_change.push_back(key.text()); });
  key.set_size(200, 30);
  key.place({.x = 10, .y = 10});
  host_->pump();
  const HWND field = host_->entry_control(key);
  ASSERT_NE(field, nullptr);

  const std::wstring pasted = L"sk-粘贴";
  ASSERT_TRUE(OpenClipboard(hwnd()));
  EmptyClipboard();
  // The clipboard requires movable memory, and Unicode text there must end with a zero character,
  // hence the extra one in the size and in the copy.
  const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (pasted.size() + 1) * sizeof(wchar_t));
  ASSERT_NE(memory, nullptr);
  std::memcpy(GlobalLock(memory), pasted.c_str(), (pasted.size() + 1) * sizeof(wchar_t));
  GlobalUnlock(memory);
  // From here on the system owns the memory, so it must not be freed by the test.
  SetClipboardData(CF_UNICODETEXT, memory);
  // Has to come before the paste, because the field opens the clipboard itself.
  CloseClipboard();

  SendMessageW(field, WM_PASTE, 0, 0);
  EXPECT_EQ(key.text(), "sk-粘贴");
  // The range 0 to -1 selects the whole text, so the replacement below leaves nothing of the
  // pasted text.
  SendMessageW(field, EM_SETSEL, 0, -1);
  SendMessageW(field, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"候选词"));
  EXPECT_EQ(key.text(), "候选词");
  // Selects the first two of three characters, so the cut leaves only the last one.
  SendMessageW(field, EM_SETSEL, 0, 2);
  SendMessageW(field, WM_CUT, 0, 0);
  EXPECT_EQ(key.text(), "词");
  SendMessageW(field, EM_SETSEL, 0, -1);
  SendMessageW(field, WM_CLEAR, 0, 0);
  EXPECT_EQ(key.text(), "");
  // One report for each of the four changes, with the new text already in the model, and the
  // change to an empty text is reported as well.
  EXPECT_EQ(seen_on_change, (std::vector<std::string>{"sk-粘贴", "候选词", "词", ""}));

  key.text("set by the program");
  EXPECT_EQ(seen_on_change.size(), 4u) << "only the user's changes are reported";
}

TEST_F(UiWin32WindowTest, AWindowMadeTallerNearTheBottomStaysInsideTheWorkArea) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(hwnd(), MONITOR_DEFAULTTONEAREST), &monitor));
  const RECT work = monitor.rcWork;
  // Puts the top edge 200 device pixels above the bottom of the work area, too little room for the
  // 400 asked for next. SWP_NOSIZE makes the two zero sizes count for nothing.
  SetWindowPos(hwnd(), nullptr, work.left + 20, work.bottom - 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  window().set_size({300, 400});
  host_->pump();
  RECT frame;
  GetWindowRect(hwnd(), &frame);
  EXPECT_LE(frame.bottom, work.bottom);
  EXPECT_GE(frame.top, work.top);
  EXPECT_EQ(frame.left, work.left + 20) << "moved up only";
}

TEST_F(UiWin32WindowTest, AnEmptyFieldWithoutTheKeyboardShowsThePlaceholderInItsColour) {
  auto& name = window().root().add<Entry>().placeholder("供应商名称").font({"Segoe UI", 20, true});
  // Green is given to the placeholder only; text, ground and border are black or white, so green
  // pixels can come from nowhere else.
  name.colors(color("#000000"), WHITE, WHITE, GREEN);
  name.set_size(240, 40);
  name.place({.x = 10, .y = 10});
  const auto green_pixels = [&] {
    int count = 0;
    const Screen shot = screen();
    // Covers the entry's box less 2 pixels on each side, which leaves out most of the border.
    for (int y = 12; y < 48; ++y) {
      for (int x = 12; x < 248; ++x) {
        const Color c = shot.at({x, y});
        // Limits instead of an exact colour, because smoothed glyph edges are blends. GREEN
        // passes, while black fails on green and white fails on red.
        count += c.g > 150 && c.r < 100 && c.b < 100 ? 1 : 0;
      }
    }
    return count;
  };
  EXPECT_GT(green_pixels(), 0);
  name.text("DeepSeek");
  EXPECT_EQ(green_pixels(), 0) << "typed text replaces the placeholder";
}

TEST_F(UiWin32WindowTest, AnEntryInsideAHiddenPageHasItsFieldHiddenAndPlacedWithThePage) {
  auto& page = window().root().add<Frame>();
  page.place({.x = 50, .y = 40, .relwidth = 0.5, .relheight = 0.5});
  auto& url = page.add<Entry>().text("https://example.invalid");
  url.set_size(120, 30);
  url.place({.x = 10, .y = 10});
  host_->pump();
  const HWND field = host_->entry_control(url);
  ASSERT_NE(field, nullptr);
  RECT rc;
  GetWindowRect(field, &rc);
  MapWindowPoints(nullptr, hwnd(), reinterpret_cast<POINT*>(&rc), 2);
  // The page starts at (50, 40) and the entry at (10, 10) inside it, so its box spans 60 to 180 by
  // 50 to 80. The comparisons allow the native field to be smaller than the box painted around it.
  EXPECT_GE(rc.left, scale_px(60, dpi()));
  EXPECT_LE(rc.right, scale_px(180, dpi()));
  EXPECT_GE(rc.top, scale_px(50, dpi()));
  EXPECT_LE(rc.bottom, scale_px(80, dpi()));

  page.hide();
  host_->pump();
  EXPECT_FALSE(IsWindowVisible(field));
  // Changes the text while the page is hidden; the update must not bring the field back into view
  // by itself.
  url.text("https://relay.example.invalid/v1");
  page.show();
  host_->pump();
  EXPECT_TRUE(IsWindowVisible(field));

  // A page built hidden: its field has no size yet when the page fills in the text.
  auto& later = window().root().add<Frame>();
  auto& base_url = later.add<Entry>().text("https://relay.example.invalid/api/anthropic");
  base_url.set_size(300, 30);
  base_url.place({});
  host_->pump();
  later.place({.y = 150, .height = 50, .relwidth = 1});
  host_->pump();
  // For a single-line field this message answers with the index of the first visible character, so
  // 0 means that the long address is not scrolled to its end.
  EXPECT_EQ(SendMessageW(host_->entry_control(base_url), EM_GETFIRSTVISIBLELINE, 0, 0), 0)
      << "the text is shown from its first character";
}

TEST_F(UiWin32WindowTest, FieldsOfAPageShownLaterTakeTabInTheOrderOfTheWidgetTree) {
  // A field is made when its entry first comes into view; those of a page shown later still
  // slot in between the fields around the page.
  const auto entry_at = [](Widget& parent, int y) -> Entry& {
    auto& entry = parent.add<Entry>();
    entry.set_size(200, 24);
    entry.place({.x = 10, .y = y});
    return entry;
  };
  auto& above = entry_at(window().root(), 10);
  auto& page = window().root().add<Frame>();
  auto& first_on_page = entry_at(page, 0);
  auto& second_on_page = entry_at(page, 30);
  auto& below = entry_at(window().root(), 200);
  // Only the two outer entries are in view, so their fields are made first. Those of the page
  // follow after place(), and the order of creation then differs from the order in the tree.
  host_->pump();
  page.place({.y = 60, .height = 60, .relwidth = 1});
  host_->pump();

  const std::vector<HWND> tree_order{host_->entry_control(above), host_->entry_control(first_on_page),
                                     host_->entry_control(second_on_page), host_->entry_control(below)};
  // Starts at the first field and adds whatever gets the focus after each Tab. Four steps give
  // five entries; the fifth is the way back to the start and is removed before the comparison.
  std::vector<HWND> tab_order{tree_order.front()};
  for (std::size_t i = 0; i < tree_order.size(); ++i) {
    SetFocus(tab_order.back());
    SendMessageW(tab_order.back(), WM_KEYDOWN, VK_TAB, 1);
    tab_order.push_back(GetFocus());
  }
  tab_order.pop_back();
  EXPECT_EQ(tab_order, tree_order);
  EXPECT_EQ(GetFocus(), tree_order.front()) << "Tab from the last field goes round to the first";
}

TEST_F(UiWin32WindowTest, KeysReachTheModelFromTheWindowAndItsFieldsAndTheRingShowsOnlyOnceAKeyIsUsed) {
  int pressed = 0, escapes = 0;
  auto& button = window().root().add<Button>().text("确定").colors(GREEN, BLUE).command([&] { ++pressed; });
  button.set_size(100, 30);
  button.place({.x = 20, .y = 20});
  auto& entry = window().root().add<Entry>().text("abc");
  entry.set_size(200, 30);
  entry.place({.x = 20, .y = 80});
  // Returning true marks the key as handled, false lets it go on; Tab and Enter pass through this
  // handler untouched.
  window().root().on_key([&](Key key) {
    if (key != Key::escape) return false;
    ++escapes;
    return true;
  });
  host_->pump();
  const HWND field = host_->entry_control(entry);
  // The ring's left side runs 3 pixels left of a control, at the height of its middle.
  const Point button_ring{17, 35}, field_ring{17, 95};

  window().focus(&button);
  EXPECT_EQ(pixel_at(button_ring), ROOT) << "no ring before a key";

  // Sent to the main window because a painted button has no native window of its own; the main
  // window holds the keyboard for it.
  SendMessageW(hwnd(), WM_KEYDOWN, VK_TAB, 1);
  EXPECT_EQ(GetFocus(), field) << "Tab hands the native field the keyboard";
  // Starts from values that the answer cannot contain, so a message that fills in nothing would
  // fail the checks for 0 and 3.
  DWORD from = 9, to = 9;
  SendMessageW(field, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  EXPECT_EQ(from, 0u);
  EXPECT_EQ(to, 3u) << "with its text selected";
  const Screen ringed = screen();
  EXPECT_EQ(ringed.at(field_ring), FOCUS_RING_COLOR) << "the ring around the field's box";
  EXPECT_EQ(ringed.at(button_ring), ROOT);

  SendMessageW(field, WM_KEYDOWN, VK_ESCAPE, 1);
  EXPECT_EQ(escapes, 1) << "Esc in a field reaches the widgets around it";
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  // A sent key message says nothing about Shift, so the thread's key state is set by hand; the
  // high bit means that the key is down. It is put back afterwards, or the following keys would
  // count as shifted as well.
  keys[VK_SHIFT] = 0x80;
  SetKeyboardState(keys);
  SendMessageW(field, WM_KEYDOWN, VK_TAB, 1);
  keys[VK_SHIFT] = 0;
  SetKeyboardState(keys);
  EXPECT_EQ(window().focused(), &button) << "Shift+Tab from the field";
  EXPECT_EQ(GetFocus(), hwnd()) << "the field gives the keyboard back";
  // Enter goes to the main window, which passes it to the focused button, and that runs its
  // command.
  SendMessageW(hwnd(), WM_KEYDOWN, VK_RETURN, 1);
  EXPECT_EQ(pressed, 1);
  EXPECT_EQ(pixel_at(button_ring), FOCUS_RING_COLOR);

  SendMessageW(field, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  SendMessageW(field, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(window().focused(), &entry) << "a click into the field";
  // The entry does have the focus; only the ring is off, because it shows after use of the
  // keyboard and not after a click.
  EXPECT_FALSE(window().focus_visible());
  const Screen clicked = screen();
  EXPECT_EQ(clicked.at(field_ring), ROOT) << "a click hides the ring";
  EXPECT_EQ(clicked.at(button_ring), ROOT);

  window().focus(&button);
  ASSERT_EQ(GetFocus(), hwnd());
  // The box starts at x = 20, so 22 is on its painted edge. The main window gets this click and
  // must hand the focus on to the field.
  click({22, 95});  // on the box painted around the field, beside the field itself
  EXPECT_EQ(GetFocus(), field);
  SendMessageW(field, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  EXPECT_EQ(from, to) << "a press puts the caret in, selecting nothing";
}

// Contrast as the web's accessibility guidelines measure it; 3:1 is their floor for what marks a
// control. Every ground the ring can lie on: the panel, the window, cards plain and chosen, and
// the welcome page's banners (update, forced update, notices).
TEST(FocusRingTest, StandsOutOnEveryGroundThePagesUse) {
  // Turns each sRGB channel into linear light and weighs the three by how bright they look; black
  // gives 0 and white 1.
  const auto luminance = [](Color c) {
    const auto channel = [](int v) {
      const double s = v / 255.0;
      return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
  };
  const double ring = luminance(FOCUS_RING_COLOR);
  for (const char* ground :
       {"#35343e", "#2c2c32", "#3a3a44", "#504040", "#c45f00", "#8b0000", "#2a5a8a", "#7a5a00", "#7a1a1a"}) {
    const double other = luminance(color(ground));
    // The lighter of the two goes on top, so the ratio is at least 1 whichever side the ring is
    // on. White on black would give 1.05 / 0.05 = 21.
    EXPECT_GE((std::max(ring, other) + 0.05) / (std::min(ring, other) + 0.05), 3.0) << ground;
  }
}

}  // namespace
}  // namespace orvelle::ui::win32
