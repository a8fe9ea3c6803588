#pragma once
// UTF-8 well-formedness as Unicode defines it (no overlong forms, no encoded
// surrogates, nothing above U+10FFFF), shared by the reader and the writer.

#include <cstddef>
#include <string_view>

namespace corvan::json {

struct Utf8Sequence {
  std::size_t length;  // bytes taken from the text, at least 1
  bool valid;          // false: `length` is the maximal ill-formed subpart
};

// The sequence at the start of a non-empty text. An ill-formed one gives the length
// of its maximal subpart, so that one U+FFFD per subpart replaces it (the Unicode
// recommended practice, which is also what the WHATWG UTF-8 decoder does).
Utf8Sequence next_utf8_sequence(std::string_view text);

bool is_valid_utf8(std::string_view text);

}  // namespace corvan::json
