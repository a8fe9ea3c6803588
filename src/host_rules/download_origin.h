#pragma once
// Which downloads the site's own pages started. Only those may save a file: a frame of
// another origin in a page of the site (an advertisement, a chat widget) must not fill
// the download folder, with or without a click.
//
// The engine names no initiating frame to the program (measured on WebKitGTK 2.50: the
// navigation action gives no frame origin, and a frame's name only when the page set
// one). What it does show is the download's request, as the initiating document made
// it, and that document cannot forge it:
// - Referer: the address, or the origin, of the document that started the navigation
//   or the download link, kept across redirects. A frame of another origin sends its
//   own, or none (referrerpolicy="no-referrer").
// - Sec-Fetch-Site "same-origin" (Fetch Metadata): the initiator and every redirect on
//   the way had the request's own origin. Present on navigations (frames, `location`),
//   not on download links (`<a download>`, measured).
// - A blob: address carries the origin of the document that made it.
// - Sec-Fetch-Dest "iframe": the response would have been a frame's own document (an
//   attachment a frame was pointed at). Only the site's own may be saved
//   (frame_rules.h): an advertisement's attachment in the site's page carries the
//   site's Referer, as its frame's request does.
// A data: address says nothing of who made it, and neither does a request without a
// Referer that is not provably same-origin: both are refused.

#include <optional>
#include <string_view>

namespace corvan::host_rules {

// What the download's request says of who started it.
struct DownloadRequest {
  std::string_view uri;
  std::optional<std::string_view> referer;     // the Referer header, if sent
  std::optional<std::string_view> fetch_site;  // the Sec-Fetch-Site header, if sent
  std::optional<std::string_view> fetch_dest = std::nullopt;  // the Sec-Fetch-Dest header, if sent
};

// Whether a document of `site_origin` ("https://exchange.example") started the download.
bool download_started_by_site(const DownloadRequest& request, std::string_view site_origin);

}  // namespace corvan::host_rules
