// parse_strict: nlohmann's lexer and parser (strict RFC 8259 grammar, white space
// limited to space, tab, LF and CR, no comments) driven through our own SAX builder,
// which refuses nesting beyond kMaxDepth before it is built, so input nested
// 100,000 deep costs nothing but the first 129 brackets.
//
// Choices where the grammar leaves room:
// - Duplicate object keys: the last one wins.
// - Integers that do not fit 64 bits (signed or unsigned) are read as doubles.
// - A number that rounds to an infinity is an error; one that underflows reads as
//   zero or a subnormal double.
// - "-0" is an integer, and so reads as the integer 0.
// - A byte order mark is refused: nlohmann skips one, but it is not white space.
//
// nlohmann's lexer also takes a NUL byte for the end of the input (for C strings),
// which would let "{}\0garbage" through; a raw NUL is never valid JSON text, since
// inside strings it must be escaped, so any NUL byte is refused up front.

#include <cmath>
#include <exception>
#include <utility>
#include <vector>

#include "json/json.h"
#include "json/utf8.h"

namespace corvan::json {
namespace {

class DepthLimitedBuilder {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  Json take_result() { return std::move(root_); }

  bool null() { return add(Json(nullptr)); }
  bool boolean(bool value) { return add(Json(value)); }
  bool number_integer(number_integer_t value) { return add(Json(value)); }
  bool number_unsigned(number_unsigned_t value) { return add(Json(value)); }
  bool number_float(number_float_t value, const string_t& /*text*/) {
    return std::isfinite(value) && add(Json(value));
  }
  // The lexer clears its buffer before the next token, so the text can be moved.
  bool string(string_t& value) { return add(Json(std::move(value))); }
  bool binary(binary_t& /*value*/) { return false; }  // never produced from JSON text

  bool start_object(std::size_t /*size*/) { return open(Json::object()); }
  bool key(string_t& name) {
    pending_key_ = std::move(name);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t /*size*/) { return open(Json::array()); }
  bool end_array() { return close(); }

  bool parse_error(std::size_t /*position*/, const std::string& /*token*/, const Json::exception& /*error*/) {
    return false;
  }

 private:
  // Places a value in the innermost open container, or makes it the root. Gives a
  // pointer to where it now lives; elements of open containers never move, since
  // nothing is added to a container while a child of it is open.
  Json* place(Json&& value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& parent = *open_.back();
    if (parent.is_array()) {
      parent.get_ref<Json::array_t&>().push_back(std::move(value));
      return &parent.get_ref<Json::array_t&>().back();
    }
    Json& member = parent.get_ref<Json::object_t&>()[pending_key_];
    member = std::move(value);  // a repeated key replaces the earlier value
    return &member;
  }

  bool add(Json&& value) {
    place(std::move(value));
    return true;
  }

  bool open(Json&& container) {
    if (open_.size() >= static_cast<std::size_t>(kMaxDepth)) return false;
    open_.push_back(place(std::move(container)));
    return true;
  }

  bool close() {
    open_.pop_back();
    return true;
  }

  Json root_;
  std::vector<Json*> open_;
  string_t pending_key_;
};

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

std::optional<Json> parse_strict(std::string_view text) {
  // Checked first over the whole text, so no ill-formed byte passes anywhere.
  if (!is_valid_utf8(text)) return std::nullopt;
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) return std::nullopt;
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  try {
    DepthLimitedBuilder builder;
    const bool parsed = Json::sax_parse(text.data(), text.data() + text.size(), &builder,
                                        Json::input_format_t::json, /*strict=*/true,
                                        /*ignore_comments=*/false);
    if (!parsed) return std::nullopt;
    return builder.take_result();
  } catch (const std::exception&) {  // only allocation failure can get here
    return std::nullopt;
  }
}

}  // namespace corvan::json
