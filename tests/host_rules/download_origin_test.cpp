/*
 * Checks the rule that decides, from a request's own values, whether the site started a download.
 * The main table sets requests that are allowed beside near misses that differ in one respect,
 * such as the port, the scheme, a subdomain or a missing Referer. The second test repeats the idea
 * for a site on a loopback address, where the port has to tell one origin from another.
 */
#include "host_rules/download_origin.h"

#include <optional>
#include <string_view>

#include <gtest/gtest.h>

namespace corvan::host_rules {
namespace {

// An origin only, with no path. Addresses with ":443" written out still belong to it, since that
// is the default port of https.
constexpr std::string_view kSite = "https://exchange.example";

struct Case {
  const char* name;
  // In order: the address, the Referer, Sec-Fetch-Site and, where a row gives it, Sec-Fetch-Dest.
  // std::nullopt stands for a header that was not sent, which is not the same as an empty one:
  // with "same-origin", a missing Referer can pass but an empty one is refused.
  DownloadRequest request;
  bool allowed;
};

// The requests as WebKitGTK 2.50 makes them (measured), for a page of the site that
// holds a frame of https://ads.example.
TEST(DownloadOrigin, OnlyTheSitesOwnDocumentsMayDownload) {
  // A Referer decides by its origin: the site's allows even a file on another host, and a foreign
  // one refuses even the site's own export. Without a Referer, "same-origin" says that the starter
  // shares the address's origin, so an address of the site proves the site asked. The same export
  // with "cross-site", or with no Sec-Fetch-Site, proves nothing and is refused. A blob is judged
  // by the origin inside its address. The destination "iframe" adds a condition: the address must
  // be the site's too.
  const Case cases[] = {
      // The site's own pages.
      {"a frame of the site's page, to the site", {"https://exchange.example/export?f=csv",
                                                   "https://exchange.example/terminal", "same-origin"}, true},
      {"a download link of the site's page", {"https://exchange.example/export", "https://exchange.example/terminal",
                                              std::nullopt}, true},
      {"an attachment from another host that the site's page opens",
       {"https://files.cdn.example/statement.pdf", "https://exchange.example/", "cross-site"}, true},
      {"a blob the site's page made", {"blob:https://exchange.example/0efe5d1e-6f96", std::nullopt, std::nullopt},
       true},
      {"the default port written out", {"https://exchange.example:443/x", "https://exchange.example:443/t",
                                        "same-origin"}, true},
      {"a frame of the site's page that sends no Referer, to the site",
       {"https://exchange.example/export", std::nullopt, "same-origin"}, true},

      // A frame of another origin.
      {"its own attachment", {"https://ads.example/file.csv", "https://ads.example/ad", "same-origin"}, false},
      {"... without a Referer", {"https://ads.example/file.csv", std::nullopt, "same-origin"}, false},
      // Also when it navigates the top page, or goes through a redirect of the site: the
      // Referer stays its own.
      {"an attachment of the site", {"https://exchange.example/export", "https://ads.example/", "cross-site"}, false},
      {"... without a Referer", {"https://exchange.example/export", std::nullopt, "cross-site"}, false},
      {"a download link", {"https://ads.example/file.csv", "https://ads.example/ad", std::nullopt}, false},
      {"a download link to the site without a Referer", {"https://exchange.example/export", std::nullopt,
                                                         std::nullopt}, false},
      {"a blob it made", {"blob:https://ads.example/0efe5d1e-6f96", std::nullopt, std::nullopt}, false},
      {"a data: address", {"data:text/csv,a,b", std::nullopt, std::nullopt}, false},
      {"a subdomain of the site", {"https://exchange.example/x", "https://ads.exchange.example/", "same-site"}, false},
      {"the site's host on another port", {"https://exchange.example/x", "https://exchange.example:8443/", "same-site"},
       false},
      {"the site's host over http", {"https://exchange.example/x", "http://exchange.example/", "cross-site"}, false},

      // A frame's own document that is an attachment (Sec-Fetch-Dest "iframe", measured
      // on the download's request): only the site's own, asked for by the site.
      {"the site's hidden frame of its export", {"https://exchange.example/export", "https://exchange.example/t",
                                                 "same-origin", "iframe"}, true},
      {"an advertisement's attachment that the site's page frames",
       {"https://ads.example/x", "https://exchange.example/terminal", "cross-site", "iframe"}, false},
      {"the site's frame of an attachment elsewhere", {"https://files.cdn.example/statement.pdf",
                                                       "https://exchange.example/", "cross-site", "iframe"}, false},
      {"the top page's attachment elsewhere", {"https://files.cdn.example/statement.pdf",
                                               "https://exchange.example/", "cross-site", "document"}, true},

      // Requests that say nothing usable.
      {"an empty Referer", {"https://exchange.example/x", "", "same-origin"}, false},
      {"a Referer that is no address", {"https://exchange.example/x", "exchange.example", "same-origin"}, false},
      {"an address that does not parse", {"https://exch ange.example/x", std::nullopt, "same-origin"}, false},
      {"another Sec-Fetch-Site spelling", {"https://exchange.example/x", std::nullopt, "Same-Origin"}, false},
  };
  // The rows are independent, and EXPECT lets the loop go on after a mismatch, so one run names
  // every row that fails.
  for (const Case& c : cases) {
    EXPECT_EQ(download_started_by_site(c.request, kSite), c.allowed) << c.name;
  }
}

// Origins are compared as written, with scheme, host and port, not by the machine they reach.
TEST(DownloadOrigin, ALoopbackSiteIsMatchedByItsPort) {
  constexpr std::string_view demo = "http://127.0.0.1:47615";
  EXPECT_TRUE(download_started_by_site({"http://127.0.0.1:47615/e2e/download", "http://127.0.0.1:47615/terminal",
                                        "same-origin"}, demo));
  // The address is the site's own; the Referer's port, 47616 instead of 47615, is what gets the
  // request refused. "same-site" does not help, because that relation ignores ports.
  EXPECT_FALSE(download_started_by_site({"http://127.0.0.1:47615/e2e/download", "http://127.0.0.1:47616/",
                                         "same-site"}, demo));
  EXPECT_FALSE(download_started_by_site({"http://localhost:47615/e2e/download", std::nullopt, "same-origin"}, demo));
  // No site to compare with: nothing is allowed.
  EXPECT_FALSE(download_started_by_site({"http://127.0.0.1:47615/x", "http://127.0.0.1:47615/", "same-origin"}, ""));
}

}  // namespace
}  // namespace corvan::host_rules
