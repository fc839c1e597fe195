// The scalar part of our JSON writers: numbers, booleans and null written the same way by the
// indented settings-file writer and the one-line request writer, strings through the writer's
// own literal rule (non-ASCII kept, or escaped).
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace orvelle::core {

using JsonStringLiteral = std::string (*)(std::string_view);

// Appends `value` when it is not an object or array and returns true; returns false (and
// appends nothing) for a container, which the caller lays out itself.
bool append_json_scalar(const nlohmann::ordered_json& value, JsonStringLiteral string_literal, std::string& out);

}  // namespace orvelle::core
