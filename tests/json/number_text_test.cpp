/*
 * Checks how double_text writes doubles, first by a table of exact texts and then by properties
 * over many generated values. The table fixes the layout, and the generated part passes each value
 * through one helper that reads the text back and then tries a text one digit shorter. Together
 * they tie down both the form and the minimal length of the output.
 */
#include "json/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace corvan::json {
namespace {

struct DoubleCase {
  double value;
  const char* text;
};

TEST(DoubleText, LaysOutTheShortestDigits) {
  // Decimal exponents from -4 to 15 are laid out plainly, with \".0\" added to whole numbers;
  // outside that range an exponent of at least two digits is used. So 0.0001 stays plain while
  // 0.00001 becomes 1e-05.
  const std::vector<DoubleCase> cases = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.0, "1.0"},
      {520.0, "520.0"},
      {-380.0, "-380.0"},
      {0.1, "0.1"},
      {0.3, "0.3"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1.5, "1.5"},
      {-96.25, "-96.25"},
      {123.456, "123.456"},
      {100.0, "100.0"},
      {1e15, "1000000000000000.0"},
      {9007199254740993.0, "9007199254740992.0"},  // rounds to 2^53 when read
      {1e16, "1e+16"},                              // past the plain range
      {1.5e16, "1.5e+16"},
      {123456789012345680000.0, "1.2345678901234568e+20"},
      {1e22, "1e+22"},
      {1e100, "1e+100"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {0.0001, "0.0001"},
      {0.00012, "0.00012"},
      {0.00001, "1e-05"},
      {-1.5e-5, "-1.5e-05"},
      {5e-324, "5e-324"},                          // smallest subnormal
      {2.2250738585072014e-308, "2.2250738585072014e-308"},
      {1.0 / 3.0, "0.3333333333333333"},
      {2.0 / 3.0, "0.6666666666666666"},
      {-1e-7, "-1e-07"},
  };
  for (const DoubleCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(double_text(c.value), c.text);
  }
}

// Fewer significant digits than the written ones never read back as the same
// double, and the written text always does.
void expect_shortest_round_trip(double value) {
  const std::string text = double_text(value);
  SCOPED_TRACE(text);
  // A failed ASSERT leaves only this helper, so the caller's loop goes on with its next value.
  ASSERT_EQ(std::strtod(text.c_str(), nullptr), value);

  std::size_t significant = 0;
  bool leading = true;
  std::size_t trailing_zeros = 0;
  // Sign, point, exponent and leading zeros do not count, and trailing zeros are taken off
  // afterwards: \"520.0\" has four digits, two of them trailing zeros, which leaves 2.
  for (const char c : text) {
    if (c == 'e') break;
    if (c < '0' || c > '9') continue;
    if (leading && c == '0') continue;
    leading = false;
    ++significant;
    trailing_zeros = c == '0' ? trailing_zeros + 1 : 0;
  }
  significant -= std::min(significant, trailing_zeros);
  // Zero and one-digit values have no shorter form to try, and the precision below would turn
  // negative.
  if (significant <= 1) return;
  char shorter[64];
  // The %e format prints one digit before the point, so a precision of significant - 2 gives one
  // digit fewer in total: 17 digits become 16.
  std::snprintf(shorter, sizeof shorter, "%.*e", static_cast<int>(significant) - 2, value);
  EXPECT_NE(std::strtod(shorter, nullptr), value) << shorter << " is shorter";
}

TEST(DoubleText, IsTheShortestTextThatReadsBackForAnyDouble) {
  std::mt19937_64 random(20240611);  // fixed start: the same values every run
  for (int i = 0; i < 20000; ++i) {
    const double value = std::bit_cast<double>(random());
    // NaN never equals itself, so it could not pass the round trip.
    if (!std::isfinite(value)) continue;
    expect_shortest_round_trip(value);
  }
  // Random bit patterns spread over the whole exponent range and seldom land on everyday sizes, so
  // those are drawn separately.
  std::uniform_real_distribution<double> pixels(-10000.0, 10000.0);
  for (int i = 0; i < 5000; ++i) expect_shortest_round_trip(pixels(random));
  expect_shortest_round_trip(std::numeric_limits<double>::max());
  expect_shortest_round_trip(std::numeric_limits<double>::min());
  expect_shortest_round_trip(std::numeric_limits<double>::denorm_min());
}

}  // namespace
}  // namespace corvan::json
