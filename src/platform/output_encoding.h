// How the bytes a child program writes are turned into UTF-8 text.
#pragma once

namespace orvelle::platform {

enum class OutputEncoding {
  // The ANSI code page on Windows, as console programs write by default; unchanged elsewhere.
  ansi_code_page,
  // UTF-8, as Node.js programs (npm among them) write whatever the code page. A line that is not
  // valid UTF-8 came from something else (a program npm ran) and is read as ansi_code_page.
  utf8,
};

}  // namespace orvelle::platform
