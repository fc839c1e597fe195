// The provider a deployment gives every user of the PC: read from the file named on the
// command line (`orvelle install --provider-file FILE`), a JSON object
//   {"name": "...", "base_url": "https://...", "api_key": "...", "default_model": "...",
//    "opus_model": "...", "sonnet_model": "...", "haiku_model": "...", "context_window": 128000}
// of which base_url and api_key are required (the others as in the service's provider presets).
//
// With a user signed in it is saved for them at once. With nobody signed in it is kept beside
// the program in machine_program_folder() (user_setup_registration.h), which only administrators
// can change and the PC's users can read, and each user's setup saves it for them. The key is
// one the deployment hands to every user of the PC, and each user's own settings file holds it
// as Claude Code reads it; the machine copy hides it from nobody who will not get it anyway.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/error.h"
#include "core/file_path.h"

namespace orvelle::app {

inline constexpr const char* DEPLOYED_PROVIDER_FILE = "provider.json";

class ProviderFileError : public core::Error {
 public:
  using core::Error::Error;
};

struct DeployedProvider {
  std::string name;
  std::string base_url;
  std::string api_key;
  std::string default_model;
  std::string opus_model;
  std::string sonnet_model;
  std::string haiku_model;
  std::optional<std::uint64_t> context_window;

  bool operator==(const DeployedProvider&) const = default;
};

// Parses the file's text. Throws ProviderFileError naming what is wrong (never the key): not a
// JSON object, base_url or api_key missing or empty, a member that is not text, a
// context_window that is not a whole number of tokens in range (context_window.h).
DeployedProvider parse_deployed_provider(const std::string& text);

// Reads and parses the file at `path`; throws ProviderFileError when it cannot be read.
DeployedProvider read_deployed_provider(const core::FilePath& path);

// The file's text for `provider`, as parse_deployed_provider reads it.
std::string deployed_provider_text(const DeployedProvider& provider);

// Keeps `provider` in the machine folder, replacing an earlier one.
void store_deployed_provider(const DeployedProvider& provider);

// The one kept in `folder`: each user's setup runs the copy in the machine folder and reads the
// one beside it. Nothing when there is none; throws ProviderFileError for one that cannot be used.
std::optional<DeployedProvider> kept_deployed_provider(const core::FilePath& folder);

// Saves it as the session user's provider (settings.json); throws SettingsError.
void save_deployed_provider(const DeployedProvider& provider);

}  // namespace orvelle::app
