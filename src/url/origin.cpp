#include "url/url.h"

#include "url/code_points.h"
#include "url/parser.h"

namespace corvan::url {

Origin Origin::new_opaque() {
  Origin origin;
  origin.opaque_identity = std::make_shared<const OpaqueOriginIdentity>();
  return origin;
}

Origin origin_of(const Url& url) { return origin_of(url.record()); }

Origin origin_of(const UrlRecord& url) {
  const std::string& scheme = url.scheme;
  if (scheme == "blob") {
    // #concept-url-origin, blob: there is no blob URL store here, so the origin is
    // that of the URL in the path, if it is http, https or file.
    std::optional<UrlRecord> path_url = basic_url_parse(decode_utf8(serialize_path(url)), nullptr);
    if (!path_url) return Origin::new_opaque();
    if (path_url->scheme == "http" || path_url->scheme == "https" || path_url->scheme == "file") {
      return origin_of(*path_url);
    }
    return Origin::new_opaque();
  }
  if (scheme == "ftp" || scheme == "http" || scheme == "https" || scheme == "ws" ||
      scheme == "wss") {
    Origin origin;
    origin.scheme = scheme;
    if (url.host) origin.host = *url.host;  // a special URL other than file always has one
    origin.port = url.port;
    return origin;
  }
  // "file" and every other scheme: a new opaque origin.
  return Origin::new_opaque();
}

bool same_origin(const Origin& a, const Origin& b) {
  if (a.is_opaque() || b.is_opaque()) return a.opaque_identity == b.opaque_identity;
  return a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

std::string serialize(const Origin& origin) {
  if (origin.is_opaque()) return "null";
  std::string result = origin.scheme + "://" + serialize_host(origin.host);
  if (origin.port) result += ":" + std::to_string(*origin.port);
  return result;
}

}  // namespace corvan::url
