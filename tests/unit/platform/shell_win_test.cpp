#include "platform/shell.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/path_text.h"
#include "kit/temp_dir.h"

namespace orvelle::platform {
namespace {

namespace fs = std::filesystem;

TEST(ShellWinTest, WineRunsProgramsAsAnAdministrator) { EXPECT_TRUE(is_user_an_admin()); }

TEST(ShellWinTest, DpiAwarenessUsesTheNewestFunction) { EXPECT_EQ(set_dpi_awareness(), DpiAwarenessFunction::context); }

TEST(ShellWinTest, RunasStartsTheProgramWithTheWholeParameterText) {
  test_kit::TempDir dir("提权");
  const fs::path made = dir / core::utf8_to_path("新 文件夹");
  wchar_t system_folder[MAX_PATH];
  ASSERT_GT(GetSystemDirectoryW(system_folder, MAX_PATH), 0u);

  shell_execute_runas(fs::path(system_folder) / "cmd.exe", "/c mkdir \"" + core::path_to_utf8(made) + "\"", SW_HIDE);

  for (int i = 0; i < 400 && !fs::exists(made); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(fs::is_directory(made));
}

std::wstring g_setting_changed;

LRESULT CALLBACK record_setting_change(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_SETTINGCHANGE && wparam == 0 && lparam != 0) {
    g_setting_changed = reinterpret_cast<const wchar_t*>(lparam);
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

TEST(ShellWinTest, EnvironmentChangeReachesHiddenTopLevelWindows) {
  WNDCLASSW window_class = {};
  window_class.lpfnWndProc = record_setting_change;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"OrvelleSettingChangeProbe";
  ASSERT_NE(RegisterClassW(&window_class), 0);
  const HWND window = CreateWindowExW(0, window_class.lpszClassName, L"probe", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10,
                                      nullptr, nullptr, window_class.hInstance, nullptr);
  if (window == nullptr) {
    UnregisterClassW(window_class.lpszClassName, window_class.hInstance);
    GTEST_SKIP() << "no window can be created without a display";
  }

  g_setting_changed.clear();
  broadcast_environment_change();
  EXPECT_EQ(g_setting_changed, L"Environment");

  DestroyWindow(window);
  UnregisterClassW(window_class.lpszClassName, window_class.hInstance);
}

}  // namespace
}  // namespace orvelle::platform
