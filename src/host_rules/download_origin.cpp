/*
 * Judges a download by its address and request headers, taking the first evidence that applies: a
 * blob address's origin, an iframe destination, the Referer, then Sec-Fetch-Site.
 */
#include "host_rules/download_origin.h"

#include "host_rules/frame_rules.h"
#include "url/url.h"

namespace corvan::host_rules {
namespace {

bool of_origin(std::string_view address, const url::Origin& origin) {
  const auto parsed = url::parse(address);
  return parsed && url::same_origin(url::origin_of(*parsed), origin);
}

}  // namespace

bool download_started_by_site(const DownloadRequest& request, std::string_view site_origin) {
  const auto site = url::parse(site_origin);
  const auto target = url::parse(request.uri);
  if (!site || !target) return false;
  const url::Origin origin = url::origin_of(*site);
  if (target->scheme() == "blob") return url::same_origin(url::origin_of(*target), origin);
  if (request.fetch_dest == "iframe") {
    return frame_document_may_download({request.uri, request.referer, request.fetch_site}, site_origin);
  }
  // A Referer that was sent decides alone; if it is foreign or unreadable, Sec-Fetch-Site is not
  // consulted.
  if (request.referer) return of_origin(*request.referer, origin);
  // "same-origin" only ties the starter to the address, so the address must itself be the site's.
  return request.fetch_site == "same-origin" && url::same_origin(url::origin_of(*target), origin);
}

}  // namespace corvan::host_rules
