#include "url/url.h"

namespace corvan::url {

std::string serialize_path(const UrlRecord& url) {
  // #url-path-serializer 1: an opaque path as it is.
  if (const auto* opaque = std::get_if<std::string>(&url.path)) return *opaque;
  // #url-path-serializer 2-3: "/" before each segment.
  std::string output;
  for (const std::string& segment : std::get<std::vector<std::string>>(url.path)) {
    output.push_back('/');
    output += segment;
  }
  return output;
}

std::string serialize_url(const UrlRecord& url, bool exclude_fragment) {
  // #concept-url-serializer 1
  std::string output = url.scheme + ":";
  if (url.host) {
    // #concept-url-serializer 2.1-2.2
    output += "//";
    if (includes_credentials(url)) {
      output += url.username;
      if (!url.password.empty()) output += ":" + url.password;
      output.push_back('@');
    }
    // #concept-url-serializer 2.3-2.4
    output += serialize_host(*url.host);
    if (url.port) output += ":" + std::to_string(*url.port);
  }
  // #concept-url-serializer 3: "/." keeps a path that starts with "//" from reading
  // as a host when there is none.
  const auto* segments = std::get_if<std::vector<std::string>>(&url.path);
  if (!url.host && segments != nullptr && segments->size() > 1 && segments->front().empty()) {
    output += "/.";
  }
  // #concept-url-serializer 4-6
  output += serialize_path(url);
  if (url.query) output += "?" + *url.query;
  if (!exclude_fragment && url.fragment) output += "#" + *url.fragment;
  return output;
}

}  // namespace corvan::url
