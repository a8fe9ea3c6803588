/*
 * Turns bytes into code points with a small state machine, and code points back into bytes by
 * their range. Decoding never fails: bad input becomes U+FFFD, so its output holds scalar values
 * only. The encoder relies on that and checks nothing, which is why to_valid_utf8 runs the two in
 * this order.
 */
#include "url/code_points.h"

#include <cstdint>

namespace corvan::url {

std::u32string decode_utf8(std::string_view bytes) {
  // The Encoding Standard's UTF-8 decoder, state for state.
  std::u32string out;
  // Enough for any input, as no sequence yields more code points than it has bytes.
  out.reserve(bytes.size());
  char32_t code_point = 0;
  int bytes_seen = 0;
  int bytes_needed = 0;
  unsigned lower_boundary = 0x80;
  unsigned upper_boundary = 0xBF;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (bytes_needed == 0) {
      ++i;
      if (byte <= 0x7F) {
        out.push_back(byte);
      } else if (byte >= 0xC2 && byte <= 0xDF) {
        bytes_needed = 1;
        code_point = byte & 0x1Fu;
      } else if (byte >= 0xE0 && byte <= 0xEF) {
        // The narrowed bounds refuse overlong forms (E0 A0 80 is U+0800, the smallest allowed)
        // and, after ED, the surrogates from U+D800.
        if (byte == 0xE0) lower_boundary = 0xA0;
        if (byte == 0xED) upper_boundary = 0x9F;
        bytes_needed = 2;
        code_point = byte & 0xFu;
      } else if (byte >= 0xF0 && byte <= 0xF4) {
        // Likewise F0 90 starts at U+10000, and F4 8F ends at U+10FFFF.
        if (byte == 0xF0) lower_boundary = 0x90;
        if (byte == 0xF4) upper_boundary = 0x8F;
        bytes_needed = 3;
        code_point = byte & 0x7u;
      } else {
        out.push_back(kReplacementCharacter);
      }
      continue;
    }
    // This path leaves i alone, so E2 82 41 gives U+FFFD and then "A".
    if (byte < lower_boundary || byte > upper_boundary) {
      // The sequence broke off: one U+FFFD for it, and this byte starts afresh.
      code_point = 0;
      bytes_needed = 0;
      bytes_seen = 0;
      lower_boundary = 0x80;
      upper_boundary = 0xBF;
      out.push_back(kReplacementCharacter);
      continue;
    }
    ++i;
    // Only the second byte of a sequence has narrowed bounds.
    lower_boundary = 0x80;
    upper_boundary = 0xBF;
    // For E2 82 AC the value grows from 0x2 to 0x82 to 0x20AC.
    code_point = (code_point << 6) | (byte & 0x3Fu);
    if (++bytes_seen == bytes_needed) {
      out.push_back(code_point);
      code_point = 0;
      bytes_needed = 0;
      bytes_seen = 0;
    }
  }
  if (bytes_needed != 0) out.push_back(kReplacementCharacter);
  return out;
}

void append_utf8(std::string& out, char32_t code_point) {
  const auto put = [&out](std::uint32_t byte) { out.push_back(static_cast<char>(byte)); };
  const auto cp = static_cast<std::uint32_t>(code_point);
  if (cp < 0x80) {
    put(cp);
  } else if (cp < 0x800) {
    put(0xC0 | (cp >> 6));
    put(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    put(0xE0 | (cp >> 12));
    put(0x80 | ((cp >> 6) & 0x3F));
    put(0x80 | (cp & 0x3F));
  } else {
    put(0xF0 | (cp >> 18));
    put(0x80 | ((cp >> 12) & 0x3F));
    put(0x80 | ((cp >> 6) & 0x3F));
    put(0x80 | (cp & 0x3F));
  }
}

std::string encode_utf8(std::u32string_view code_points) {
  std::string out;
  out.reserve(code_points.size());
  for (const char32_t c : code_points) append_utf8(out, c);
  return out;
}

std::string to_valid_utf8(std::string_view bytes) { return encode_utf8(decode_utf8(bytes)); }

std::string narrow_ascii(std::u32string_view ascii) {
  std::string out;
  out.reserve(ascii.size());
  // The cast keeps only the low byte, so the caller must have made sure of ASCII.
  for (const char32_t c : ascii) out.push_back(static_cast<char>(c));
  return out;
}

}  // namespace corvan::url
