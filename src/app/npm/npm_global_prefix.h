// Where npm keeps its global packages and their command shims, for removing Claude Code when
// npm itself is gone (Node.js removed first, or a broken installation) and only its files are
// left to delete.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_path.h"

namespace orvelle::app {

// The `prefix` a user's .npmrc sets ("prefix=D:\npm-global", quotes allowed), or nothing when the
// text sets none or sets it through a ${...} reference that only npm could expand.
std::optional<core::FilePath> npmrc_prefix(std::string_view npmrc_text);
// The same for any folder setting of .npmrc (`prefix`, `cache`), by its lower-case name.
std::optional<core::FilePath> npmrc_folder_setting(std::string_view npmrc_text, const std::string& name);

// The folders npm may have put global packages in, each at most once: the prefix npm is told
// to use (npm_config_prefix, else %USERPROFILE%\.npmrc), then %APPDATA%\npm, its default.
std::vector<core::FilePath> npm_global_prefixes();

}  // namespace orvelle::app
