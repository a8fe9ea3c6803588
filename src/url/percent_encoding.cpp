/*
 * Turns code points into percent-encoded UTF-8 text, and percent-encoded text back into bytes. The
 * encode sets are nested predicates, so a character added to one also reaches the sets built on
 * it. in_encode_set picks the predicate, append_utf8_percent_encoded applies it to one code point,
 * and utf8_percent_encode does so for a whole string. Decoding consults no set.
 */
#include "url/percent_encoding.h"

#include "url/code_points.h"

namespace corvan::url {
namespace {

bool in_c0_control_set(char32_t c) { return is_c0_control(c) || c > 0x7E; }

bool in_query_set(char32_t c) {
  return in_c0_control_set(c) || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
}

bool in_path_set(char32_t c) {
  return in_query_set(c) || c == '?' || c == '^' || c == '`' || c == '{' || c == '}';
}

bool in_userinfo_set(char32_t c) {
  // The range '[' to ']' is three characters, because the backslash lies between the brackets.
  return in_path_set(c) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
         (c >= '[' && c <= ']') || c == '|';
}

// This is the first set to hold '%' (in the range '$' to '&'), so "%41" becomes "%2541" here,
// while the userinfo set leaves it as "%41".
bool in_component_set(char32_t c) {
  return in_userinfo_set(c) || (c >= '$' && c <= '&') || c == '+' || c == ',';
}

}  // namespace

bool in_encode_set(char32_t c, EncodeSet set) {
  switch (set) {
    case EncodeSet::c0_control:
      return in_c0_control_set(c);
    case EncodeSet::fragment:
      return in_c0_control_set(c) || c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::query:
      return in_query_set(c);
    case EncodeSet::special_query:
      return in_query_set(c) || c == '\'';
    case EncodeSet::path:
      return in_path_set(c);
    case EncodeSet::userinfo:
      return in_userinfo_set(c);
    case EncodeSet::component:
      return in_component_set(c);
    case EncodeSet::form_urlencoded:
      return in_component_set(c) || c == '!' || (c >= '\'' && c <= ')') || c == '~';
  }
  // Reached only by a value that is no enumerator; it then encodes everything.
  return true;
}

void append_percent_encoded_byte(std::string& out, unsigned char byte) {
  static constexpr char kUpperHex[] = "0123456789ABCDEF";
  out.push_back('%');
  out.push_back(kUpperHex[byte >> 4]);
  out.push_back(kUpperHex[byte & 0xF]);
}

void append_utf8_percent_encoded(std::string& out, char32_t code_point, EncodeSet set) {
  // #string-percent-encode-after-encoding, for UTF-8: every set holds all non-ASCII
  // code points, so a non-ASCII scalar value is always encoded byte by byte.
  if (set == EncodeSet::form_urlencoded && code_point == ' ') {
    out.push_back('+');
    return;
  }
  if (!in_encode_set(code_point, set)) {
    // The cast loses nothing: code points above U+007E are in every set, so what gets here is
    // ASCII.
    out.push_back(static_cast<char>(code_point));
    return;
  }
  std::string bytes;
  append_utf8(bytes, code_point);
  // U+00E9 is C3 A9 in UTF-8 and gives "%C3%A9".
  for (const char byte : bytes) append_percent_encoded_byte(out, static_cast<unsigned char>(byte));
}

std::string utf8_percent_encode(std::u32string_view input, EncodeSet set) {
  std::string out;
  out.reserve(input.size());
  for (const char32_t c : input) append_utf8_percent_encoded(out, c, set);
  return out;
}

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  const auto hex_at = [&input](std::size_t i) {
    return i < input.size() && is_ascii_hex_digit(static_cast<unsigned char>(input[i]));
  };
  // A single pass: "%2541" gives "%41", not "A", because decoded bytes are not looked at again. A
  // cut-off "%4" at the end stays.
  for (std::size_t i = 0; i < input.size(); ++i) {
    // #percent-decode 2.1-2.2: anything but "%" and two hex digits is kept as it is.
    if (input[i] != '%' || !hex_at(i + 1) || !hex_at(i + 2)) {
      out.push_back(input[i]);
      continue;
    }
    // #percent-decode 2.3: the two hex digits give the byte; skip them.
    const unsigned value = hex_value(static_cast<unsigned char>(input[i + 1])) * 16 +
                           hex_value(static_cast<unsigned char>(input[i + 2]));
    out.push_back(static_cast<char>(value));
    i += 2;
  }
  return out;
}

}  // namespace corvan::url
