#include "ui/win32/main_window.h"

#include <windows.h>
#include <dwmapi.h>

#include <stdexcept>

#include "core/utf.h"

namespace orvelle::ui::win32 {
namespace {

constexpr wchar_t kClassName[] = L"OrvelleMainWindow";
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD DWMWA_USE_IMMERSIVE_DARK_MODE_ = 20;
constexpr DWORD DWMWA_CAPTION_COLOR_ = 35;

COLORREF to_colorref(const core::Rgb& c) { return RGB(c.r, c.g, c.b); }

UINT window_dpi(HWND hwnd) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static const auto fn = reinterpret_cast<GetDpiForWindowFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  const UINT dpi = fn ? fn(hwnd) : 96;
  return dpi ? dpi : 96;
}

// Window size whose client area is width x height pixels at 100 % scaling, scaled to `dpi`.
SIZE outer_size(int width, int height, UINT dpi) {
  RECT rc{0, 0, MulDiv(width, dpi, 96), MulDiv(height, dpi, 96)};
  AdjustWindowRectEx(&rc, kStyle, FALSE, 0);
  return {rc.right - rc.left, rc.bottom - rc.top};
}

struct WindowState {
  MainWindowOptions options;
  HBRUSH background = nullptr;
};

LRESULT handle_message(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* state = reinterpret_cast<WindowState*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (msg) {
    case WM_ERASEBKGND:
      if (state) {
        RECT rc;
        GetClientRect(hwnd, &rc);
        FillRect(reinterpret_cast<HDC>(wp), &rc, state->background);
        return 1;
      }
      break;
    case WM_DPICHANGED:
      if (state) {
        const SIZE s = outer_size(state->options.client_width, state->options.client_height, HIWORD(wp));
        const RECT* suggested = reinterpret_cast<const RECT*>(lp);
        SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, s.cx, s.cy,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
      }
      break;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept {
  if (msg == WM_NCCREATE) {
    const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lp);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  try {
    return handle_message(hwnd, msg, wp, lp);
  } catch (...) {
    // A failure inside one message must not unwind through the system's dispatch code.
    return DefWindowProcW(hwnd, msg, wp, lp);
  }
}

void apply_dark_title_bar(HWND hwnd, const core::Rgb& caption) {
  const BOOL dark = TRUE;
  DwmSetWindowAttribute(hwnd, DWMWA_USE_IMMERSIVE_DARK_MODE_, &dark, sizeof dark);
  const COLORREF colour = to_colorref(caption);
  DwmSetWindowAttribute(hwnd, DWMWA_CAPTION_COLOR_, &colour, sizeof colour);
}

}  // namespace

void run_main_window(const MainWindowOptions& options) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WindowState state{options, CreateSolidBrush(to_colorref(options.background))};

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = window_proc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = state.background;
  wc.lpszClassName = kClassName;
  if (options.icon_resource_id) {
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(options.icon_resource_id));
    wc.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(options.icon_resource_id),
                                               IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), 0));
  }
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    throw std::runtime_error("RegisterClassExW failed: " + std::to_string(GetLastError()));
  }

  const std::wstring title = core::utf8_to_wide(options.title);
  const SIZE initial = outer_size(options.client_width, options.client_height, 96);
  HWND hwnd = CreateWindowExW(0, kClassName, title.c_str(), kStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                              initial.cx, initial.cy, nullptr, nullptr, instance, &state);
  if (!hwnd) {
    const DWORD error = GetLastError();
    DeleteObject(state.background);
    throw std::runtime_error("CreateWindowExW failed: " + std::to_string(error));
  }
  // The monitor the window landed on decides its scale.
  const SIZE scaled = outer_size(options.client_width, options.client_height, window_dpi(hwnd));
  SetWindowPos(hwnd, nullptr, 0, 0, scaled.cx, scaled.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  apply_dark_title_bar(hwnd, options.caption);

  ShowWindow(hwnd, SW_SHOWNORMAL);
  UpdateWindow(hwnd);

  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  DeleteObject(state.background);
}

}  // namespace orvelle::ui::win32
