// What the system's HTTP stack manages on its own: fetches a URL with nothing but WinHTTP calls
// (one 64 KiB WinHttpReadData after another, no file, no progress), and prints MiB/s. Beside our
// downloader's figure it tells how much of a gap is ours and how much the stack's.
//
//   orvelle_bare_winhttp_fetch URL
#include <windows.h>

#include <winhttp.h>

#include <cstdio>
#include <string>
#include <vector>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: orvelle_bare_winhttp_fetch URL\n");
    return 2;
  }
  std::wstring url = argv[1];
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = parts.dwUrlPathLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) return 1;
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  const std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);

  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  HINTERNET session = WinHttpOpen(L"bench", WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0);
  HINTERNET connection = session ? WinHttpConnect(session, host.c_str(), parts.nPort, 0) : nullptr;
  HINTERNET request =
      connection ? WinHttpOpenRequest(connection, L"GET", path.c_str(), nullptr, nullptr, nullptr, 0) : nullptr;
  if (!request || !WinHttpSendRequest(request, nullptr, 0, nullptr, 0, 0, 0) ||
      !WinHttpReceiveResponse(request, nullptr)) {
    std::fprintf(stderr, "request failed: %lu\n", GetLastError());
    return 1;
  }
  std::vector<char> buffer(65536);
  unsigned long long total = 0;
  for (;;) {
    DWORD got = 0;
    if (!WinHttpReadData(request, buffer.data(), static_cast<DWORD>(buffer.size()), &got)) return 1;
    if (got == 0) break;
    total += got;
  }
  QueryPerformanceCounter(&end);
  WinHttpCloseHandle(request);
  WinHttpCloseHandle(connection);
  WinHttpCloseHandle(session);
  const double seconds = double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart);
  std::printf("%.1f\n", double(total) / 1048576.0 / seconds);
  return 0;
}
