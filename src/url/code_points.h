#pragma once
// Code points and their classes as the URL Standard and Infra name them, and the
// UTF-8 decoder and encoder that turn the caller's bytes into code points and back.

#include <string>
#include <string_view>

namespace corvan::url {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// The Encoding Standard's "UTF-8 decode without BOM": each invalid or truncated
// sequence becomes one U+FFFD (maximal subparts), a leading BOM is kept.
std::u32string decode_utf8(std::string_view bytes);

// Appends the UTF-8 encoding of one scalar value.
void append_utf8(std::string& out, char32_t code_point);
std::string encode_utf8(std::u32string_view code_points);

// decode_utf8 then encode_utf8: valid UTF-8 stays as it is, invalid sequences
// become U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

// Code points that are all ASCII, narrowed to a byte string.
std::string narrow_ascii(std::u32string_view ascii);

constexpr bool is_ascii(char32_t c) { return c <= 0x7F; }
constexpr bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_upper_alpha(char32_t c) { return c >= 'A' && c <= 'Z'; }
constexpr bool is_ascii_lower_alpha(char32_t c) { return c >= 'a' && c <= 'z'; }
constexpr bool is_ascii_alpha(char32_t c) {
  return is_ascii_upper_alpha(c) || is_ascii_lower_alpha(c);
}
constexpr bool is_ascii_alphanumeric(char32_t c) { return is_ascii_alpha(c) || is_ascii_digit(c); }
constexpr bool is_ascii_hex_digit(char32_t c) {
  return is_ascii_digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
constexpr bool is_c0_control(char32_t c) { return c <= 0x1F; }
constexpr bool is_c0_control_or_space(char32_t c) { return is_c0_control(c) || c == ' '; }
constexpr bool is_ascii_tab_or_newline(char32_t c) { return c == '\t' || c == '\n' || c == '\r'; }

constexpr char32_t ascii_lowercase(char32_t c) { return is_ascii_upper_alpha(c) ? c + 0x20 : c; }

// Value of an ASCII hex digit (the caller has checked is_ascii_hex_digit).
constexpr unsigned hex_value(char32_t c) {
  if (is_ascii_digit(c)) return static_cast<unsigned>(c - '0');
  return static_cast<unsigned>(ascii_lowercase(c) - 'a' + 10);
}

}  // namespace corvan::url
