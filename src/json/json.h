#pragma once
// Strict JSON reading and the compact writer of the state files, over nlohmann::json
// (objects are std::map: members always in ascending byte order of their names).

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace corvan::json {

using Json = nlohmann::json;

inline constexpr int kMaxDepth = 128;

// One JSON value with nothing but white space around it. Only valid UTF-8, nesting
// of at most kMaxDepth arrays and objects, finite numbers. Integers written without
// fraction or exponent stay integers. nullopt on any error; never throws.
//
// Where RFC 8259 leaves the choice: a repeated object key keeps its last value; an
// integer beyond 64 bits reads as a double; a number that underflows reads as zero
// or a subnormal, one that overflows is an error; "-0" is the integer 0; a byte
// order mark is an error (it is not white space).
std::optional<Json> parse_strict(std::string_view text);

// Compact text, no trailing newline: members in byte order, strings escaped only
// where they must be (quote, backslash, controls below U+0020 as \b \t \n \f \r or
// \u00xx), doubles in shortest round-trip form with ".0" after integral values.
// Never throws.
//
// Doubles are laid out as Python's repr does: plain notation when the exponent of
// the first significant digit is -4 to 15 (0.0001, 520.0, 1000000000000000.0),
// otherwise "e", a sign and at least two exponent digits (1e+16, 1.5e-05).
// What only a caller can put in a Json: NaN, infinities and discarded values are
// written as null, binary values as {"bytes":[...],"subtype":n}, and ill-formed
// UTF-8 in strings as U+FFFD. Gives an empty text only if memory runs out.
std::string write_compact(const Json& value);

}  // namespace corvan::json
