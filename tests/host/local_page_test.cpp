// The local page lookup: the program's page by its path, nothing for any other path,
// and nothing (rather than a damaged page) when the compressed bytes are bad.

#include "host/local_page.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/config.h"

namespace corvan::host {
namespace {

// The expected values come from macros, not from the config object, so the page is not checked
// against the same data it was looked up in.
const std::string kOrigin = EXPECTED_SITE_ORIGIN;
const std::string kHost = EXPECTED_SITE_HOST;

// Encodes the text in one call. The buffer starts at the encoder's bound for this length and is
// then cut to the bytes written; a failed encoding fails the test and gives an empty vector.
std::vector<std::uint8_t> compress(std::string_view text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()));
  // Works both ways: the encoder reads the buffer's capacity from it and leaves the compressed
  // length in it.
  std::size_t size = out.size();
  const bool ok = BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW,
                                        BROTLI_MODE_GENERIC, text.size(),
                                        reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                                        out.data()) == BROTLI_TRUE;
  EXPECT_TRUE(ok);
  out.resize(ok ? size : 0);
  return out;
}

// Replaces only the page's bytes. The built-in path stays, so a lookup of "/index.html" still
// matches and gets as far as decoding. Callers keep the bytes in a named buffer until the lookup
// is done.
AppConfig config_with_page(std::span<const std::uint8_t> brotli) {
  AppConfig config = shell::built_in_config();
  config.local_page_brotli = brotli;
  return config;
}

TEST(LocalPage, BuiltInPageIsTheConfiguredHtml) {
  const auto page = local_page_lookup(shell::built_in_config(), "/index.html");
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(page->media_type, "text/html");
  const std::string& html = page->body;
  EXPECT_TRUE(html.starts_with("<!doctype html>")) << html;
  // The literals are wrapped in std::string because the loop's braced list needs one element type,
  // and the parts built from kHost and kOrigin are strings already.
  for (const std::string& part : {
           std::string("<html lang=\"en\">"),
           std::string("<meta charset=\"utf-8\">"),
           std::string("<title>Corvan Rizarodu</title>"),
           std::string("<h1>Corvan Rizarodu</h1>"),
           "Connecting to " + kHost + "\u2026 If this stays, check your internet connection.",
           "location.replace(\"" + kOrigin + "/terminal\")",
           std::string("background:#0B1220"),
           std::string("font-family:-apple-system,Segoe UI,Inter,sans-serif"),
       }) {
    EXPECT_NE(html.find(part), std::string::npos) << "missing: " << part << "\nin: " << html;
  }
  // Every placeholder of the template was filled in.
  EXPECT_EQ(html.find('@'), std::string::npos) << html;
}

// The path must match exactly: another case, an extra slash, a query or a fragment makes it a
// different path.
TEST(LocalPage, OtherPathsGiveNothing) {
  for (const std::string_view path :
       {"", "/", "index.html", "/index.htm", "/INDEX.HTML", "/index.html/", "//index.html",
        "/index.html?x=1", "/index.html#top", "/terminal", "/favicon.ico"}) {
    EXPECT_FALSE(local_page_lookup(shell::built_in_config(), path).has_value()) << path;
  }
}

TEST(LocalPage, PageLargerThanOneOutputChunkComesBackWhole) {
  std::string text;
  // The line numbers make every stretch of the text different, so a chunk that was lost, repeated
  // or misplaced would show in the comparison.
  for (int i = 0; text.size() < 100'000; ++i) text += "<p>line " + std::to_string(i) + "</p>\n";
  const auto brotli = compress(text);
  const auto page = local_page_lookup(config_with_page(brotli), "/index.html");
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(page->body, text);
}

TEST(LocalPage, BadCompressedBytesGiveNothing) {
  const std::string text(5000, 'x');
  const auto good = compress("<!doctype html><title>t</title>" + text);
  // Keeps the truncated case below apart from the empty one: some bytes must be left after two are
  // cut off.
  ASSERT_GT(good.size(), 4u);

  std::vector<std::uint8_t> truncated(good.begin(), good.end() - 2);
  // The stream itself is complete and would decode to the whole page; the one byte left over is
  // the only reason to turn it down.
  std::vector<std::uint8_t> trailing = good;
  trailing.push_back(0);
  const std::vector<std::uint8_t> not_brotli = {'<', 'h', 't', 'm', 'l', '>'};
  // Expands far beyond any page (16 MiB of spaces from a few dozen bytes).
  const auto oversized = compress(std::string(16u << 20, ' '));

  // The spans only point into the vectors above, which therefore have to live until the loop ends.
  const struct {
    const char* name;
    std::span<const std::uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"truncated", truncated},
      {"trailing bytes", trailing},
      {"not Brotli", not_brotli},
      {"oversized", oversized},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(local_page_lookup(config_with_page(c.bytes), "/index.html").has_value())
        << c.name;
  }
}

TEST(LocalPage, ConfigWithoutLocalPageServesNothing) {
  AppConfig config = shell::built_in_config();
  // The compressed page stays in the config, so it is the path alone that turns the page off.
  config.local_page_path = "";
  EXPECT_FALSE(local_page_lookup(config, "").has_value());
  EXPECT_FALSE(local_page_lookup(config, "/index.html").has_value());
}

}  // namespace
}  // namespace corvan::host
