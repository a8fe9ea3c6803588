/*
 * Exercises parse_strict as a yes-or-no judge of JSON text and, for accepted text, checks the
 * value it builds. Most tests hand a table of short texts to one of two helpers, which expect
 * every row to be refused or every row to be accepted. The others look inside the result at depth,
 * decoded strings, number kinds and repeated keys. Refusal shows up as an empty optional, so tests
 * assert that a value is present before they dereference it.
 */
#include "json/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace corvan::json {
namespace {

// The innermost array is empty: a depth of 3 gives [[[]]].
std::string nested_arrays(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// The innermost object holds the number 1, so the depth counts objects alone: a depth of 2 gives
// {\"k\":{\"k\":1}}.
std::string nested_objects(std::size_t depth) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += "{\"k\":";
  text += "1";
  text.append(depth, '}');
  return text;
}

// Follows the first element or the member \"k\" downwards in a loop, so it suits only chains like
// those built above. An empty container at the end adds one level and a scalar adds none: 128
// arrays count as 127 + 1, and 128 objects as 128 + 0.
std::size_t depth_of(const Json& value) {
  std::size_t depth = 0;
  const Json* current = &value;
  while (current->is_structured() && !current->empty()) {
    ++depth;
    current = current->is_array() ? &current->front() : &current->at("k");
  }
  return depth + (current->is_structured() ? 1 : 0);
}

TEST(ParseStrict, AcceptsNestingUpTo128Levels) {
  for (const std::string& text : {nested_arrays(128), nested_objects(128)}) {
    const auto value = parse_strict(text);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(depth_of(*value), 128u);
  }
  // Mixed arrays and objects count alike.
  std::string mixed;
  // Each round opens two levels, so 64 rounds reach exactly 128, and the extra brackets further
  // down make 129.
  for (int i = 0; i < 64; ++i) mixed += "[{\"k\":";
  mixed += "null";
  for (int i = 0; i < 64; ++i) mixed += "}]";
  EXPECT_TRUE(parse_strict(mixed).has_value());
  EXPECT_FALSE(parse_strict("[" + mixed + "]").has_value());
}

TEST(ParseStrict, RefusesNestingOf129Levels) {
  EXPECT_FALSE(parse_strict(nested_arrays(129)).has_value());
  EXPECT_FALSE(parse_strict(nested_objects(129)).has_value());
  // Depth is counted on the way in, not only at the outermost level.
  EXPECT_FALSE(parse_strict("[1,[2]," + nested_arrays(128) + "]").has_value());
  // The closed [2] has to give its level back. If it were still counted, the outer array and the
  // 127 inside would come to 129 and be refused.
  EXPECT_TRUE(parse_strict("[1,[2]," + nested_arrays(127) + "]").has_value());
}

TEST(ParseStrict, SurvivesVeryDeepNesting) {
  // These texts must be turned down without using stack for each level, since running out of stack
  // would end the whole test program. Two of the four are never closed and would be invalid at any
  // depth, so what counts there is that the call returns at all.
  EXPECT_FALSE(parse_strict(std::string(100000, '[')).has_value());
  EXPECT_FALSE(parse_strict(nested_arrays(100000)).has_value());
  EXPECT_FALSE(parse_strict(nested_objects(20000)).has_value());
  std::string open_objects;
  for (int i = 0; i < 50000; ++i) open_objects += "[{\"\":";
  EXPECT_FALSE(parse_strict(open_objects).has_value());
}

struct TextCase {
  // A std::string keeps its length, so a text can contain NUL bytes; a character pointer would end
  // at the first one.
  std::string text;
  const char* why;
};

void expect_all_refused(const std::vector<TextCase>& cases) {
  for (const TextCase& c : cases) {
    // PrintToString makes control and non-ASCII bytes readable in the failure message. The check
    // below does not stop at a failure, so one run reports each wrong row.
    SCOPED_TRACE(std::string(c.why) + ": " + ::testing::PrintToString(c.text));
    EXPECT_FALSE(parse_strict(c.text).has_value());
  }
}

void expect_all_accepted(const std::vector<TextCase>& cases) {
  for (const TextCase& c : cases) {
    SCOPED_TRACE(std::string(c.why) + ": " + ::testing::PrintToString(c.text));
    EXPECT_TRUE(parse_strict(c.text).has_value());
  }
}

TEST(ParseStrict, RefusesIllFormedUtf8Anywhere) {
  // The rows put bad bytes in strings, in keys, between tokens and around the value. C0 AF would
  // decode to 2F, a slash that fits in one byte, and is therefore overlong. ED A0 80 would decode
  // to the surrogate D800, and F4 90 80 80 to 110000, one past the last code point. Two encoded
  // surrogates in a row are refused as well, although as UTF-16 units they would form a pair.
  expect_all_refused({
      {"[\"\xC0\xAF\"]", "overlong two-byte form in a string"},
      {"[\"\xE0\x80\xAF\"]", "overlong three-byte form"},
      {"[\"\xF0\x80\x80\xAF\"]", "overlong four-byte form"},
      {"[\"\xED\xA0\x80\"]", "UTF-8-encoded high surrogate"},
      {"[\"\xED\xBF\xBF\"]", "UTF-8-encoded low surrogate"},
      {"[\"\xED\xA0\xBD\xED\xB8\x80\"]", "UTF-8-encoded surrogate pair"},
      {"[\"\xF4\x90\x80\x80\"]", "above U+10FFFF"},
      {"[\"\xF5\x80\x80\x80\"]", "lead byte F5"},
      {"[\"\xFF\"]", "byte FF"},
      {"[\"\x80\"]", "lone continuation byte"},
      {"[\"\xE2\x82\"]", "truncated sequence before the quote"},
      {"[\"\xE9\"]", "Latin-1 text"},
      {"{\"\xE9\":1}", "ill-formed key"},
      {"[1]\xFF", "after the value"},
      {"\xFF[1]", "before the value"},
      {"[1] \xE2\x82", "truncated sequence at the end"},
      {"[\xE5]", "outside a string"},
      {"[1e\xE5]", "inside a number"},
      {"\"\xF4\xBF\xBF\xBF\"", "beyond the Unicode range"},
  });
}

TEST(ParseStrict, RefusesEscapedLoneSurrogates) {
  expect_all_refused({
      {R"(["\uD800"])", "lone high surrogate"},
      {R"(["\uDC00"])", "lone low surrogate"},
      {R"(["\uDFAA"])", "lone low surrogate, other value"},
      {R"(["\uDd1e\uD834"])", "inverted pair"},
      {R"(["\uD800\uD800"])", "two high surrogates"},
      {R"(["\uD800abc"])", "high surrogate before plain text"},
      {R"(["\uD800\n"])", "high surrogate before another escape"},
      {R"({"\uDFAA":0})", "lone surrogate in a key"},
  });
  const auto pair = parse_strict(R"(["\uD834\uDD1E","\uDBFF\uDFFF"])");
  ASSERT_TRUE(pair.has_value());
  // A pair joins into one code point: D834 gives 34 hex times 400 hex, DD1E gives 11E, and adding
  // 10000 yields U+1D11E, four bytes in UTF-8. The second pair is the highest one possible,
  // U+10FFFF.
  EXPECT_EQ((*pair)[0], "\xF0\x9D\x84\x9E");
  EXPECT_EQ((*pair)[1], "\xF4\x8F\xBF\xBF");
}

TEST(ParseStrict, AllowsOnlyJsonWhiteSpaceAroundTheValue) {
  const auto spaced = parse_strict(" \t\r\n{\"a\" :\t[ 1 ,\n2 ] }\r\n \t");
  ASSERT_TRUE(spaced.has_value());
  // White space leaves no trace in the value, so it equals the one read from the same text without
  // spaces.
  EXPECT_EQ(*spaced, Json::parse(R"({"a":[1,2]})"));
  // Characters that other programs treat as blank or ignorable are refused, the byte order mark at
  // the very start included. A text without a value is refused too and is not read as null.
  expect_all_refused({
      {"\xEF\xBB\xBF{}", "byte order mark"},
      {"\xEF\xBB\xBF", "byte order mark alone"},
      {"\xEF\xBB{}", "part of a byte order mark"},
      {" \xEF\xBB\xBF{}", "byte order mark after a space"},
      {"\f[]", "form feed"},
      {"[\f]", "form feed inside"},
      {"\v[]", "vertical tab"},
      {"[\xC2\xA0]", "no-break space"},
      {"[\xE2\x81\xA0]", "word joiner"},
      {"\xE2\x80\xA8[]", "line separator"},
      {"", "nothing"},
      {" \n\t\r", "white space only"},
  });
}

TEST(ParseStrict, RefusesAnythingAfterTheValue) {
  // Rows with a NUL give their length explicitly. Without it the string would end before the NUL,
  // leaving \"{}\" or \"123\", which are valid.
  expect_all_refused({
      {"{}}", "extra brace"},
      {"[1]]", "extra bracket"},
      {"[][]", "two values"},
      {"{} {}", "two values with space"},
      {"{\"a\":true} \"x\"", "string after an object"},
      {"[1]x", "letter"},
      {"\"\"x", "letter after a string"},
      {"2@", "symbol after a number"},
      {"1 2", "two numbers"},
      {"{\"a\":\"b\"}#{}", "hash"},
      {"{\"a\":\"b\"}/**/", "comment"},
      {"{\"a\":\"b\"}//", "line comment"},
      {"[\"\"],", "comma"},
      {std::string("{}\0", 3), "NUL byte"},
      {std::string("123\0", 4), "NUL after a number"},
      {std::string("[\0]", 3), "NUL inside"},
  });
}

TEST(ParseStrict, RefusesNonFiniteNumbersAndTheirNames) {
  // A number too large for a double is refused and does not become infinity: the largest double is
  // about 1.7977e308, so 1.8e308 is already out. The 400-digit integer meets the same limit,
  // because integers beyond 64 bits are read as doubles.
  expect_all_refused({
      {"NaN", "NaN"},
      {"[NaN]", "NaN in an array"},
      {"[-NaN]", "negative NaN"},
      {"[nan]", "lower-case nan"},
      {"Infinity", "Infinity"},
      {"[-Infinity]", "minus Infinity"},
      {"[+Infinity]", "plus Infinity"},
      {"[Inf]", "Inf"},
      {"[inf]", "lower-case inf"},
      {"1e400", "overflow"},
      {"-1e400", "negative overflow"},
      {"[1.5e+9999]", "huge exponent"},
      {"[-123123e100000]", "negative huge exponent"},
      {"[1.8e308]", "just above the largest double"},
      {"[" + std::string(400, '9') + "]", "400-digit integer"},
  });
}

TEST(ParseStrict, FollowsTheNumberGrammar) {
  // A leading zero must be the whole integer part, and a point or an exponent marker needs at
  // least one digit after it.
  expect_all_refused({
      {"[+1]", "plus sign"},
      {"[-01]", "leading zero after minus"},
      {"[012]", "leading zero"},
      {"[00]", "double zero"},
      {"[-]", "minus alone"},
      {"[- 1]", "space after minus"},
      {"[.5]", "no integer part"},
      {"[-.5]", "no integer part after minus"},
      {"[1.]", "no fraction digits"},
      {"[2.e3]", "no fraction digits before exponent"},
      {"[1e]", "no exponent digits"},
      {"[1e+]", "no exponent digits after sign"},
      {"[1E-]", "no exponent digits after minus"},
      {"[1eE2]", "two exponent markers"},
      {"[0.1.2]", "two points"},
      {"[1.0e1.0]", "fractional exponent"},
      {"[0x1]", "hexadecimal"},
      {"[1_000]", "digit separator"},
      {"[1 000]", "space in a number"},
      {"[\xEF\xBC\x91]", "full-width digit"},
      {"[1+2]", "expression"},
      {"[1.2a-3]", "letter in a number"},
      {"[-foo]", "minus before a word"},
  });
  // Underflow is treated differently from overflow: 1e-400 is accepted and rounds to zero, where
  // 1e400 is refused.
  expect_all_accepted({
      {"0", "zero"},
      {"-0", "minus zero"},
      {"-0.0e-0", "minus zero with everything"},
      {"[0e1]", "zero with exponent"},
      {"[0e+1]", "zero with signed exponent"},
      {"[1E22]", "capital exponent"},
      {"[1E-2]", "capital negative exponent"},
      {"[123.456e78]", "fraction and exponent"},
      {"[-1.0e+28]", "extreme numbers"},
      {"[1e-400]", "underflow reads as zero"},
      {"[4.9e-324]", "smallest subnormal"},
      {"[" + std::string(50, '1') + ".5]", "long mantissa"},
  });
}

TEST(ParseStrict, FollowsTheStringGrammar) {
  // Bytes below 20 hex must be escaped, and after a backslash only the escapes JSON defines are
  // allowed. In the two rows about escaped closing quotes, the last quote belongs to the string's
  // content, so the string never ends.
  expect_all_refused({
      {"[\"a\tb\"]", "raw tab"},
      {"[\"a\nb\"]", "raw line feed"},
      {std::string("[\"a\0b\"]", 7), "raw NUL"},
      {"[\"\x1F\"]", "raw unit separator"},
      {R"(["\a"])", "unknown escape"},
      {R"(["\x41"])", "\\x escape"},
      {R"(["\'"])", "escaped apostrophe"},
      {R"(["\U0041"])", "capital U"},
      {R"(["\u00A"])", "three hex digits"},
      {R"(["\uqqqq"])", "no hex digits"},
      {"[\"\\\t\"]", "escaped raw tab"},
      {R"(["\"])", "escaped closing quote"},
      {R"(["\\\"])", "escaped backslash then escaped quote"},
      {"[\"abc]", "unterminated"},
      {"\"", "one quote"},
      {"['a']", "single quotes"},
      {"[\\u0020\"a\"]", "escape outside a string"},
      {"abc", "no quotes"},
  });
  const auto value = parse_strict(R"(["\"\\\/\b\f\n\r\t","\u0000","A\u00e9\u20AC\uFFFF","\u0022"])");
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ((*value)[0], "\"\\/\b\f\n\r\t");
  // The length is given because a plain \"\\0\" literal would compare as an empty string.
  EXPECT_EQ((*value)[1], std::string(1, '\0'));
  EXPECT_EQ((*value)[2], "A\xC3\xA9\xE2\x82\xAC\xEF\xBF\xBF");
  EXPECT_EQ((*value)[3], "\"");
  // DEL, the line separator U+2028 and the highest code point may all stand in a string unescaped,
  // and their bytes come through unchanged.
  const auto raw = parse_strict("[\"\x7F\xE2\x80\xA8\xF4\x8F\xBF\xBF\"]");
  ASSERT_TRUE(raw.has_value());
  EXPECT_EQ((*raw)[0], "\x7F\xE2\x80\xA8\xF4\x8F\xBF\xBF");
}

TEST(ParseStrict, FollowsTheStructureGrammar) {
  // Near misses are refused and not repaired: no trailing commas, comments, unquoted keys or other
  // spellings of the literals.
  expect_all_refused({
      {"[1,]", "trailing comma in an array"},
      {"[,1]", "leading comma"},
      {"[1,,2]", "double comma"},
      {"[1 true]", "missing comma"},
      {"[1:2]", "colon in an array"},
      {"[", "open array"},
      {"]", "close alone"},
      {"{\"a\":1,}", "trailing comma in an object"},
      {"{\"a\" 1}", "missing colon"},
      {"{\"a\"::1}", "double colon"},
      {"{:1}", "missing key"},
      {"{\"a\":}", "missing value"},
      {"{a:1}", "unquoted key"},
      {"{1:1}", "number key"},
      {"{null:null,null:null}", "null keys"},
      {"{\"a\",\"b\"}", "comma instead of colon"},
      {"{\"a\":1 \"b\":2}", "missing comma between members"},
      {"{\"a\":/*c*/\"b\"}", "comment"},
      {"{", "open object"},
      {"{]", "mismatched close"},
      {"[}", "mismatched close in an array"},
      {"[tru]", "short true"},
      {"[True]", "capital True"},
      {"[nul]", "short null"},
      {"[fals]", "short false"},
      {"[truex]", "long true"},
      {"*", "star"},
      {"<null>", "angle brackets"},
  });
  // A lone scalar is a complete document; the top level need not be an array or object.
  expect_all_accepted({
      {"[]", "empty array"},
      {"{}", "empty object"},
      {"null", "lonely null"},
      {"true", "lonely true"},
      {"\"\"", "lonely empty string"},
      {"42", "lonely integer"},
      {"[[]   ]", "spaces in arrays"},
      {"{\"\":0}", "empty key"},
      {"{\"foo\\u0000bar\": 42}", "escaped NUL in a key"},
  });
}

TEST(ParseStrict, KeepsTheLastOfRepeatedKeys) {
  const auto value = parse_strict(R"({"a":"b","c":1,"a":"d"})");
  ASSERT_TRUE(value.has_value());
  // A size of 2 shows that the repeated key replaced its earlier value and did not add a third
  // member.
  EXPECT_EQ(value->size(), 2u);
  EXPECT_EQ((*value)["a"], "d");
}

TEST(ParseStrict, KeepsIntegersApartFromDoubles) {
  struct NumberCase {
    const char* text;
    Json::value_t type;
    Json expected;
  };
  constexpr auto kUnsigned = Json::value_t::number_unsigned;
  constexpr auto kSigned = Json::value_t::number_integer;
  constexpr auto kFloat = Json::value_t::number_float;
  // The spelling decides the kind: a point or exponent makes a double, a minus sign a signed
  // integer, and anything else an unsigned one. So 1e2 is a double although it is whole, and -0 is
  // a signed integer that loses its sign. The fallback to double starts right past each 64-bit
  // limit, at 2^64 and at -2^63 - 1.
  const std::vector<NumberCase> cases = {
      {"1", kUnsigned, Json(1u)},
      {"0", kUnsigned, Json(0u)},
      {"-1", kSigned, Json(-1)},
      {"-0", kSigned, Json(0)},
      {"1.0", kFloat, Json(1.0)},
      {"1e2", kFloat, Json(100.0)},
      {"1E+0", kFloat, Json(1.0)},
      {"520.0", kFloat, Json(520.0)},
      {"-0.0", kFloat, Json(-0.0)},
      {"9223372036854775807", kUnsigned, Json(std::numeric_limits<std::int64_t>::max())},
      {"-9223372036854775808", kSigned, Json(std::numeric_limits<std::int64_t>::min())},
      {"18446744073709551615", kUnsigned, Json(std::numeric_limits<std::uint64_t>::max())},
      // Beyond 64 bits: the nearest double.
      {"18446744073709551616", kFloat, Json(18446744073709551616.0)},
      {"-9223372036854775809", kFloat, Json(-9223372036854775808.0)},
      {"100000000000000000000", kFloat, Json(1e20)},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.text);
    const auto value = parse_strict(c.text);
    ASSERT_TRUE(value.has_value());
    // The kind needs its own check because Json equality works across number kinds: the row for
    // the largest int64 expects a signed value but reads an unsigned one.
    EXPECT_EQ(value->type(), c.type);
    EXPECT_EQ(*value, c.expected);
  }
  const auto negative_zero = parse_strict("-0.0");
  ASSERT_TRUE(negative_zero.has_value());
  // Since -0.0 == 0.0, only the sign bit can show that the minus was kept.
  EXPECT_TRUE(std::signbit(negative_zero->get<double>()));
}

TEST(ParseStrict, NeverThrowsOnArbitraryBytes) {
  // Every one- and two-byte text, and prefixes of a document cut at each byte.
  for (int a = 0; a < 256; ++a) {
    const std::string one(1, static_cast<char>(a));
    const bool digit = a >= '0' && a <= '9';
    // Among one-byte texts only the ten digits are complete documents.
    EXPECT_EQ(parse_strict(one).has_value(), digit) << a;
    // Some two-byte texts are valid, such as [] or 42, and others are not, so the result is
    // ignored; an escaping exception would fail the test.
    for (int b = 0; b < 256; ++b) {
      (void)parse_strict(one + static_cast<char>(b));
    }
  }
  const std::string document =
      R"({"a":{"h":380.0,"path":"/terminal/popout","title":"\u00e9\uD834\uDD1E","w":520},"b":[true,false,null,-1.5e-3]})";
  // The cuts fall inside keys, escapes, a surrogate pair, literals and the number. Each prefix
  // lacks at least the final brace, so none can be valid, and the empty one at cut 0 is included.
  for (std::size_t cut = 0; cut < document.size(); ++cut) {
    EXPECT_FALSE(parse_strict(document.substr(0, cut)).has_value()) << cut;
  }
  // Accepting the whole text shows that the refusals above came from the cuts.
  EXPECT_TRUE(parse_strict(document).has_value());
}

}  // namespace
}  // namespace corvan::json
