// Whether a JSON value counts as true where a document's value is read as a switch or as "is
// anything there": the service's switches, the release index's "lts", the sections of the
// settings defaults. false, null, 0, 0.0, "", [] and {} are false; everything else is true,
// including the text "false".
#pragma once

#include <nlohmann/json.hpp>

namespace orvelle::core {

bool json_truth_value(const nlohmann::ordered_json& value);

}  // namespace orvelle::core
