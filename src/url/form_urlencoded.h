#pragma once
// application/x-www-form-urlencoded parsing and serializing (WHATWG URL Standard,
// #application/x-www-form-urlencoded). Strings are UTF-8.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvan::url {

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

// #concept-urlencoded-parser: split on "&" (empty pieces skipped), name and value
// at the first "=", "+" as space, percent-decode, then UTF-8 decode with each
// invalid sequence replaced by U+FFFD. Any bytes in; always valid UTF-8 out.
QueryPairs parse_form_urlencoded(std::string_view bytes);

// The byte serializer: A-Z a-z 0-9 * - . _ stay, a space becomes "+", every other
// byte becomes "%" and two upper-case hex digits. Bytes are taken as they are.
std::string serialize_form_urlencoded_bytes(std::string_view bytes);

// #concept-urlencoded-serializer: "name=value" pairs joined by "&", each side
// through the byte serializer. Names and values are scalar value strings, so any
// invalid UTF-8 in them is first replaced by U+FFFD.
std::string serialize_form_urlencoded(const QueryPairs& pairs);

}  // namespace corvan::url
