// Test-only: the start-up figures that the benchmark compares between the wizard and a bare
// Win32 window — time from the creation of the process to the end of its first paint, and the
// peak working set so far. Header-only, so the baseline program measures exactly the same way
// without linking anything of ours.
#pragma once

#include <windows.h>

#include <psapi.h>

#include <cstdio>
#include <string>

namespace orvelle::ui::win32::startup_figures {

// Names the file that receives the figures; when set, the program ends after its first paint.
inline constexpr wchar_t REPORT_VARIABLE[] = L"ORVELLE_STARTUP_REPORT";

inline double ms_since_process_creation() {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return -1;
  FILETIME now{};
  GetSystemTimePreciseAsFileTime(&now);
  const auto ticks = [](const FILETIME& t) {
    return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  return static_cast<double>(ticks(now) - ticks(created)) / 10000.0;  // 100 ns units
}

inline unsigned long long peak_working_set_bytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return counters.PeakWorkingSetSize;
}

// The report file named by the environment, or "" when none is.
inline std::wstring report_file() {
  wchar_t buffer[MAX_PATH * 2];
  const DWORD n = GetEnvironmentVariableW(REPORT_VARIABLE, buffer, static_cast<DWORD>(std::size(buffer)));
  return n > 0 && n < std::size(buffer) ? std::wstring(buffer, n) : std::wstring();
}

// One line: "first_paint_ms=<ms> peak_working_set_bytes=<bytes>".
inline bool write_report(const std::wstring& file, double first_paint_ms) {
  FILE* out = _wfopen(file.c_str(), L"wb");
  if (!out) return false;
  std::fprintf(out, "first_paint_ms=%.1f peak_working_set_bytes=%llu\n", first_paint_ms, peak_working_set_bytes());
  return std::fclose(out) == 0;
}

}  // namespace orvelle::ui::win32::startup_figures
