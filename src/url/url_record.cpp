/*
 * Answers questions about a URL record's scheme, host and path, and shortens a path for the
 * parser. The functions keep no state; shorten_path is the only one that changes the record it is
 * given.
 */
#include "url/url_record.h"

#include "url/code_points.h"

namespace corvan::url {

bool is_special_scheme(std::string_view scheme) {
  return scheme == "ftp" || scheme == "file" || scheme == "http" || scheme == "https" ||
         scheme == "ws" || scheme == "wss";
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "ftp") return 21;
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  return std::nullopt;
}

bool is_special(const UrlRecord& url) { return is_special_scheme(url.scheme); }

bool has_opaque_path(const UrlRecord& url) { return std::holds_alternative<std::string>(url.path); }

bool includes_credentials(const UrlRecord& url) {
  return !url.username.empty() || !url.password.empty();
}

bool cannot_have_username_password_port(const UrlRecord& url) {
  // The null check must come first, since the next test dereferences the host.
  return !url.host || std::holds_alternative<EmptyHost>(*url.host) || url.scheme == "file";
}

bool is_windows_drive_letter(std::u32string_view text) {
  return text.size() == 2 && is_ascii_alpha(text[0]) && (text[1] == ':' || text[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view text) {
  return text.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(text[0])) && text[1] == ':';
}

bool starts_with_windows_drive_letter(std::u32string_view text) {
  if (text.size() < 2 || !is_windows_drive_letter(text.substr(0, 2))) return false;
  if (text.size() == 2) return true;
  // "C:", "C|/x" and "C:?q" count as starting with a drive letter; "C:x" does not, because the
  // third code point must end the segment.
  const char32_t third = text[2];
  return third == '/' || third == '\\' || third == '?' || third == '#';
}

void shorten_path(UrlRecord& url) {
  // #shorten-a-urls-path 1: never called on an opaque path; if it were, leave it.
  auto* path = std::get_if<std::vector<std::string>>(&url.path);
  if (path == nullptr) return;
  // #shorten-a-urls-path 3: "file:///C:/.." stays at the drive.
  if (url.scheme == "file" && path->size() == 1 &&
      is_normalized_windows_drive_letter(path->front())) {
    // For a file URL ["C:"] stays, and ["C:", "a"] becomes ["C:"]. A lone ["C|"] is not in
    // normalized form and is dropped.
    return;
  }
  // #shorten-a-urls-path 4
  if (!path->empty()) path->pop_back();
}

}  // namespace corvan::url
