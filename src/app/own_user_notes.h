// Our notes in the user's own key (HKCU\Software\Claude Code Orvelle): what we changed in files
// that are the user's, so that a removal takes back exactly that. A note forgotten leaves no
// trace: its value goes, and the key with it once nothing else is in it.
#pragma once

#include "platform/registry.h"

namespace orvelle::app {

void forget_own_user_note(platform::Registry& registry, const char* name);

}  // namespace orvelle::app
