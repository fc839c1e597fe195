// What Windows keeps of a file's owner and access list, for tests of folders only
// administrators may change. Windows only.
#pragma once

#include <filesystem>
#include <string>

namespace orvelle::test_kit {

// False under Wine, which keeps no owner or access list of its own for a file: it reports ones
// made up from the Unix permissions, whatever was set.
bool keeps_security_descriptors();

// The owner and access list of `path` in SDDL ("O:BAD:P(A;OICI;FA;;;BA)..."); "" when they
// cannot be read.
std::wstring owner_and_dacl(const std::filesystem::path& path);

}  // namespace orvelle::test_kit
