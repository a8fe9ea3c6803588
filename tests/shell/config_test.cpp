// The built-in configuration: every fixed value, the addresses formed from the build's
// site origin, the access policy and the embedded images.

#include "shell/config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "url/url.h"

namespace corvan::shell {
namespace {

using namespace std::string_literals;

// The expected origin, version and bundle id come from macros set by the build, so these tests
// follow the build's settings instead of repeating them.
const std::string kOrigin = EXPECTED_SITE_ORIGIN;

TEST(BuiltInConfig, IdentityAndPackagingValues) {
  const AppConfig& config = built_in_config();
  EXPECT_EQ(config.product_name, "Corvan Rizarodu");
  EXPECT_EQ(config.version, EXPECTED_VERSION);
  EXPECT_EQ(config.bundle_id, EXPECTED_BUNDLE_ID);
  EXPECT_EQ(config.package_name, "corvan-exchange");
  EXPECT_EQ(config.package_description, "Corvan Rizarodu desktop app");
  EXPECT_EQ(config.site_origin, kOrigin);
  EXPECT_EQ(config.deep_link_scheme, "corvan");
  EXPECT_EQ(config.local_page_path, "/index.html");
  EXPECT_EQ(config.minimum_macos_version, "10.13");
  // The same object for the whole process.
  EXPECT_EQ(&built_in_config(), &config);
}

// Addresses are formed by concatenation, so the origin must already be in the form a
// URL parser serialises it to (lower case, no default port, no trailing slash).
TEST(BuiltInConfig, AddressesAreCanonicalUrlsOnTheSiteOrigin) {
  const AppConfig& config = built_in_config();
  const auto origin = url::parse(config.site_origin);
  ASSERT_TRUE(origin.has_value());
  EXPECT_EQ(origin->origin(), config.site_origin);
  EXPECT_EQ(origin->href(), kOrigin + "/");

  const auto main = url::parse(config.main_window.url);
  ASSERT_TRUE(main.has_value());
  // Parsing and serialising must give back the same text, which shows that joining origin and path
  // produced an address already in canonical form.
  EXPECT_EQ(main->href(), config.main_window.url);
  EXPECT_EQ(main->origin(), config.site_origin);
  EXPECT_EQ(main->pathname(), "/terminal");
}

TEST(BuiltInConfig, UserAgentIsTheFixedDesktopString) {
  const AppConfig& config = built_in_config();
  // Adjacent literals join with nothing between them, so the space after "like" at the end of the
  // first piece is part of the value.
  EXPECT_EQ(config.user_agent,
            "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like "
            "Gecko) Version/17.0 Safari/605.1.15 CorvanDesktop/0.5");
  EXPECT_EQ(config.user_agent.size(), 135u);
  EXPECT_TRUE(config.user_agent.ends_with(" CorvanDesktop/0.5"));
}

TEST(BuiltInConfig, MainWindow) {
  const AppConfig& config = built_in_config();
  const WindowDefinition& main = config.main_window;
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.url, kOrigin + "/terminal");
  EXPECT_EQ(main.title, "Corvan Rizarodu");
  EXPECT_EQ(main.user_agent, config.user_agent);
  EXPECT_EQ(main.width, 1440);
  EXPECT_EQ(main.height, 900);
  EXPECT_EQ(main.min_width, 1100);
  EXPECT_EQ(main.min_height, 700);
  EXPECT_TRUE(main.create_at_startup);
}

TEST(BuiltInConfig, AccessPolicyGrantsExactlyTheSevenCommands) {
  const AccessPolicy& policy = built_in_config().policy;
  const std::vector<std::string_view> commands(policy.commands.begin(), policy.commands.end());
  // Comparing whole lists fixes order and number too: an added command fails here just as a
  // missing one does.
  EXPECT_EQ(commands, (std::vector<std::string_view>{"open_popout", "close_popout", "list_popouts",
                                                     "restore_popouts", "set_popout_on_top",
                                                     "get_app_icon", "set_app_icon"}));
  const std::vector<std::string_view> windows(policy.window_patterns.begin(),
                                              policy.window_patterns.end());
  EXPECT_EQ(windows, (std::vector<std::string_view>{"main", "popout-*"}));
  EXPECT_TRUE(policy.local_pages);
}

// PNG layout: 8-byte signature, then the IHDR chunk (length 13) first, IEND last.
struct PngHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // No byte can give -1, so a field that was never filled in cannot pass for a real 0, such as the
  // interlace value expected below.
  int bit_depth = -1;
  int colour_type = -1;
  int interlace = -1;
};

// Reads four bytes with the highest first: 00 00 02 00 gives 2 << 8, which is 512. Each byte is
// widened before the shift so that a high first byte is not shifted as a signed int. The caller
// must make sure that at + 3 is inside the span.
std::uint32_t big_endian(std::span<const std::uint8_t> bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
         std::uint32_t{bytes[at + 2]} << 8 | std::uint32_t{bytes[at + 3]};
}

::testing::AssertionResult read_png_header(std::span<const std::uint8_t> png, PngHeader& header) {
  constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // An IEND chunk has no data, so its twelve bytes are the same in every PNG and can be compared
  // whole.
  constexpr std::uint8_t kEnd[] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xae, 0x42, 0x60, 0x82};
  // Signature 8, IHDR 25 (length 4, type 4, data 13, checksum 4) and IEND 12 make 45 bytes at
  // least. This keeps every fixed offset below, and end() - 12, within the data.
  if (png.size() < 8 + 25 + 12) return ::testing::AssertionFailure() << "too short";
  if (!std::equal(std::begin(kSignature), std::end(kSignature), png.begin()))
    return ::testing::AssertionFailure() << "no PNG signature";
  if (big_endian(png, 8) != 13 || std::string(png.begin() + 12, png.begin() + 16) != "IHDR")
    return ::testing::AssertionFailure() << "IHDR is not the first chunk";
  if (!std::equal(std::begin(kEnd), std::end(kEnd), png.end() - 12))
    return ::testing::AssertionFailure() << "does not end with IEND";
  // The IHDR data starts at 16, after the signature, the length and the type. Bytes 26 and 27,
  // compression and filter method, are skipped.
  header.width = big_endian(png, 16);
  header.height = big_endian(png, 20);
  header.bit_depth = png[24];
  header.colour_type = png[25];
  header.interlace = png[28];
  return ::testing::AssertionSuccess();
}

// A file that cannot be opened gives an empty vector, so a wrong path shows up as a difference
// from the embedded image, not as an exception.
std::vector<std::uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct ImageCase {
  const char* name;
  // A pointer to member lets one loop check three different fields of the configuration.
  std::span<const std::uint8_t> AppConfig::*image;
  const char* committed_file;
  std::uint32_t side;
};

TEST(BuiltInConfig, EmbeddedImagesAreTheCommittedRgbaPngs) {
  const ImageCase cases[] = {
      {"light icon", &AppConfig::light_icon_png, "variant-light.png", 512},
      {"dark icon", &AppConfig::dark_icon_png, "variant-dark.png", 512},
      {"window icon", &AppConfig::window_icon_png, "32x32.png", 32},
  };
  const AppConfig& config = built_in_config();
  for (const ImageCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::span<const std::uint8_t> png = config.*c.image;
    PngHeader header;
    // Stops the test on failure, since the header would still hold its defaults and the checks
    // below would only add noise.
    ASSERT_TRUE(read_png_header(png, header));
    EXPECT_EQ(header.width, c.side);
    EXPECT_EQ(header.height, c.side);
    EXPECT_EQ(header.bit_depth, 8);
    EXPECT_EQ(header.colour_type, 6);  // RGBA
    EXPECT_EQ(header.interlace, 0);
    // The suffix applies to the joined literal, making it a std::string; without it the + would be
    // adding two plain char pointers.
    const std::vector<std::uint8_t> committed = read_file(ICONS_DIR "/"s + c.committed_file);
    EXPECT_TRUE(std::ranges::equal(png, committed)) << "differs from icons/" << c.committed_file;
  }
  // The loop would accept two identical committed files, so the difference between light and dark
  // needs its own check.
  EXPECT_FALSE(std::ranges::equal(config.light_icon_png, config.dark_icon_png));
}

}  // namespace
}  // namespace corvan::shell
