#include "json/utf8.h"

namespace corvan::json {
namespace {

struct ByteRange {
  unsigned char low;
  unsigned char high;
};

constexpr ByteRange kContinuation{0x80, 0xBF};

}  // namespace

Utf8Sequence next_utf8_sequence(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text.front());
  if (lead < 0x80) return {1, true};

  // The well-formed byte sequences: the second byte's range depends on the lead byte
  // and shuts out overlong forms (E0, F0), surrogates (ED) and code points above
  // U+10FFFF (F4); every later byte is a plain continuation byte.
  std::size_t length = 0;
  ByteRange second = kContinuation;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead == 0xE0) {
    length = 3;
    second = {0xA0, 0xBF};
  } else if (lead == 0xED) {
    length = 3;
    second = {0x80, 0x9F};
  } else if (lead >= 0xE1 && lead <= 0xEF) {
    length = 3;
  } else if (lead == 0xF0) {
    length = 4;
    second = {0x90, 0xBF};
  } else if (lead >= 0xF1 && lead <= 0xF3) {
    length = 4;
  } else if (lead == 0xF4) {
    length = 4;
    second = {0x80, 0x8F};
  } else {
    return {1, false};  // a continuation byte, C0, C1 or F5..FF
  }

  for (std::size_t i = 1; i < length; ++i) {
    const ByteRange range = i == 1 ? second : kContinuation;
    if (i >= text.size()) return {i, false};
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < range.low || byte > range.high) return {i, false};
  }
  return {length, true};
}

bool is_valid_utf8(std::string_view text) {
  while (!text.empty()) {
    const Utf8Sequence sequence = next_utf8_sequence(text);
    if (!sequence.valid) return false;
    text.remove_prefix(sequence.length);
  }
  return true;
}

}  // namespace corvan::json
