/*
 * Turns a double into text in two stages: std::to_chars yields the shortest round-trip digits,
 * which are taken apart into sign, digits and decimal exponent, and these are then laid out
 * afresh. The exponent alone picks between plain and scientific layout. Both layouts only move
 * digits, add zeros or place the point, so no rounding happens after the first stage.
 */
#include "json/number_text.h"

#include <array>
#include <charconv>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace corvan::json {
namespace {

// Plain notation for first-digit exponents in [kLowestPlain, kHighestPlain].
constexpr int kLowestPlain = -4;
constexpr int kHighestPlain = 15;

// The digits carry no point and no padding zeros: 520.0 is held as "52" with exponent 2.
struct Decimal {
  bool negative = false;
  std::string digits;  // no leading zero unless the value is zero
  int exponent = 0;    // of the first digit: value = d.ddd × 10^exponent
};

// std::to_chars in scientific form without a precision gives the shortest digits
// that round-trip, e.g. "-5.2e+02"; take that apart.
Decimal shortest_decimal(double value) {
  std::array<char, 64> buffer{};
  const auto [end, error] =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific);
  const std::string_view text(buffer.data(), error == std::errc{} ? static_cast<std::size_t>(end - buffer.data()) : 0);

  Decimal decimal;
  std::size_t i = 0;
  if (i < text.size() && text[i] == '-') {
    decimal.negative = true;
    ++i;
  }
  for (; i < text.size() && text[i] != 'e'; ++i) {
    if (text[i] != '.') decimal.digits += text[i];
  }
  if (i < text.size()) {
    const std::string_view exponent = text.substr(i + 1);
    // std::from_chars accepts a minus sign but not a plus, so only the plus is stepped over: "+02"
    // gives 2, "-05" gives -5.
    const std::size_t skip = !exponent.empty() && exponent.front() == '+' ? 1 : 0;
    std::from_chars(exponent.data() + skip, exponent.data() + exponent.size(), decimal.exponent);
  }
  if (decimal.digits.empty()) decimal.digits.push_back('0');
  return decimal;
}

std::string plain_notation(const Decimal& decimal) {
  std::string text = decimal.negative ? "-" : "";
  const std::string& digits = decimal.digits;
  if (decimal.exponent < 0) {
    text += "0.";
    // For 0.0015 the digits are "15" and the exponent -3, so two zeros go between the point and
    // the digits.
    text.append(static_cast<std::size_t>(-decimal.exponent - 1), '0');
    text += digits;
    return text;
  }
  // Exponent 2 means three digits before the point: "52" is filled up to "520.0", while "5234" is
  // split into "523.4".
  const auto integral_digits = static_cast<std::size_t>(decimal.exponent) + 1;
  if (digits.size() <= integral_digits) {
    text += digits;
    text.append(integral_digits - digits.size(), '0');
    text += ".0";
  } else {
    text.append(digits, 0, integral_digits);
    text += '.';
    text.append(digits, integral_digits);
  }
  return text;
}

std::string scientific_notation(const Decimal& decimal) {
  std::string text = decimal.negative ? "-" : "";
  text += decimal.digits.front();
  if (decimal.digits.size() > 1) {
    text += '.';
    text.append(decimal.digits, 1);
  }
  text += decimal.exponent < 0 ? "e-" : "e+";
  const int magnitude = std::abs(decimal.exponent);
  if (magnitude < 10) text += '0';
  text += std::to_string(magnitude);
  return text;
}

}  // namespace

std::string double_text(double value) {
  const Decimal decimal = shortest_decimal(value);
  if (decimal.exponent >= kLowestPlain && decimal.exponent <= kHighestPlain) return plain_notation(decimal);
  return scientific_notation(decimal);
}

}  // namespace corvan::json
