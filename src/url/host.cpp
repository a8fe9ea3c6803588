#include "url/host.h"

#include <vector>

#include "url/code_points.h"
#include "url/idna.h"
#include "url/percent_encoding.h"

namespace corvan::url {
namespace {

constexpr char32_t kEof = 0xFFFFFFFF;

// Any number at or above this is out of range for every IPv4 part; larger values
// are capped here so that long digit strings cannot overflow.
constexpr std::uint64_t kIpv4NumberCap = (std::uint64_t{1} << 32) + 1;

bool is_forbidden_host_code_point(char32_t c) {
  switch (c) {
    case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':':
    case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

std::vector<std::string_view> strictly_split(std::string_view input, char delimiter) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = input.find(delimiter, start);
    if (end == std::string_view::npos) {
      parts.push_back(input.substr(start));
      return parts;
    }
    parts.push_back(input.substr(start, end - start));
    start = end + 1;
  }
}

// A host result built in place (copying a finished variant into the optional
// trips GCC 12's -Wmaybe-uninitialized under the sanitizers).
template <typename Kind>
std::optional<Host> host_result(Kind kind) {
  return std::optional<Host>(std::in_place, std::in_place_type<Kind>, std::move(kind));
}

}  // namespace

bool ends_in_a_number(std::string_view input) {
  // #ends-in-a-number-checker 2-4: the last label, ignoring one trailing dot.
  if (!input.empty() && input.back() == '.') input.remove_suffix(1);
  const std::size_t dot = input.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? input : input.substr(dot + 1);
  // #ends-in-a-number-checker 5: all ASCII digits.
  if (!last.empty()) {
    bool all_digits = true;
    for (const char c : last) {
      all_digits = all_digits && is_ascii_digit(static_cast<unsigned char>(c));
    }
    if (all_digits) return true;
  }
  // #ends-in-a-number-checker 6: "0x" and hex digits is a number too.
  return parse_ipv4_number(last).has_value();
}

std::optional<std::pair<std::uint64_t, bool>> parse_ipv4_number(std::string_view input) {
  // #ipv4-number-parser 1
  if (input.empty()) return std::nullopt;
  bool validation_error = false;
  unsigned radix = 10;
  // #ipv4-number-parser 4: "0x" or "0X" means hexadecimal.
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    validation_error = true;
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    // #ipv4-number-parser 5: a leading zero means octal.
    validation_error = true;
    input.remove_prefix(1);
    radix = 8;
  }
  // #ipv4-number-parser 6: "0x" alone is zero.
  if (input.empty()) return std::pair{std::uint64_t{0}, true};
  std::uint64_t output = 0;
  for (const char ch : input) {
    const auto c = static_cast<unsigned char>(ch);
    unsigned digit = 0;
    // #ipv4-number-parser 7: only digits of the radix.
    if (radix == 16 && is_ascii_hex_digit(c)) {
      digit = hex_value(c);
    } else if (is_ascii_digit(c) && static_cast<unsigned>(c - '0') < radix) {
      digit = static_cast<unsigned>(c - '0');
    } else {
      return std::nullopt;
    }
    // #ipv4-number-parser 8, capped (see kIpv4NumberCap).
    output = output * radix + digit;
    if (output > kIpv4NumberCap) output = kIpv4NumberCap;
  }
  return std::pair{output, validation_error};
}

std::optional<IPv4Address> parse_ipv4(std::string_view input) {
  // #concept-ipv4-parser 1-2: split on dots; one trailing dot is allowed.
  std::vector<std::string_view> parts = strictly_split(input, '.');
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  // #concept-ipv4-parser 4: more than four parts fail.
  if (parts.size() > 4) return std::nullopt;
  // #concept-ipv4-parser 5-6: every part must be a number.
  std::vector<std::uint64_t> numbers;
  for (const std::string_view part : parts) {
    const auto result = parse_ipv4_number(part);
    if (!result) return std::nullopt;
    numbers.push_back(result->first);
  }
  // #concept-ipv4-parser 8: all but the last part fit in a byte.
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  // #concept-ipv4-parser 9: the last part fills the remaining bytes.
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return std::nullopt;
  // #concept-ipv4-parser 10-13
  std::uint64_t ipv4 = numbers.back();
  for (std::size_t counter = 0; counter + 1 < numbers.size(); ++counter) {
    ipv4 += numbers[counter] << (8 * (3 - counter));
  }
  return IPv4Address{static_cast<std::uint32_t>(ipv4)};
}

std::optional<IPv6Address> parse_ipv6(std::u32string_view input) {
  // #concept-ipv6-parser 1-4
  IPv6Address address;
  auto& pieces = address.pieces;
  std::size_t piece_index = 0;
  std::optional<std::size_t> compress;
  std::size_t pointer = 0;
  const auto c = [&] { return pointer < input.size() ? input[pointer] : kEof; };
  const auto remaining_starts_with = [&](char32_t ch) {
    return pointer + 1 < input.size() && input[pointer + 1] == ch;
  };

  // #concept-ipv6-parser 5: a leading "::".
  if (c() == ':') {
    if (!remaining_starts_with(':')) return std::nullopt;
    pointer += 2;
    ++piece_index;
    compress = piece_index;
  }
  // #concept-ipv6-parser 6
  while (c() != kEof) {
    // 6.1: at most eight pieces.
    if (piece_index == 8) return std::nullopt;
    // 6.2: "::" compresses, once.
    if (c() == ':') {
      if (compress) return std::nullopt;
      ++pointer;
      ++piece_index;
      compress = piece_index;
      continue;
    }
    // 6.3-6.4: up to four hex digits.
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && is_ascii_hex_digit(c())) {
      value = value * 0x10 + hex_value(c());
      ++pointer;
      ++length;
    }
    // 6.5: an IPv4 address in the last two pieces.
    if (c() == '.') {
      if (length == 0) return std::nullopt;
      pointer -= length;
      if (piece_index > 6) return std::nullopt;
      int numbers_seen = 0;
      while (c() != kEof) {
        std::optional<unsigned> ipv4_piece;
        // 6.5.5.2: dots between the four numbers only.
        if (numbers_seen > 0) {
          if (c() == '.' && numbers_seen < 4) {
            ++pointer;
          } else {
            return std::nullopt;
          }
        }
        // 6.5.5.3
        if (!is_ascii_digit(c())) return std::nullopt;
        // 6.5.5.4: a decimal number without leading zero, at most 255.
        while (is_ascii_digit(c())) {
          const auto number = static_cast<unsigned>(c() - '0');
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            return std::nullopt;
          } else {
            ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) return std::nullopt;
          ++pointer;
        }
        // 6.5.5.5-6.5.5.7
        pieces[piece_index] = static_cast<std::uint16_t>(pieces[piece_index] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      // 6.5.6
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (c() == ':') {
      // 6.6: a ":" must be followed by something.
      ++pointer;
      if (c() == kEof) return std::nullopt;
    } else if (c() != kEof) {
      // 6.7
      return std::nullopt;
    }
    // 6.9-6.10
    pieces[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  if (compress) {
    // #concept-ipv6-parser 7: move the pieces after "::" to the end.
    std::size_t swaps = piece_index - *compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(pieces[piece_index], pieces[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    // #concept-ipv6-parser 8
    return std::nullopt;
  }
  return address;
}

std::optional<Host> parse_opaque_host(std::u32string_view input) {
  // #concept-opaque-host-parser 1
  for (const char32_t c : input) {
    if (is_forbidden_host_code_point(c)) return std::nullopt;
  }
  // #concept-opaque-host-parser 4
  std::string text = utf8_percent_encode(input, EncodeSet::c0_control);
  if (text.empty()) return host_result(EmptyHost{});
  return host_result(OpaqueHost{std::move(text)});
}

std::optional<Host> parse_host(std::u32string_view input, bool is_opaque) {
  // #concept-host-parser 1: "[...]" is an IPv6 address.
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']') return std::nullopt;
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    return host_result(*address);
  }
  // #concept-host-parser 2
  if (is_opaque) return parse_opaque_host(input);
  // #concept-host-parser 3: callers never pass the empty string here.
  if (input.empty()) return std::nullopt;
  // #concept-host-parser 5: percent-decode, then UTF-8 decode.
  const std::u32string domain = decode_utf8(percent_decode(encode_utf8(input)));
  // #concept-host-parser 6-7
  std::optional<std::string> ascii_domain = parse_domain(domain);
  if (!ascii_domain) return std::nullopt;
  // #concept-host-parser 8: a domain that ends in a number must be an IPv4 address.
  if (ends_in_a_number(*ascii_domain)) {
    const auto address = parse_ipv4(*ascii_domain);
    if (!address) return std::nullopt;
    return host_result(*address);
  }
  // #concept-host-parser 9
  return host_result(Domain{std::move(*ascii_domain)});
}

std::string serialize_ipv4(IPv4Address address) {
  // #concept-ipv4-serializer
  std::string output;
  for (int shift = 24; shift >= 0; shift -= 8) {
    output += std::to_string((address.value >> shift) & 0xFF);
    if (shift != 0) output.push_back('.');
  }
  return output;
}

namespace {

// #find-the-ipv6-address-compressed-piece-index: the first longest run of two or
// more zero pieces.
std::optional<std::size_t> compressed_piece_index(const IPv6Address& address) {
  std::optional<std::size_t> longest_index;
  std::size_t longest_size = 1;
  std::optional<std::size_t> found_index;
  std::size_t found_size = 0;
  for (std::size_t piece_index = 0; piece_index < address.pieces.size(); ++piece_index) {
    if (address.pieces[piece_index] != 0) {
      if (found_size > longest_size) {
        longest_index = found_index;
        longest_size = found_size;
      }
      found_index.reset();
      found_size = 0;
    } else {
      if (!found_index) found_index = piece_index;
      ++found_size;
    }
  }
  if (found_size > longest_size) return found_index;
  return longest_index;
}

}  // namespace

std::string serialize_ipv6(const IPv6Address& address) {
  // #concept-ipv6-serializer
  static constexpr char kLowerHex[] = "0123456789abcdef";
  std::string output;
  const std::optional<std::size_t> compress = compressed_piece_index(address);
  bool ignore0 = false;
  for (std::size_t piece_index = 0; piece_index < address.pieces.size(); ++piece_index) {
    const std::uint16_t piece = address.pieces[piece_index];
    // 4.1-4.2: skip the zeros of the compressed run.
    if (ignore0 && piece == 0) continue;
    ignore0 = false;
    // 4.3: the compressed run becomes "::" (or ":" after a previous piece's ":").
    if (compress == piece_index) {
      output += piece_index == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    // 4.4: shortest lower-case hex.
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned digit = (piece >> shift) & 0xF;
      if (digit != 0 || started || shift == 0) {
        output.push_back(kLowerHex[digit]);
        started = true;
      }
    }
    if (piece_index != 7) output.push_back(':');
  }
  return output;
}

std::string serialize_host(const Host& host) {
  // #concept-host-serializer
  if (const auto* ipv4 = std::get_if<IPv4Address>(&host)) return serialize_ipv4(*ipv4);
  if (const auto* ipv6 = std::get_if<IPv6Address>(&host)) return "[" + serialize_ipv6(*ipv6) + "]";
  if (const auto* domain = std::get_if<Domain>(&host)) return domain->name;
  if (const auto* opaque = std::get_if<OpaqueHost>(&host)) return opaque->text;
  return {};
}

}  // namespace corvan::url
