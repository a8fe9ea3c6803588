/*
 * Builds Json values in memory and compares the text from write_compact byte for byte. Because the
 * values do not come from the parser, the tests can include things it would never deliver: NaN,
 * binary data, ill-formed UTF-8 and very deep nesting. Most cases go through one table helper;
 * those on member order and depth build their value step by step.
 */
#include "json/json.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace corvan::json {
namespace {

struct WriteCase {
  Json value;
  std::string text;
};

void expect_written(const std::vector<WriteCase>& cases) {
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(write_compact(c.value), c.text);
  }
}

TEST(WriteCompact, WritesScalarsExactly) {
  expect_written({
      {Json(nullptr), "null"},
      {Json(true), "true"},
      {Json(false), "false"},
      {Json(0), "0"},
      {Json(-7), "-7"},
      {Json(42u), "42"},
      {Json(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
      {Json(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
      {Json(520.0), "520.0"},
      {Json(-0.0), "-0.0"},
      {Json(0.1), "0.1"},
      {Json(96.5), "96.5"},
      {Json(1e16), "1e+16"},
      {Json(1.5e-5), "1.5e-05"},
      {Json(""), "\"\""},
      {Json("Corvan Rizarodu"), "\"Corvan Rizarodu\""},
  });
}

TEST(WriteCompact, WritesValuesJsonCannotHoldAsNull) {
  // Numbers that are not finite and discarded values become null, which keeps the output valid
  // JSON. Binary data is written as an object listing its bytes, with a null subtype when none was
  // set.
  expect_written({
      {Json(std::numeric_limits<double>::quiet_NaN()), "null"},
      {Json(std::numeric_limits<double>::infinity()), "null"},
      {Json(-std::numeric_limits<double>::infinity()), "null"},
      {Json(Json::value_t::discarded), "null"},
      {Json::binary({1, 255}), R"({"bytes":[1,255],"subtype":null})"},
      {Json::binary({}, 7), R"({"bytes":[],"subtype":7})"},
  });
}

TEST(WriteCompact, EscapesOnlyQuoteBackslashAndControls) {
  std::string all_controls;
  for (int c = 0; c < 0x20; ++c) all_controls += static_cast<char>(c);
  expect_written({
      {Json("say \"hi\" \\ bye"), R"("say \"hi\" \\ bye")"},
      {Json("/path/with/slashes"), R"("/path/with/slashes")"},
      {Json(all_controls),
       R"("\u0000\u0001\u0002\u0003\u0004\u0005\u0006\u0007\b\t\n\u000b\f\r\u000e\u000f)"
       R"(\u0010\u0011\u0012\u0013\u0014\u0015\u0016\u0017\u0018\u0019\u001a\u001b\u001c\u001d\u001e\u001f")"},
      {Json("\x7F"), "\"\x7F\""},                                // DEL as it is
      {Json("caf\xC3\xA9 \xE2\x82\xAC \xF0\x9D\x84\x9E"), "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9D\x84\x9E\""},
      {Json("\xE2\x80\xA8\xE2\x80\xA9"), "\"\xE2\x80\xA8\xE2\x80\xA9\""},  // U+2028/9 as they are
      {Json("<script>&'"), "\"<script>&'\""},
  });
}

TEST(WriteCompact, ReplacesIllFormedUtf8WithReplacementCharacters) {
  const std::string fffd = "\xEF\xBF\xBD";
  // One replacement stands for each maximal subpart, not for each byte or each character. E2 82 is
  // a proper beginning of a sequence and gives one; ED cannot be followed by A0, so the three
  // bytes of an encoded surrogate give three. The first literal is split because \\xFFb would be
  // read as a single hex escape.
  expect_written({
      {Json("a\xFF" "b"), "\"a" + fffd + "b\""},
      {Json("\xC0\xAF"), "\"" + fffd + fffd + "\""},           // overlong: two bytes, two subparts
      {Json("\xED\xA0\x80"), "\"" + fffd + fffd + fffd + "\""},  // encoded surrogate
      {Json("\xE2\x82"), "\"" + fffd + "\""},                  // truncated: one subpart
      {Json("\xF0\x9D\x84" "x"), "\"" + fffd + "x\""},
      {Json("\xE2\x82\"\x01"), "\"" + fffd + "\\\"\\u0001\""},  // escaping goes on after it
  });
  // Member names are cleaned in the same way as string values.
  Json object = Json::object();
  object["k\xFF"] = "v\xFE";
  EXPECT_EQ(write_compact(object), "{\"k" + fffd + "\":\"v" + fffd + "\"}");
}

TEST(WriteCompact, WritesMembersInByteOrderWithoutSpaces) {
  // Members are added out of order on purpose. Bytes must compare as unsigned: C3 as a signed char
  // would be negative and put the last name ahead of \"A\". Sorting applies to the nested object
  // too, while arrays keep their order.
  Json object = Json::object();
  object["b"] = 1;
  object["A"] = 2;
  object["a"] = Json::array({1, "x", nullptr, Json::object(), Json::array()});
  object["\xC3\xA9"] = true;  // above every ASCII name
  object[""] = false;
  object["B"] = Json::object({{"z", 1}, {"y", 2}});
  EXPECT_EQ(write_compact(object),
            R"({"":false,"A":2,"B":{"y":2,"z":1},"a":[1,"x",null,{},[]],"b":1,)"
            "\"\xC3\xA9\":true}");
}

TEST(WriteCompact, WritesTheStateFileExamplesByteForByte) {
  // Both levels are filled in reverse, so the expected text depends on sorting. Whole-number
  // doubles such as 96.0 must keep their \".0\", or they would be read back as integers.
  Json popouts = Json::object();
  Json& b = popouts["b"];
  b["y"] = 96.0;
  b["x"] = 140.0;
  b["w"] = 600.0;
  b["title"] = "Corvan Rizarodu";
  b["path"] = "/terminal/popout";
  b["onTop"] = true;
  b["h"] = 412.0;
  Json& a = popouts["a"];
  a["w"] = 520.0;
  a["title"] = "Corvan Rizarodu";
  a["path"] = "/terminal/popout";
  a["h"] = 380.0;
  EXPECT_EQ(write_compact(popouts),
            R"({"a":{"h":380.0,"path":"/terminal/popout","title":"Corvan Rizarodu","w":520.0},)"
            R"("b":{"h":412.0,"onTop":true,"path":"/terminal/popout","title":"Corvan Rizarodu",)"
            R"("w":600.0,"x":140.0,"y":96.0}})");

  // The nested braces form one name and value pair, which makes an object and not an array.
  const std::string dark = write_compact(Json{{"appIcon", "dark"}});
  EXPECT_EQ(dark, R"({"appIcon":"dark"})");
  EXPECT_EQ(dark.size(), 18u);
  EXPECT_EQ(write_compact(Json{{"appIcon", "light"}}).size(), 19u);
}

TEST(WriteCompact, WritesDeepValuesWithoutRecursion) {
  // Deeper than the reader allows, as only a caller can build it.
  Json deep = Json::array();
  // Starting from one empty array, 100000 wraps give 100001 levels, hence the counts below. A
  // writer that called itself once per level could run out of stack here.
  for (int i = 0; i < 100000; ++i) deep = Json::array({std::move(deep)});
  const std::string text = write_compact(deep);
  EXPECT_EQ(text, std::string(100001, '[') + std::string(100001, ']'));
}

}  // namespace
}  // namespace corvan::json
