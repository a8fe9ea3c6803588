#pragma once
// How the writer spells a double.

#include <string>

namespace corvan::json {

// The shortest decimal digits that read back as the same double (round to nearest),
// laid out as Python's repr lays them out: plain notation when the decimal exponent
// of the first digit is -4 to 15, with ".0" after an integral value (520.0, -0.0,
// 0.0001, 1000000000000000.0); otherwise scientific notation with the digits, "e",
// a sign and at least two exponent digits (1e+16, 1.5e-05, 5e-324).
// Only for finite values: the writer never hands it NaN or an infinity.
std::string double_text(double value);

}  // namespace corvan::json
