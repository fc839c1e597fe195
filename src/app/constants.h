// Fixed values that several modules share.
#pragma once

#include "app/app_identity.h"

namespace orvelle::app {

inline constexpr const char* APP_NAME = ORVELLE_APP_NAME;
inline constexpr const char* APP_VERSION = ORVELLE_APP_VERSION;

// The two directories the installer keeps on the machine PATH, always expanded through the
// process environment before use.
inline constexpr const char* PATH_NODE_PLACEHOLDER = "%ProgramFiles%\\nodejs";
inline constexpr const char* PATH_NPM_PLACEHOLDER = "%APPDATA%\\npm";

// The folder verb key of the context-menu entry, under HKEY_LOCAL_MACHINE.
inline constexpr const char* REG_DIR_SHELL = "SOFTWARE\\Classes\\Directory\\shell\\ClaudeCode";

}  // namespace orvelle::app
