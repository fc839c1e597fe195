#include "platform/own_arguments.h"

#include <windows.h>

#include <shellapi.h>

#include "core/utf.h"

namespace orvelle::platform {

std::vector<std::string> own_arguments() {
  std::vector<std::string> args;
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!argv) return args;
  for (int i = 1; i < count; ++i) args.push_back(core::wide_to_utf8(argv[i]));
  LocalFree(argv);
  return args;
}

std::string own_command_line() { return core::wide_to_utf8(GetCommandLineW()); }

}  // namespace orvelle::platform
