#include "ui/test_driver/test_driver.h"

#include <windows.h>

#include <commctrl.h>

#include <cstring>
#include <exception>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/path_text.h"
#include "core/utf.h"
#include "platform/atomic_file.h"
#include "platform/file_open.h"
#include "ui/test_driver/screenshot_bmp.h"
#include "ui/test_driver/ui_script.h"
#include "ui/win32/gdi_handles.h"
#include "ui/win32/test_driver_startup.h"
#include "ui/win32/wizard_window.h"

namespace orvelle::ui::win32 {
namespace {

constexpr wchar_t SCRIPT_VARIABLE[] = L"ORVELLE_UI_SCRIPT";
constexpr UINT_PTR STARTUP_SUBCLASS_ID = 0x4f52;  // any number unique to this window

std::wstring env_value(const wchar_t* name) {
  const DWORD needed = GetEnvironmentVariableW(name, nullptr, 0);
  if (needed == 0) return {};
  std::wstring value(needed, L'\0');
  const DWORD n = GetEnvironmentVariableW(name, value.data(), needed);
  value.resize(n < needed ? n : 0);
  return value;
}

void write_stderr(const std::string& text) {
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (err == nullptr || err == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(err, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// The test decides how the program ends; nothing of the program's own shutdown runs, so a
// background thread still working cannot hold the exit up.
[[noreturn]] void end_process(int code) {
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
  ExitProcess(static_cast<UINT>(code));
}

int window_dpi(HWND hwnd) {
  const UINT dpi = GetDpiForWindow(hwnd);
  return dpi ? static_cast<int>(dpi) : 96;
}

// The innermost visible child window of `top` under a client point of `top`.
HWND window_at(HWND top, POINT client_point, POINT& local) {
  HWND current = top;
  local = client_point;
  while (true) {
    HWND child = ChildWindowFromPointEx(current, local, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT);
    if (child == nullptr || child == current) return current;
    MapWindowPoints(current, child, &local, 1);
    current = child;
  }
}

WORD virtual_key(Key key) {
  switch (key) {
    case Key::tab: return VK_TAB;
    case Key::enter: return VK_RETURN;
    case Key::space: return VK_SPACE;
    case Key::escape: return VK_ESCAPE;
    case Key::up: return VK_UP;
    case Key::down: return VK_DOWN;
    case Key::left: return VK_LEFT;
    case Key::right: return VK_RIGHT;
  }
  return 0;
}

INPUT key_input(WORD vk, WORD scan, DWORD flags) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = vk;
  input.ki.wScan = scan;
  input.ki.dwFlags = flags;
  return input;
}

bool send_inputs(std::vector<INPUT>& inputs) {
  return SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)) == inputs.size();
}

bool is_edit(HWND hwnd) {
  wchar_t name[32] = {};
  GetClassNameW(hwnd, name, static_cast<int>(std::size(name)));
  return _wcsicmp(name, L"Edit") == 0;
}

class Win32Actions final : public ScriptActions {
 public:
  Win32Actions(HWND hwnd, core::FilePath base) : hwnd_(hwnd), base_(std::move(base)) {}

  // Mouse messages at the widget's middle, to whichever window lies there, as the system
  // would deliver a real click.
  void click(Widget& widget) override {
    POINT local{};
    HWND target = window_at(hwnd_, device_centre(widget), local);
    const LPARAM at = MAKELPARAM(local.x, local.y);
    PostMessageW(target, WM_MOUSEMOVE, 0, at);
    PostMessageW(target, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(target, WM_LBUTTONUP, 0, at);
  }

  void hover(Widget& widget) override {
    POINT local{};
    HWND target = window_at(hwnd_, device_centre(widget), local);
    PostMessageW(target, WM_MOUSEMOVE, 0, MAKELPARAM(local.x, local.y));
  }

  // Characters to the native field, each followed by its key's release, through the field's
  // own window procedure and so through everything the backend has hooked into it.
  void type(Entry& entry, std::string_view text) override {
    POINT local{};
    HWND edit = window_at(hwnd_, device_centre(entry), local);
    if (!is_edit(edit)) throw std::runtime_error("no native field under the entry");
    SetFocus(edit);
    const std::wstring wide = core::utf8_to_wide(text);
    for (wchar_t ch : wide) {
      PostMessageW(edit, WM_CHAR, ch, 1);
      PostMessageW(edit, WM_KEYUP, VK_SPACE, static_cast<LPARAM>(0xC0000001u));
    }
  }

  // Real input through the system when the window is in the foreground, so the key goes
  // where the system's keyboard focus is and Shift is seen as held. Otherwise the messages go
  // straight to the window with the keyboard, Shift set in this thread's key state meanwhile.
  void key(Key key, bool shift) override {
    const WORD vk = virtual_key(key);
    if (GetForegroundWindow() == hwnd_) {
      std::vector<INPUT> inputs;
      if (shift) inputs.push_back(key_input(VK_SHIFT, 0, 0));
      inputs.push_back(key_input(vk, 0, 0));
      inputs.push_back(key_input(vk, 0, KEYEVENTF_KEYUP));
      if (shift) inputs.push_back(key_input(VK_SHIFT, 0, KEYEVENTF_KEYUP));
      if (send_inputs(inputs)) {
        ++sent_as_input_;
        return;
      }
    }
    const HWND target = keyboard_window();
    BYTE state[256] = {};
    GetKeyboardState(state);
    const BYTE saved = state[VK_SHIFT];
    state[VK_SHIFT] = shift ? 0x80 : 0;
    SetKeyboardState(state);
    SendMessageW(target, WM_KEYDOWN, vk, 1);
    SendMessageW(target, WM_KEYUP, vk, static_cast<LPARAM>(0xC0000001u));
    state[VK_SHIFT] = saved;
    SetKeyboardState(state);
    ++sent_as_messages_;
  }

  void keys(std::string_view text) override {
    const std::wstring wide = core::utf8_to_wide(text);
    if (GetForegroundWindow() == hwnd_) {
      std::vector<INPUT> inputs;
      for (wchar_t ch : wide) {
        inputs.push_back(key_input(0, ch, KEYEVENTF_UNICODE));
        inputs.push_back(key_input(0, ch, KEYEVENTF_UNICODE | KEYEVENTF_KEYUP));
      }
      if (send_inputs(inputs)) {
        ++sent_as_input_;
        return;
      }
    }
    const HWND target = keyboard_window();
    for (wchar_t ch : wide) {
      PostMessageW(target, WM_CHAR, ch, 1);
      PostMessageW(target, WM_KEYUP, VK_SPACE, static_cast<LPARAM>(0xC0000001u));
    }
    ++sent_as_messages_;
  }

  void shot(const std::string& file) override {
    core::FilePath path = core::utf8_to_path(file);
    if (!path.is_absolute()) path = base_ / path;
    platform::replace_file_atomically(path, encode_bmp(capture()));
  }

  void finish(int code, const std::string& message) override {
    if (!message.empty()) write_stderr("ui script failed: " + message + "\n");
    // Which way the keys went, for whoever reads a run's output.
    if (sent_as_input_ + sent_as_messages_ > 0) {
      write_stderr("ui script keys: " + std::to_string(sent_as_input_) + " as input, " +
                   std::to_string(sent_as_messages_) + " as messages\n");
    }
    end_process(code);
  }

 private:
  // The window of ours with the keyboard: a field, or the window itself.
  HWND keyboard_window() const {
    const HWND focus = GetFocus();
    return focus && IsChild(hwnd_, focus) ? focus : hwnd_;
  }

  POINT device_centre(const Widget& widget) const {
    const Rect r = widget.window_rect();
    const int dpi = window_dpi(hwnd_);
    return {MulDiv(r.x + r.width / 2, dpi, 96), MulDiv(r.y + r.height / 2, dpi, 96)};
  }

  // The client area as it is on the screen, native child windows included.
  Screenshot capture() const {
    RECT rc;
    GetClientRect(hwnd_, &rc);
    Screenshot shot;
    shot.width = rc.right - rc.left;
    shot.height = rc.bottom - rc.top;
    if (shot.width <= 0 || shot.height <= 0) throw std::runtime_error("the window has no client area");
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = shot.width;
    info.bmiHeader.biHeight = -shot.height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // Given back in reverse: the bitmap, then the memory context, then the window's.
    const WindowDc window_context = window_dc(hwnd_);
    const MemoryDc memory_context(CreateCompatibleDC(window_context.get()));
    void* bits = nullptr;
    const ScopedBitmap bitmap(CreateDIBSection(window_context.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    bool ok = static_cast<bool>(bitmap);
    if (ok) {
      HGDIOBJ old = SelectObject(memory_context.get(), bitmap.get());
      ok = BitBlt(memory_context.get(), 0, 0, shot.width, shot.height, window_context.get(), 0, 0, SRCCOPY) != 0;
      GdiFlush();
      if (ok) {
        shot.pixels.resize(static_cast<std::size_t>(shot.width) * shot.height);
        std::memcpy(shot.pixels.data(), bits, shot.pixels.size() * sizeof(std::uint32_t));
        for (auto& p : shot.pixels) p &= 0x00ffffffu;
      }
      SelectObject(memory_context.get(), old);
    }
    if (!ok) throw std::runtime_error("cannot capture the window");
    return shot;
  }

  HWND hwnd_;
  core::FilePath base_;
  int sent_as_input_ = 0;
  int sent_as_messages_ = 0;
};

void start_script(Window& window, HWND hwnd, const std::wstring& script_file) {
  const core::FilePath file(core::wide_to_utf8(script_file));
  const std::optional<std::string> text = platform::read_file(file);
  if (!text) {
    write_stderr("ui script failed: cannot read " + core::path_to_utf8(file) + "\n");
    end_process(2);
  }
  std::vector<ScriptCommand> commands;
  try {
    commands = parse_ui_script(*text);
  } catch (const std::exception& e) {
    write_stderr(std::string("ui script failed: ") + e.what() + "\n");
    end_process(2);
  }
  // Both live as long as the process: the script ends it.
  auto* actions = new Win32Actions(hwnd, file.parent_path());
  auto* runner = new UiScriptRunner(window, std::move(commands), *actions);
  runner->start();
}

void report_startup(const std::wstring& report) {
  startup_figures::write_report(report, startup_figures::ms_since_process_creation());
  end_process(0);
}

LRESULT CALLBACK first_paint_hook(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) {
  const LRESULT result = DefSubclassProc(hwnd, msg, wp, lp);
  if (msg == WM_PAINT) report_startup(*reinterpret_cast<const std::wstring*>(data));
  return result;
}

// The figures are taken when the first paint has ended: at once when it already has,
// otherwise right after the window procedure has handled it.
void measure_startup(HWND hwnd, const std::wstring& report) {
  if (!GetUpdateRect(hwnd, nullptr, FALSE)) report_startup(report);
  SetWindowSubclass(hwnd, first_paint_hook, STARTUP_SUBCLASS_ID, reinterpret_cast<DWORD_PTR>(new std::wstring(report)));
}

}  // namespace

void attach_test_driver(WizardWindow& host) {
  if (const std::wstring report = startup_figures::report_file(); !report.empty()) {
    measure_startup(host.hwnd(), report);
    return;
  }
  if (const std::wstring script = env_value(SCRIPT_VARIABLE); !script.empty()) {
    start_script(host.window(), host.hwnd(), script);
  }
}

}  // namespace orvelle::ui::win32
