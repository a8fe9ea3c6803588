#pragma once
// The domain parser of the WHATWG URL Standard (#idna): domain to ASCII through
// Unicode IDNA Compatibility Processing (UTS #46, from ICU).

#include <optional>
#include <string>
#include <string_view>

namespace corvan::url {

// #concept-domain-to-ascii with beStrict false: UTS #46 ToASCII (CheckHyphens off,
// CheckBidi and CheckJoiners on, UseSTD3ASCIIRules off, nontransitional,
// VerifyDnsLength off); ASCII without "xn--" labels is only lower-cased. nullopt
// is failure: an IDNA error, an empty result, or a forbidden domain code point.
std::optional<std::string> parse_domain(std::u32string_view domain);

}  // namespace corvan::url
