// A self-update's release archive as a mirror may hand it over: listing its members and
// unpacking the executable must neither crash nor write outside the folder chosen.
#include <filesystem>
#include <fstream>

#include "app/update/update_archive.h"
#include "app/update/updater.h"
#include "core/archive_member_path.h"
#include "fuzz_support.h"
#include "member_path_check.h"
#include "platform/atomic_file.h"
#include "platform/file_system.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvelle;
  using fuzz::require;
  const core::FilePath folder = fuzz::fresh_scratch_folder();
  const core::FilePath zip = folder / "update.zip";
  {
    std::ofstream out(std::filesystem::path(zip), std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  std::vector<std::string> names;
  try {
    names = app::archive_member_names(zip);
  } catch (const app::UpdateError&) {
    return 0;
  }
  for (const std::string& name : names) fuzz::require_inside_folder(core::archive_member_relative_path(name));

  const core::FilePath target = folder / "unpacked";
  platform::create_directories(target);
  try {
    const core::FilePath written = app::extract_first_executable(zip, target);
    const std::string prefix = target.utf8() + "/";
    require(written.utf8().starts_with(prefix), "the executable was written outside the folder");
    fuzz::require_inside_folder(core::FilePath(written.utf8().substr(prefix.size())));
    require(platform::is_regular_file(written), "the path returned holds no file");
  } catch (const app::UpdateError&) {
  } catch (const platform::FileSystemError&) {
  } catch (const platform::FileReplaceError&) {
  }
  // Nothing beside the archive and the folder it was unpacked into.
  for (const core::FilePath& entry : platform::directory_entries(folder)) {
    require(entry == zip || entry == target, "unpacking left a file outside its folder");
  }
  return 0;
}
