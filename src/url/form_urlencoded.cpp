/*
 * Converts between form-encoded text and an ordered list of name and value pairs. Parsing cuts the
 * raw bytes at the separators first and decodes each side afterwards, so an encoded "&" or "="
 * stays part of its name or value. Serializing repairs the UTF-8 of each side and then escapes it
 * byte by byte. Both directions keep the order of pairs and any duplicate names.
 */
#include "url/form_urlencoded.h"

#include <algorithm>

#include "url/code_points.h"
#include "url/percent_encoding.h"

namespace corvan::url {
namespace {

// #concept-urlencoded-parser 3.4-3.5 for one side of a pair.
std::string decode_component(std::string_view bytes) {
  std::string spaced(bytes);
  // This must come before percent-decoding: "a+b%2Bc" gives "a b+c", with the encoded plus kept.
  std::replace(spaced.begin(), spaced.end(), '+', ' ');
  return to_valid_utf8(percent_decode(spaced));
}

}  // namespace

QueryPairs parse_form_urlencoded(std::string_view input) {
  QueryPairs output;
  // #concept-urlencoded-parser 1-3: each "&"-separated piece.
  std::size_t start = 0;
  // After the last piece start is size + 1, which ends the loop; empty input makes one empty
  // piece, which is skipped.
  while (start <= input.size()) {
    std::size_t end = input.find('&', start);
    if (end == std::string_view::npos) end = input.size();
    const std::string_view bytes = input.substr(start, end - start);
    start = end + 1;
    // #concept-urlencoded-parser 3.1
    if (bytes.empty()) continue;
    // #concept-urlencoded-parser 3.2-3.3: name up to the first "=", value after it.
    const std::size_t equals = bytes.find('=');
    // Without "=" the count is npos and the whole piece is the name; "a=b=c" gives "a" and "b=c".
    const std::string_view name = bytes.substr(0, equals);
    const std::string_view value =
        equals == std::string_view::npos ? std::string_view{} : bytes.substr(equals + 1);
    // #concept-urlencoded-parser 3.4-3.6
    output.emplace_back(decode_component(name), decode_component(value));
  }
  return output;
}

std::string serialize_form_urlencoded_bytes(std::string_view bytes) {
  // #string-percent-encode-after-encoding with the application/x-www-form-urlencoded
  // percent-encode set, byte by byte (spaceAsPlus).
  std::string output;
  output.reserve(bytes.size());
  for (const char ch : bytes) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte == ' ') {
      output.push_back('+');
    } else if (is_ascii_alphanumeric(byte) || byte == '*' || byte == '-' || byte == '.' ||
               byte == '_') {
      output.push_back(ch);
    } else {
      append_percent_encoded_byte(output, byte);
    }
  }
  return output;
}

std::string serialize_form_urlencoded(const QueryPairs& pairs) {
  // #concept-urlencoded-serializer 3
  std::string output;
  for (const auto& [name, value] : pairs) {
    // Even an empty pair writes "=", so a non-empty output means that a pair came before.
    if (!output.empty()) output.push_back('&');
    output += serialize_form_urlencoded_bytes(to_valid_utf8(name));
    output.push_back('=');
    output += serialize_form_urlencoded_bytes(to_valid_utf8(value));
  }
  return output;
}

}  // namespace corvan::url
