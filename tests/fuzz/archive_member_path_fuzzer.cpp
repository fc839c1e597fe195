// A member name stored in a downloaded archive: whatever it holds, the path it is written to
// must stay inside the folder it is unpacked into, on either platform's rules.
#include "core/archive_member_path.h"
#include "fuzz_support.h"
#include "member_path_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvelle;
  const core::FilePath relative = core::archive_member_relative_path(fuzz::as_text(data, size));
  fuzz::require_inside_folder(relative);
  return 0;
}
