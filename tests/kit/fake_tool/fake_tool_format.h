// The files fake_tool shares with the tests that drive it, all beside the fake_tool copy
// named <name> (node, git, npm, ...):
//
//   <name>.fake        what to do, one "key=value" action a line, run in order:
//                        stdout=TEXT / stderr=TEXT     write TEXT (escaped, see below)
//                        sleep_ms=N                    stay silent for N ms
//                        repeat_stdout=COUNT,MS,TEXT   write TEXT COUNT times, MS apart
//                        spawn_grandchild_ms=N         leave a child behind that holds our
//                                                      output open for N ms, then writes
//                                                      <name>.grandchild and ends
//                        record_env=NAME               also record this variable
//                        record_exists=PATH            also record whether that file or
//                                                      folder is there (escaped UTF-8 path)
//                        grow_file=COUNT,MS,PATH       append 4096 bytes to that file COUNT
//                                                      times, MS apart, holding it open
//                                                      throughout as a download in progress
//                                                      does (its folders are made first)
//                        remove_file=PATH              delete that file (escaped UTF-8 path),
//                                                      as an uninstaller removes a program
//                        copy_file=FROM|TO             copy a file (escaped UTF-8 paths), making
//                                                      TO's folders, as npm puts a package in place
//                        hold_operation_lock=MS        take the machine's operation lock, waiting
//                                                      up to MS, and keep it to the end; writes
//                                                      "held" or "not held" and a line break
//                        only_with_arg=TEXT            the lines after it apply only to runs with
//                                                      an argument TEXT (empty: to every run again)
//                        exit_if_arg=N,TEXT            the exit code when an argument is TEXT
//                                                      (npm --version works, npm uninstall fails)
//                        exit_first_calls=COUNT,N      the exit code for the first COUNT runs
//                                                      (counted in <name>.calls), as msiexec
//                                                      answers while another installation runs
//                        exit=N                        the exit code (0 when absent)
//                        record_calls=0                keep no <name>.calls, as a program
//                                                      that must leave no file of its own
//                      No file: print nothing and exit with 0.
//   <name>.calls       one record appended per run:
//                        call / cmdline=LINE / arg=A (one line each) / cwd=DIR /
//                        env=NAME=V or unset=NAME / exists=0|1,PATH / end
//
// TEXT and recorded values are escaped so that each fits on one line: "\\" for a
// backslash, "\n", "\r", "\t", and "\xHH" for any other byte.
#pragma once

#include <string>
#include <string_view>

namespace orvelle::test_kit::fake_tool_format {

inline constexpr std::string_view INSTRUCTION_SUFFIX = ".fake";
inline constexpr std::string_view CALLS_SUFFIX = ".calls";
inline constexpr std::string_view GRANDCHILD_SUFFIX = ".grandchild";
// fake_tool started with this first argument is the grandchild itself.
inline constexpr std::string_view GRANDCHILD_FLAG = "--fake-tool-grandchild";

inline std::string escape(std::string_view text) {
  static const char* const hex = "0123456789ABCDEF";
  std::string out;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\x";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else {
          out += ch;
        }
    }
  }
  return out;
}

inline std::string unescape(std::string_view text) {
  const auto hex_value = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char e = text[++i];
    if (e == 'n') out += '\n';
    else if (e == 'r') out += '\r';
    else if (e == 't') out += '\t';
    else if (e == 'x' && i + 2 < text.size() + 0 && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += e;
    }
  }
  return out;
}

}  // namespace orvelle::test_kit::fake_tool_format
