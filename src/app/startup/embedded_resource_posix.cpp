#include "app/startup/embedded_resource.h"

namespace orvelle::app {

// Native builds carry their resources as files beside the executable.
std::optional<std::string> embedded_resource(std::string_view) { return std::nullopt; }

}  // namespace orvelle::app
