#include "platform/gtk/windows/icons.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "shell/config.h"

namespace corvan::gtk {
namespace {

TEST(Icons, TheProgramsImagesDecode) {
  const AppConfig& config = shell::built_in_config();
  const auto window_icon = pixbuf_from_png(config.window_icon_png);
  ASSERT_NE(window_icon, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(window_icon.get()), 32);
  EXPECT_EQ(gdk_pixbuf_get_height(window_icon.get()), 32);
  EXPECT_TRUE(gdk_pixbuf_get_has_alpha(window_icon.get()));
  for (const auto png : {config.light_icon_png, config.dark_icon_png}) {
    const auto image = pixbuf_from_png(png);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(image.get()), 512);
  }
}

// X11 carries every size of a window icon in one property of at most 262144 32-bit
// values; GDK silently drops an icon list that does not fit.
constexpr std::size_t kIconPropertyLimit = 262144;

std::size_t property_size(const WindowIcon& icon) {
  std::size_t values = 0;
  for (const auto& image : icon) {
    values += 2 + static_cast<std::size_t>(gdk_pixbuf_get_width(image.get())) *
                      static_cast<std::size_t>(gdk_pixbuf_get_height(image.get()));
  }
  return values;
}

std::vector<int> sides(const WindowIcon& icon) {
  std::vector<int> result;
  for (const auto& image : icon) {
    EXPECT_EQ(gdk_pixbuf_get_width(image.get()), gdk_pixbuf_get_height(image.get()));
    result.push_back(gdk_pixbuf_get_width(image.get()));
  }
  return result;
}

TEST(Icons, VariantImagesAreOfferedAtSizesThatFitTheWindowIconProperty) {
  const AppConfig& config = shell::built_in_config();
  for (const auto png : {config.light_icon_png, config.dark_icon_png}) {
    const auto icon = window_icon_from_png(png);
    EXPECT_EQ(sides(icon), (std::vector<int>{16, 32, 48, 64, 128, 256}));
    EXPECT_LE(property_size(icon), kIconPropertyLimit);
  }
  // The 512 × 512 image alone would not fit: that is why it is scaled.
  EXPECT_GT(2u + 512u * 512u, kIconPropertyLimit);
}

TEST(Icons, SmallImagesAreNeverScaledUp) {
  const auto icon = window_icon_from_png(shell::built_in_config().window_icon_png);
  EXPECT_EQ(sides(icon), (std::vector<int>{16, 32}));
}

TEST(Icons, ScaledImagesKeepThePicture) {
  // The light tile is white and the dark one navy near the top middle, at every size.
  const AppConfig& config = shell::built_in_config();
  const struct {
    std::span<const std::uint8_t> png;
    int red;
  } cases[] = {{config.light_icon_png, 0xff}, {config.dark_icon_png, 0x17}};
  for (const auto& c : cases) {
    for (const auto& image : window_icon_from_png(c.png)) {
      if (gdk_pixbuf_get_width(image.get()) < 32) continue;  // too few pixels to tell
      const int channels = gdk_pixbuf_get_n_channels(image.get());
      const int stride = gdk_pixbuf_get_rowstride(image.get());
      const int x = gdk_pixbuf_get_width(image.get()) / 2;
      const int y = gdk_pixbuf_get_height(image.get()) / 5;
      const guint8* pixel = gdk_pixbuf_read_pixels(image.get()) + y * stride + x * channels;
      EXPECT_NEAR(pixel[0], c.red, 24) << gdk_pixbuf_get_width(image.get());
    }
  }
}

TEST(Icons, BytesThatAreNoPngGiveNothing) {
  const std::vector<std::uint8_t> empty;
  const std::vector<std::uint8_t> garbage{'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'};
  // A JPEG signature: an image, but not the PNG the loader is asked for.
  const std::vector<std::uint8_t> jpeg{0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00};
  EXPECT_EQ(pixbuf_from_png(empty), nullptr);
  EXPECT_EQ(pixbuf_from_png(garbage), nullptr);
  EXPECT_EQ(pixbuf_from_png(jpeg), nullptr);
  EXPECT_TRUE(window_icon_from_png(garbage).empty());
}

}  // namespace
}  // namespace corvan::gtk
