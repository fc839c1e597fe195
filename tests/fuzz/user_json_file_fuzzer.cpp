// settings.json and .claude.json as Claude Code, an editor or the user left them: a file that
// reads as usable is written back and must read as the same document with the same mark.
#include <filesystem>
#include <fstream>

#include "app/settings/user_json_file.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvelle;
  using fuzz::require;
  const core::FilePath folder = fuzz::fresh_scratch_folder();
  const core::FilePath file = folder / "settings.json";
  {
    std::ofstream out(std::filesystem::path(file), std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const auto read = app::read_user_json_file(file);
  if (!read) return 0;
  require(read->data.is_object(), "a usable file whose top level is not an object");

  const core::FilePath copy = folder / "copy" / ".claude.json";
  app::write_user_json_file(copy, read->data, read->byte_order_mark);
  const auto reread = app::read_user_json_file(copy);
  require(reread.ok(), "a written file reads as unusable");
  require(reread->data == read->data, "a written file reads as another document");
  require(reread->byte_order_mark == read->byte_order_mark, "the byte-order mark was not kept");
  return 0;
}
