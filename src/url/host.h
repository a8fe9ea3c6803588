#pragma once
// Hosts of the WHATWG URL Standard (#hosts-(domains-and-ip-addresses)): their
// representation, the host parser with its IPv4 and IPv6 parsers, and the host
// serializer.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace corvan::url {

// A non-empty ASCII domain, after domain to ASCII (lower case, Punycode labels).
struct Domain {
  std::string name;
  friend bool operator==(const Domain&, const Domain&) = default;
};

struct IPv4Address {
  std::uint32_t value = 0;
  friend bool operator==(const IPv4Address&, const IPv4Address&) = default;
};

struct IPv6Address {
  std::array<std::uint16_t, 8> pieces{};
  friend bool operator==(const IPv6Address&, const IPv6Address&) = default;
};

// A non-empty ASCII string of a URL that is not special, percent-encoded as parsed.
struct OpaqueHost {
  std::string text;
  friend bool operator==(const OpaqueHost&, const OpaqueHost&) = default;
};

// The empty host: "file:///x" and "sc://" have one; it is not the same as no host.
struct EmptyHost {
  friend bool operator==(const EmptyHost&, const EmptyHost&) = default;
};

using Host = std::variant<Domain, IPv4Address, IPv6Address, OpaqueHost, EmptyHost>;

// #concept-host-parser. Input is a scalar value string; is_opaque is true for URLs
// that are not special. nullopt is failure.
std::optional<Host> parse_host(std::u32string_view input, bool is_opaque = false);

// #concept-host-serializer: an ASCII string that parses back to the same host.
std::string serialize_host(const Host& host);

// The pieces of the host parser, exposed for their own tests.

// #ends-in-a-number-checker on a non-empty ASCII string.
bool ends_in_a_number(std::string_view input);

// #ipv4-number-parser: the number (capped just above 2^32, which is out of range
// anyway) and whether it was written in hex or octal. nullopt is failure.
std::optional<std::pair<std::uint64_t, bool>> parse_ipv4_number(std::string_view input);

// #concept-ipv4-parser.
std::optional<IPv4Address> parse_ipv4(std::string_view input);

// #concept-ipv6-parser, on the text between the brackets.
std::optional<IPv6Address> parse_ipv6(std::u32string_view input);

// #concept-opaque-host-parser. An empty input gives the empty host.
std::optional<Host> parse_opaque_host(std::u32string_view input);

std::string serialize_ipv4(IPv4Address address);
std::string serialize_ipv6(const IPv6Address& address);  // without the brackets

}  // namespace corvan::url
