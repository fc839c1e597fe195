// Fixed values that several modules share.
#pragma once

#include "app/app_identity.h"

namespace orvelle::app {

inline constexpr const char* APP_NAME = ORVELLE_APP_NAME;
inline constexpr const char* APP_VERSION = ORVELLE_APP_VERSION;

}  // namespace orvelle::app
