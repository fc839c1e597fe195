#include "kit/forwarding_script.h"

#include "kit/temp_dir.h"

namespace orvelle::test_kit {

void write_forwarding_script(const core::FilePath& script, const std::string& program) {
  // %~dp0 rather than a written-out folder: cmd reads scripts in the OEM code page.
  write_file(script, "@echo off\r\n\"%~dp0" + program + ".exe\" %*\r\nexit /b %ERRORLEVEL%\r\n");
}

}  // namespace orvelle::test_kit
