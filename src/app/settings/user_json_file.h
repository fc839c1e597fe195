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
#include "core/result.h"

namespace orvelle::app {

// A file's object, and whether it began with a byte-order mark.
struct UserJsonContent {
  nlohmann::ordered_json data = nlohmann::ordered_json::object();
  bool byte_order_mark = false;
};

// The file's content. An absent failure when no plain file is there (nothing, or a folder,
// which a write then fails on); a failure with the reason, in English for the log, when the
// file cannot be examined or read, or is not UTF-8 JSON whose top level is an object.
core::Result<UserJsonContent> read_user_json_file(const core::FilePath& file);

// Creates the file's folder when needed and replaces the file whole with `data` in the
// indented style, after a byte-order mark when asked. Throws platform::FileSystemError or
// platform::FileReplaceError; the old file is then unchanged.
void write_user_json_file(const core::FilePath& file, const nlohmann::ordered_json& data, bool byte_order_mark);

}  // namespace orvelle::app
