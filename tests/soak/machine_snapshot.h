// What the soak compares after every cycle: the state of the places an installation, repair or
// removal touches, as one sorted map of items ("reg:...", "file:...", "json:...", "proc:...")
// to their content, so that two snapshots differ exactly where the machine does.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/file_path.h"

namespace orvelle::soak {

struct RegistryPlace {
  bool machine;  // HKLM, else HKCU
  std::string key;
};

// A JSON file of the user's, of which only the members not in `ours` ("a" or "a.b") are
// compared: what we own in it may stay (Claude Code's own state) and its layout may change.
struct UserJsonFile {
  core::FilePath file;
  std::vector<std::string> ours;
};

struct SnapshotPlaces {
  std::vector<RegistryPlace> registry;  // each key with all its values and subkeys
  std::vector<core::FilePath> folders;  // each folder with every file and folder in it
  std::vector<UserJsonFile> user_json;
  bool processes = true;  // the names of the running programs, counted
};

using Snapshot = std::map<std::string, std::string>;

Snapshot take_snapshot(const SnapshotPlaces& places);

// One line for each item added, removed or changed from `before` to `after`.
std::vector<std::string> snapshot_differences(const Snapshot& before, const Snapshot& after);

// Only the items whose name starts with `prefix`.
Snapshot items_starting(const Snapshot& snapshot, const std::string& prefix);

}  // namespace orvelle::soak
