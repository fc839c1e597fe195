// The program's display name and version as preprocessor texts, so that the resource
// script (version resource) and the C++ constants share one definition.
#pragma once

#define ORVELLE_APP_NAME "Claude Code Orvelle"
#define ORVELLE_APP_VERSION "1.2"
#define ORVELLE_APP_VERSION_MAJOR 1
#define ORVELLE_APP_VERSION_MINOR 2
