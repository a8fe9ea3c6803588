#pragma once
// The basic URL parser of the WHATWG URL Standard (#concept-basic-url-parser).

#include <optional>
#include <string_view>

#include "url/url_record.h"

namespace corvan::url {

// The parser's states, named as the standard names them.
enum class ParserState {
  scheme_start,
  scheme,
  no_scheme,
  special_relative_or_authority,
  path_or_authority,
  relative,
  relative_slash,
  special_authority_slashes,
  special_authority_ignore_slashes,
  authority,
  host,
  hostname,
  port,
  file,
  file_slash,
  file_host,
  path_start,
  path,
  opaque_path,
  query,
  fragment,
};

// Parses input (a scalar value string) against an optional base into a new URL.
// nullopt is failure.
std::optional<UrlRecord> basic_url_parse(std::u32string_view input, const UrlRecord* base);

// The form the URL API's setters use: runs from state_override on an existing URL
// and changes it in place. False is the standard's "return failure"; the URL may
// then be partly changed only where the standard changes it before failing.
bool basic_url_parse(std::u32string_view input, UrlRecord& url, ParserState state_override);

}  // namespace corvan::url
