#pragma once
// The URL record of the WHATWG URL Standard (#url-representation) and the small
// rules about schemes, paths and Windows drive letters (#url-miscellaneous).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "url/host.h"

namespace corvan::url {

// A URL path: a list of segments, or one opaque string ("mailto:x" has "x").
using UrlPath = std::variant<std::vector<std::string>, std::string>;

struct UrlRecord {
  std::string scheme;
  std::string username;
  std::string password;
  std::optional<Host> host;
  std::optional<std::uint16_t> port;
  UrlPath path = std::vector<std::string>{};
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  friend bool operator==(const UrlRecord&, const UrlRecord&) = default;
};

bool is_special_scheme(std::string_view scheme);
// The default port of a special scheme; nullopt for "file" and other schemes.
std::optional<std::uint16_t> default_port(std::string_view scheme);

bool is_special(const UrlRecord& url);
bool has_opaque_path(const UrlRecord& url);
bool includes_credentials(const UrlRecord& url);
// Host null or empty, or scheme "file".
bool cannot_have_username_password_port(const UrlRecord& url);

// Two code points: an ASCII letter, then ":" or "|" (normalized: ":" only).
bool is_windows_drive_letter(std::u32string_view text);
bool is_normalized_windows_drive_letter(std::string_view text);
// #start-with-a-windows-drive-letter
bool starts_with_windows_drive_letter(std::u32string_view text);

// #shorten-a-urls-path: drop the last segment, but keep a lone drive letter of a
// file URL. The URL must not have an opaque path.
void shorten_path(UrlRecord& url);

}  // namespace corvan::url
