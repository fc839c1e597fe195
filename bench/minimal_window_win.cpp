// The start-up baseline: the least a Win32 program does to show a 640x500 dark window. It
// reports the same figures as the wizard's measuring hook (ORVELLE_STARTUP_REPORT) after its
// first paint and ends; scripts/benchmark.sh compares the two.
#include <windows.h>

#include <string>

#include "ui/win32/test_driver_startup.h"

namespace {

namespace figures = orvelle::ui::win32::startup_figures;

std::wstring g_report;
bool g_reported = false;

LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      HBRUSH brush = CreateSolidBrush(RGB(0x2c, 0x2c, 0x32));
      FillRect(dc, &ps.rcPaint, brush);
      DeleteObject(brush);
      EndPaint(hwnd, &ps);
      if (!g_reported && !g_report.empty()) {
        g_reported = true;
        figures::write_report(g_report, figures::ms_since_process_creation());
        DestroyWindow(hwnd);
      }
      return 0;
    }
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcW(hwnd, msg, wp, lp);
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  g_report = figures::report_file();
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = window_proc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = L"OrvelleBaselineWindow";
  if (!RegisterClassExW(&wc)) return 1;
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  RECT rc{0, 0, 640, 500};
  AdjustWindowRectEx(&rc, style, FALSE, 0);
  HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"baseline", style, CW_USEDEFAULT, CW_USEDEFAULT, rc.right - rc.left,
                              rc.bottom - rc.top, nullptr, nullptr, instance, nullptr);
  if (!hwnd) return 1;
  ShowWindow(hwnd, show);
  UpdateWindow(hwnd);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
