// How a floating-point JSON number is written back: the shortest text that reads back as the
// same double, laid out as the service's and the settings file's other writers lay it out
// ("1.0", "0.0001", "1e-05", "1e+16", "-0.0"), so a number the user wrote survives a rewrite
// in the form those tools would give it.
#pragma once

#include <string>

namespace orvelle::core {

// Decimal notation with at least one digit after the point when the decimal exponent is
// between -4 and 15, otherwise d[.ddd]e±XX with at least two exponent digits. Not-a-number and
// the infinities, which JSON cannot hold, come out as "NaN", "Infinity" and "-Infinity".
std::string json_float_text(double value);

}  // namespace orvelle::core
