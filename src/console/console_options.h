// The command line of the `orvelle` console program: one command word, then "--name value"
// options. Which options a command accepts is fixed per command, so a typing mistake is an
// error rather than an option quietly ignored.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"

namespace orvelle::console {

struct ConsoleOptions {
  std::string command;
  std::map<std::string, std::string> values;  // option name without "--" -> value ("" for a switch)

  bool has(const std::string& name) const { return values.contains(name); }

  std::optional<std::string> get(const std::string& name) const;
  std::string get_or(const std::string& name, const std::string& fallback) const;
};

// Its text is shown to the user before the usage text; it never holds an option's value, since
// a value may be an API key.
class UsageError : public core::Error {
 public:
  using core::Error::Error;
};

// The commands and the options each takes.
const std::map<std::string, std::vector<std::string>>& console_commands();

// The options that are switches: present or not, followed by no value.
bool is_console_switch(const std::string& name);

// Parses `args` (without the program name). Throws UsageError for no or an unknown command, an
// option the command does not take, an option given twice, or an option without its value.
ConsoleOptions parse_console_options(const std::vector<std::string>& args);

// The help text listing every command.
std::string console_usage();

}  // namespace orvelle::console
