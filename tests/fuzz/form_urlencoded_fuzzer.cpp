// libFuzzer target for the application/x-www-form-urlencoded parser and serializers.
//
// Built with -DCORVAN_FUZZ=ON (clang); ctest runs it briefly, tools/fuzz.sh longer:
//   tools/fuzz.sh 600 form_urlencoded
//
// Input: any bytes. Checks, besides "no crash, no sanitizer report": parsed names
// and values are valid UTF-8; serialising the pairs and parsing again gives the
// same pairs; the byte serializer writes only its safe characters, and the parser
// reads its output back as the input (with invalid UTF-8 as U+FFFD).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "url/code_points.h"
#include "url/form_urlencoded.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

bool is_serializer_output(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool safe = corvan::url::is_ascii_alphanumeric(byte) || c == '*' || c == '-' ||
                      c == '.' || c == '_' || c == '+' || c == '%';
    if (!safe) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const corvan::url::QueryPairs pairs = corvan::url::parse_form_urlencoded(bytes);
  for (const auto& [name, value] : pairs) {
    check(corvan::url::to_valid_utf8(name) == name);
    check(corvan::url::to_valid_utf8(value) == value);
  }
  const std::string serialized = corvan::url::serialize_form_urlencoded(pairs);
  check(corvan::url::parse_form_urlencoded(serialized) == pairs);

  const std::string encoded = corvan::url::serialize_form_urlencoded_bytes(bytes);
  check(is_serializer_output(encoded));
  const corvan::url::QueryPairs decoded = corvan::url::parse_form_urlencoded("v=" + encoded);
  check(decoded.size() == 1 && decoded[0].first == "v");
  check(decoded[0].second == corvan::url::to_valid_utf8(bytes));
  return 0;
}
