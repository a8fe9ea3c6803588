// write_compact: our own serialiser rather than nlohmann's dump(), whose Grisu2
// digits are not always the shortest round-trip form.
//
// Values that JSON text cannot hold, which only a caller can put in a Json, are
// written so that the output stays JSON: NaN and infinities as null, a discarded
// value as null, binary values as nlohmann writes them ({"bytes":[...],"subtype":n}).
// Strings that are not valid UTF-8 get one U+FFFD per ill-formed subpart.
// Nesting is walked with an explicit stack, so depth is no danger.

#include <array>
#include <charconv>
#include <cmath>
#include <exception>
#include <vector>

#include "json/json.h"
#include "json/number_text.h"
#include "json/utf8.h"

namespace corvan::json {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

void append_escaped_ascii(std::string& out, char c) {
  switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\t': out += "\\t"; return;
    case '\n': out += "\\n"; return;
    case '\f': out += "\\f"; return;
    case '\r': out += "\\r"; return;
    default: break;
  }
  if (static_cast<unsigned char>(c) < 0x20) {
    constexpr std::string_view kHex = "0123456789abcdef";
    const auto byte = static_cast<unsigned char>(c);
    out += "\\u00";
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
    return;
  }
  out += c;
}

void append_string(std::string& out, std::string_view text) {
  out += '"';
  while (!text.empty()) {
    const Utf8Sequence sequence = next_utf8_sequence(text);
    if (!sequence.valid) {
      out += kReplacementCharacter;
    } else if (sequence.length == 1) {
      append_escaped_ascii(out, text.front());
    } else {
      out += text.substr(0, sequence.length);
    }
    text.remove_prefix(sequence.length);
  }
  out += '"';
}

template <typename Integer>
void append_integer(std::string& out, Integer value) {
  std::array<char, 24> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  out.append(buffer.data(), result.ptr);
}

void append_double(std::string& out, double value) {
  if (std::isfinite(value)) {
    out += double_text(value);
  } else {
    out += "null";
  }
}

void append_binary(std::string& out, const Json::binary_t& binary) {
  out += "{\"bytes\":[";
  bool first = true;
  for (const std::uint8_t byte : binary) {
    if (!first) out += ',';
    first = false;
    append_integer(out, static_cast<unsigned>(byte));
  }
  out += "],\"subtype\":";
  if (binary.has_subtype()) {
    append_integer(out, binary.subtype());
  } else {
    out += "null";
  }
  out += '}';
}

// An array or object being written: where its next element is.
struct OpenContainer {
  const Json* container;
  Json::const_iterator next;
  bool first;
};

// Writes a scalar whole, or the opening bracket of a container and records it as open.
void begin_value(std::string& out, const Json& value, std::vector<OpenContainer>& open) {
  switch (value.type()) {
    case Json::value_t::object:
      out += '{';
      open.push_back({&value, value.cbegin(), true});
      return;
    case Json::value_t::array:
      out += '[';
      open.push_back({&value, value.cbegin(), true});
      return;
    case Json::value_t::string:
      append_string(out, value.get_ref<const Json::string_t&>());
      return;
    case Json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      return;
    case Json::value_t::number_integer:
      append_integer(out, value.get<Json::number_integer_t>());
      return;
    case Json::value_t::number_unsigned:
      append_integer(out, value.get<Json::number_unsigned_t>());
      return;
    case Json::value_t::number_float:
      append_double(out, value.get<Json::number_float_t>());
      return;
    case Json::value_t::binary:
      append_binary(out, value.get_binary());
      return;
    case Json::value_t::null:
    case Json::value_t::discarded:
      out += "null";
      return;
  }
  out += "null";
}

void write_value(std::string& out, const Json& root) {
  std::vector<OpenContainer> open;
  begin_value(out, root, open);
  while (!open.empty()) {
    OpenContainer& top = open.back();
    if (top.next == top.container->cend()) {
      out += top.container->is_object() ? '}' : ']';
      open.pop_back();
      continue;
    }
    if (!top.first) out += ',';
    top.first = false;
    const auto element = top.next++;
    if (top.container->is_object()) {
      append_string(out, element.key());
      out += ':';
    }
    begin_value(out, *element, open);  // may grow `open`: `top` is not used after this
  }
}

}  // namespace

std::string write_compact(const Json& value) {
  std::string out;
  try {
    write_value(out, value);
  } catch (const std::exception&) {  // only allocation failure can get here
    return {};
  }
  return out;
}

}  // namespace corvan::json
