/*
 * Implements the public URL object on top of one UrlRecord. Text arrives as bytes, is decoded to
 * code points and goes through basic_url_parse; the getters build new strings from the record. The
 * setters for username and password encode the value directly, set_href parses into a new record,
 * and the others rerun the parser from a chosen state on the existing one.
 */
#include "url/url.h"

#include <new>

#include "url/code_points.h"
#include "url/parser.h"
#include "url/percent_encoding.h"

namespace corvan::url {

std::optional<Url> parse(std::string_view input, const Url* base) {
  try {
    std::optional<UrlRecord> record =
        basic_url_parse(decode_utf8(input), base != nullptr ? &base->record_ : nullptr);
    if (!record) return std::nullopt;
    return Url(std::move(*record));
  } catch (const std::bad_alloc&) {
    // Text too large to hold as code points is no URL this program can use.
    return std::nullopt;
  }
}

std::string Url::href() const { return serialize_url(record_); }

std::string Url::origin() const { return serialize(origin_of(record_)); }

std::string Url::protocol() const { return record_.scheme + ":"; }

std::string Url::username() const { return record_.username; }

std::string Url::password() const { return record_.password; }

std::string Url::host() const {
  if (!record_.host) return {};
  std::string output = serialize_host(*record_.host);
  if (record_.port) output += ":" + std::to_string(*record_.port);
  return output;
}

std::string Url::hostname() const {
  return record_.host ? serialize_host(*record_.host) : std::string{};
}

std::string Url::port() const {
  return record_.port ? std::to_string(*record_.port) : std::string{};
}

std::string Url::pathname() const { return serialize_path(record_); }

std::string Url::search() const {
  // A missing query and an empty one both read as "" here; query() and href() still tell them
  // apart.
  if (!record_.query || record_.query->empty()) return {};
  return "?" + *record_.query;
}

std::string Url::hash() const {
  if (!record_.fragment || record_.fragment->empty()) return {};
  return "#" + *record_.fragment;
}

bool Url::set_href(std::string_view value) {
  // Parsed into a separate record, so that a failure leaves the current one as it was.
  std::optional<UrlRecord> record = basic_url_parse(decode_utf8(value), nullptr);
  if (!record) return false;
  record_ = std::move(*record);
  return true;
}

void Url::set_protocol(std::string_view value) {
  std::u32string input = decode_utf8(value);
  // The scheme state ends at the first colon, so "http" and "http:" both work and anything after a
  // colon in the value is ignored.
  input.push_back(':');
  basic_url_parse(input, record_, ParserState::scheme_start);
}

void Url::set_username(std::string_view value) {
  if (cannot_have_username_password_port(record_)) return;
  record_.username = utf8_percent_encode(decode_utf8(value), EncodeSet::userinfo);
}

void Url::set_password(std::string_view value) {
  if (cannot_have_username_password_port(record_)) return;
  record_.password = utf8_percent_encode(decode_utf8(value), EncodeSet::userinfo);
}

void Url::set_host(std::string_view value) {
  // The url:: is needed: inside the class the plain name finds the member function, which takes no
  // argument.
  if (url::has_opaque_path(record_)) return;
  basic_url_parse(decode_utf8(value), record_, ParserState::host);
}

void Url::set_hostname(std::string_view value) {
  if (url::has_opaque_path(record_)) return;
  basic_url_parse(decode_utf8(value), record_, ParserState::hostname);
}

void Url::set_port(std::string_view value) {
  if (cannot_have_username_password_port(record_)) return;
  if (value.empty()) {
    record_.port.reset();
    return;
  }
  basic_url_parse(decode_utf8(value), record_, ParserState::port);
}

void Url::set_pathname(std::string_view value) {
  if (url::has_opaque_path(record_)) return;
  // The parser appends segments to the path, so without this the new path would follow the old
  // one.
  record_.path = std::vector<std::string>{};
  basic_url_parse(decode_utf8(value), record_, ParserState::path_start);
}

void Url::set_search(std::string_view value) {
  if (value.empty()) {
    record_.query.reset();
    return;
  }
  if (value.front() == '?') value.remove_prefix(1);
  // The parser appends to an existing query, so it must be present and empty. The value "?"
  // therefore leaves an empty query, and href() keeps its "?".
  record_.query = std::string{};
  basic_url_parse(decode_utf8(value), record_, ParserState::query);
}

void Url::set_hash(std::string_view value) {
  if (value.empty()) {
    record_.fragment.reset();
    return;
  }
  if (value.front() == '#') value.remove_prefix(1);
  record_.fragment = std::string{};
  basic_url_parse(decode_utf8(value), record_, ParserState::fragment);
}

}  // namespace corvan::url
