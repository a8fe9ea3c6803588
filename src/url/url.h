#pragma once
// WHATWG URL Standard: the basic URL parser, serialisation, origins, and the
// application/x-www-form-urlencoded parser and serializer.
//
// Input text is bytes, read as UTF-8; each invalid sequence counts as U+FFFD, as
// when a browser turns a string into a USVString. Nothing here throws or crashes on
// any input: failure is an empty std::optional.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "url/form_urlencoded.h"
#include "url/host.h"
#include "url/url_record.h"

namespace corvan::url {

class Url;

// Parses input against an optional base. nullopt on failure; never throws.
std::optional<Url> parse(std::string_view input, const Url* base = nullptr);

// A parsed URL with the getters and setters of the standard's URL class.
class Url {
 public:
  // The URL class's getters (#url-class).
  std::string href() const;
  std::string origin() const;  // ASCII serialisation; "null" for an opaque origin
  std::string protocol() const;
  std::string username() const;
  std::string password() const;
  std::string host() const;
  std::string hostname() const;
  std::string port() const;
  std::string pathname() const;
  std::string search() const;
  std::string hash() const;

  // The record's own components.
  const std::string& scheme() const { return record_.scheme; }
  // Raw query without "?"; nullopt when the URL has none (an empty one is "").
  std::optional<std::string> query() const { return record_.query; }
  std::optional<std::string> fragment() const { return record_.fragment; }
  bool has_opaque_path() const { return url::has_opaque_path(record_); }
  const UrlRecord& record() const { return record_; }

  // The URL class's setters. Each changes the URL as the standard's setter does and
  // ignores values the standard ignores; set_href gives false (and changes nothing)
  // when the text is not an absolute URL.
  bool set_href(std::string_view value);
  void set_protocol(std::string_view value);
  void set_username(std::string_view value);
  void set_password(std::string_view value);
  void set_host(std::string_view value);
  void set_hostname(std::string_view value);
  void set_port(std::string_view value);
  void set_pathname(std::string_view value);
  void set_search(std::string_view value);
  void set_hash(std::string_view value);

  // #concept-url-equals: the same serialisation.
  friend bool operator==(const Url& a, const Url& b) { return a.href() == b.href(); }

 private:
  explicit Url(UrlRecord record) : record_(std::move(record)) {}
  friend std::optional<Url> parse(std::string_view input, const Url* base);

  UrlRecord record_;
};

// #concept-url-serializer and #url-path-serializer.
std::string serialize_url(const UrlRecord& url, bool exclude_fragment = false);
std::string serialize_path(const UrlRecord& url);

// An origin (HTML): a tuple of scheme, host and port, or opaque. Each opaque origin
// is new and unique; its copies share its identity.
struct OpaqueOriginIdentity {};

struct Origin {
  std::string scheme;
  Host host;
  std::optional<std::uint16_t> port;  // none for the scheme's default port
  std::shared_ptr<const OpaqueOriginIdentity> opaque_identity;  // set when opaque

  bool is_opaque() const { return opaque_identity != nullptr; }
  static Origin new_opaque();
};

// #concept-url-origin: tuple origins for http, https, ws, wss and ftp, the origin
// of the URL inside a blob URL, and a new opaque origin for everything else.
Origin origin_of(const Url& url);
Origin origin_of(const UrlRecord& url);

// Same origin (HTML): the same opaque origin, or tuples with equal scheme, host
// and port. The parser already stores a default port as none, so
// "https://a.example:443" and "https://a.example" are the same origin.
bool same_origin(const Origin& a, const Origin& b);

// ASCII serialisation of an origin: "scheme://host[:port]", or "null" if opaque.
std::string serialize(const Origin& origin);

}  // namespace corvan::url
