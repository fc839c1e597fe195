// Whether a JSON value counts as "on" where the service's documents use a value as a switch:
// false, null, 0, 0.0, "", [] and {} are off; everything else is on, including the text "false".
#pragma once

#include <nlohmann/json.hpp>

namespace orvelle::core {

bool json_truth_value(const nlohmann::ordered_json& value);

}  // namespace orvelle::core
