#include "kit/forwarding_script.h"

#include "kit/temp_dir.h"

namespace orvelle::test_kit {

void write_forwarding_script(const core::FilePath& script, const std::string& program) {
  // No exec: the shell stays as the program's parent, as cmd.exe does for npm.cmd. No
  // dirname either: the caller's PATH may not lead to it.
  write_file(script, "#!/bin/sh\n\"${0%/*}/" + program + "\" \"$@\"\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
}

}  // namespace orvelle::test_kit
