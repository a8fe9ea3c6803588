/*
 * Loads a JSON test file and formats strings for messages. The raw bytes go through a textual
 * rewrite of surrogate escapes before the JSON parser sees them, because the parser rejects an
 * unpaired surrogate and the whole file would be lost. Failure to open or parse is reported on
 * stderr and returned as an empty optional.
 */
#include "json_input.h"

#include <fstream>
#include <iostream>
#include <iterator>

namespace corvan::url_conformance {
namespace {

// The value of "\uXXXX" at text[i] (text[i] is the backslash), if it is one.
std::optional<unsigned> unicode_escape_at(std::string_view text, std::size_t i) {
  // The length test comes first, so an index at or past the end of the text is accepted and yields
  // nullopt; the look-ahead for a second escape relies on this.
  if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return std::nullopt;
  unsigned value = 0;
  for (std::size_t k = i + 2; k < i + 6; ++k) {
    const char c = text[k];
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    value = value * 16 + digit;
  }
  return value;
}

bool is_high_surrogate(unsigned v) { return v >= 0xD800 && v <= 0xDBFF; }
bool is_low_surrogate(unsigned v) { return v >= 0xDC00 && v <= 0xDFFF; }

}  // namespace

std::string replace_lone_surrogate_escapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool in_string = false;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (!in_string) {
      if (c == '"') in_string = true;
      out.push_back(c);
      ++i;
      continue;
    }
    if (c == '"') {
      in_string = false;
      out.push_back(c);
      ++i;
      continue;
    }
    if (c != '\\') {
      out.push_back(c);
      ++i;
      continue;
    }
    const std::optional<unsigned> value = unicode_escape_at(text, i);
    if (!value) {
      // Another escape: copy it whole so that "\\u..." is not mistaken for one.
      out.append(text.substr(i, 2));
      // Skipping both characters also keeps an escaped quote from ending the string. With a lone
      // backslash at the end of the text, substr yields one character and the index passes the
      // size, which ends the loop.
      i += 2;
      continue;
    }
    if (is_high_surrogate(*value)) {
      const std::optional<unsigned> next = unicode_escape_at(text, i + 6);
      if (next && is_low_surrogate(*next)) {
        out.append(text.substr(i, 12));
        i += 12;
        continue;
      }
      out += "\\uFFFD";
    } else if (is_low_surrogate(*value)) {
      out += "\\uFFFD";
    } else {
      out.append(text.substr(i, 6));
    }
    i += 6;
  }
  return out;
}

std::optional<nlohmann::json> read_json_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::cerr << "cannot read " << path << "\n";
    return std::nullopt;
  }
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  nlohmann::json data = nlohmann::json::parse(replace_lone_surrogate_escapes(text), nullptr,
                                              /*allow_exceptions=*/false);
  if (data.is_discarded()) {
    std::cerr << path << " is not JSON\n";
    return std::nullopt;
  }
  return data;
}

std::string json_quoted(std::string_view text) {
  // The replace handler substitutes U+FFFD for invalid UTF-8, where the default handler would
  // throw while a message is being built.
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', /*ensure_ascii=*/false, nlohmann::json::error_handler_t::replace);
}

}  // namespace corvan::url_conformance
