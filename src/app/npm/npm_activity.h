// Whether a silent npm is still moving bytes. npm prints nothing while it downloads with its
// output captured, but it streams each download into its cache and unpacks it into the
// global prefix as the bytes arrive: either folder changing is a sign of life. Folder sizes
// are the one sign that reads the same on Windows, under Wine and on Linux, whatever process
// tree npm has.
#pragma once

#include <cstdint>
#include <vector>

#include "core/file_path.h"
#include "platform/file_system.h"

namespace orvelle::app {

// Looks at each folder at most this deep in entries, so that a look stays cheap.
inline constexpr std::uint64_t ACTIVITY_ENTRY_LIMIT = 20000;

// The folders a downloading npm writes into: its cache's folder for downloads in flight
// (npm_config_cache, else the `cache` of %USERPROFILE%\.npmrc, else %LOCALAPPDATA%\npm-cache)
// and the @anthropic-ai scope of each global prefix (npm_global_prefixes()).
std::vector<core::FilePath> npm_activity_folders();

// Remembers what the folders held; changed() tells whether that is different now.
class FolderActivity {
 public:
  // Takes the first look.
  explicit FolderActivity(std::vector<core::FilePath> folders);
  // True when any folder gained or lost an entry or a byte since the last look.
  bool changed();

 private:
  std::vector<platform::TreeSize> look() const;

  std::vector<core::FilePath> folders_;
  std::vector<platform::TreeSize> last_;
};

}  // namespace orvelle::app
