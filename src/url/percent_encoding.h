#pragma once
// Percent-encoded bytes and the percent-encode sets of the WHATWG URL Standard
// (#percent-encoded-bytes). Only UTF-8 is supported as the output encoding.

#include <string>
#include <string_view>

namespace corvan::url {

// Each set contains the one before it, except that the query set does not contain
// the fragment set's "`" (and so the path set adds it back).
enum class EncodeSet {
  c0_control,      // C0 controls and every code point above U+007E
  fragment,        // + space " < > `
  query,           // C0 control set + space " # < >
  special_query,   // query + '
  path,            // query + ? ^ ` { }
  userinfo,        // path + / : ; = @ [ \ ] |
  component,       // userinfo + $ % & + ,
  form_urlencoded  // component + ! ' ( ) ~  (all but alphanumerics and * - . _)
};

bool in_encode_set(char32_t code_point, EncodeSet set);

// "%" and two upper-case hex digits.
void append_percent_encoded_byte(std::string& out, unsigned char byte);

// UTF-8 percent-encode one scalar value (#utf-8-percent-encode). With the
// application/x-www-form-urlencoded set a space becomes "+" (spaceAsPlus).
void append_utf8_percent_encoded(std::string& out, char32_t code_point, EncodeSet set);
std::string utf8_percent_encode(std::u32string_view input, EncodeSet set);

// Percent-decode a byte sequence (#percent-decode): "%" followed by two hex digits
// becomes that byte; any other "%" stays.
std::string percent_decode(std::string_view input);

}  // namespace corvan::url
