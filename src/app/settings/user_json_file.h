// One of Claude Code's JSON files in the user's profile (settings.json, .claude.json), read
// whole and replaced whole.
//
// A file may start with a UTF-8 byte-order mark (Windows PowerShell 5.1 and older Notepad
// write one); Claude Code reads such a file, so it is read as the JSON it holds, and the mark
// is written back with the new content so that nothing but the changed members differs.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "core/file_path.h"

namespace orvelle::app {

// What is at a path before a change.
struct UserJsonFile {
  enum class State { absent, usable, unusable };
  State state = State::absent;
  nlohmann::ordered_json data = nlohmann::ordered_json::object();  // the file's object when usable
  std::string problem;                                             // why an existing file is unusable
  bool byte_order_mark = false;
};

// Absent when nothing is there; unusable (with the reason, in English for the log) when the
// path is not a plain file, cannot be read, or is not UTF-8 JSON whose top level is an object.
UserJsonFile read_user_json_file(const core::FilePath& file);

// Creates the file's folder when needed and replaces the file whole with `data` in the
// indented style, after a byte-order mark when asked. Throws platform::FileSystemError or
// platform::FileReplaceError; the old file is then unchanged.
void write_user_json_file(const core::FilePath& file, const nlohmann::ordered_json& data, bool byte_order_mark);

}  // namespace orvelle::app
