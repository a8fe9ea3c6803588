/*
 * Checks how color_scheme_in gets an integer out of a GVariant: it unwraps nested variants,
 * accepts signed and unsigned integers that fit 64 bits signed, and gives nullopt for other types
 * or a null pointer.
 */
#include "platform/gtk/appearance/desktop_style.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace corvan::gtk {
namespace {

// The forms a portal's "color-scheme" arrives in, and others it must not be read from.
TEST(ColorSchemeIn, ReadsTheNumberInEveryFormThePortalSendsIt) {
  struct Case {
    std::string what;
    GVariant* value;  // floating, sunk below
    std::optional<std::int64_t> color_scheme;
  };
  // The result is 64 bits wide so that UINT32_MAX stays 4294967295 and does not turn into -1;
  // UINT64_MAX does not fit and gives nullopt. The text "1" and the double 1.0 are not converted.
  const std::vector<Case> cases{
      {"ReadOne's value", g_variant_new_uint32(1), 1},
      {"a signal's value", g_variant_new_uint32(2), 2},
      {"no preference", g_variant_new_uint32(0), 0},
      {"old Read: a variant in the variant", g_variant_new_variant(g_variant_new_uint32(1)), 1},
      {"twice wrapped", g_variant_new_variant(g_variant_new_variant(g_variant_new_uint32(2))), 2},
      {"a signed number", g_variant_new_int32(2), 2},
      {"a byte", g_variant_new_byte(1), 1},
      {"a 64-bit number", g_variant_new_int64(-1), -1},
      {"beyond 64-bit signed", g_variant_new_uint64(UINT64_MAX), std::nullopt},
      {"the largest 32-bit", g_variant_new_uint32(UINT32_MAX), INT64_C(4294967295)},
      {"text", g_variant_new_string("1"), std::nullopt},
      {"a truth value", g_variant_new_boolean(TRUE), std::nullopt},
      {"a tuple", g_variant_new("(u)", 1u), std::nullopt},
      {"a double", g_variant_new_double(1.0), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Sinking turns the floating reference into an owned one, which the unref below then releases.
    g_variant_ref_sink(c.value);
    EXPECT_EQ(color_scheme_in(c.value), c.color_scheme);
    g_variant_unref(c.value);
  }
  EXPECT_EQ(color_scheme_in(nullptr), std::nullopt);
}

}  // namespace
}  // namespace corvan::gtk
