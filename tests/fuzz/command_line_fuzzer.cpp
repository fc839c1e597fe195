// Command lines built from outside text (paths, keys, versions) for programs that split them
// with the Windows rules: the arguments must arrive exactly as given. The input's NUL bytes
// separate the arguments; the whole input is also split as a received command line.
#include "core/command_line.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvelle;
  using fuzz::require;
  const std::string_view input = fuzz::as_text(data, size);
  (void)core::split_windows_arguments(input);

  std::vector<std::string> arguments;
  for (std::string_view piece : fuzz::split_input(input, '\0', 16)) arguments.emplace_back(piece);
  require(core::split_windows_arguments(core::join_windows_command_line(arguments)) == arguments,
          "joined arguments split back otherwise");
  for (const std::string& argument : arguments) {
    const std::vector<std::string> one{argument};
    require(core::split_windows_arguments(core::quote_windows_argument_always(argument)) == one,
            "an always-quoted argument splits back otherwise");
  }
  return 0;
}
