// %NAME% references in text, expanded the way ExpandEnvironmentStringsW does it, so that
// the same PATH placeholders give the same result on every platform.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvelle::core {

// `lookup` gives a variable's value, or nothing when it is not set. A reference to a
// variable that is not set stays as written, both percent signs included, and scanning
// goes on after it; "%%" stays "%%"; a lone "%" without a closing one is copied unchanged.
std::string expand_percent_references(std::string_view text,
                                      const std::function<std::optional<std::string>(std::string_view name)>& lookup);

}  // namespace orvelle::core
