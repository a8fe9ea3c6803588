/*
 * Sends text through parse_strict and back out through write_compact, to check that the two agree
 * on one compact form. The first test uses state documents and requires that a second pass changes
 * nothing and that the values survive. The second pairs loosely written input with its exact
 * output.
 */
#include "json/json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvan::json {
namespace {

std::string rewritten(const std::string& text) {
  // Refused text yields FAIL, which is not JSON and so cannot be mistaken for written output; it
  // also avoids dereferencing an empty optional.
  const auto value = parse_strict(text);
  return value ? write_compact(*value) : "FAIL";
}

TEST(RoundTrip, StateFilesInTheirWrittenFormComeBackUnchanged) {
  const std::vector<std::string> documents = {
      R"({"a":{"h":380.0,"path":"/terminal/popout","title":"Corvan Rizarodu","w":520.0},)"
      R"("b":{"h":412.0,"onTop":true,"path":"/terminal/popout","title":"Corvan Rizarodu",)"
      R"("w":600.0,"x":140.0,"y":96.0}})",
      R"({"appIcon":"dark"})",
      R"({"appIcon":"light"})",
      R"({})",
      // Numbers written by hand as integers stay integers; unknown members stay.
      R"({"k-1_Z":{"extra":[1,-2,{"n":null}],"h":380,"path":"/terminal/popout?q=1#f","w":520.5,"x":-12.25,"y":0}})",
      // Titles with text that needs escaping or none.
      "{\"t\":{\"title\":\"tab\\there \\\"q\\\" \\\\ \\u0001 \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 \x7F\"}}",
      R"({"big":18446744073709551615,"neg":-9223372036854775808,"tiny":5e-324,"huge":1.7976931348623157e+308})",
  };
  for (const std::string& document : documents) {
    SCOPED_TRACE(document);
    // Members of the last two documents are not in byte order as written: compare
    // with the sorted form, which must itself be stable.
    const std::string once = rewritten(document);
    ASSERT_NE(once, "FAIL");
    EXPECT_EQ(rewritten(once), once);
    // Comparing values instead of text leaves member order out of it, so a loss of data would show
    // even where members have moved.
    EXPECT_EQ(*parse_strict(once), *parse_strict(document));
  }
  // These already have sorted keys and shortest numbers, so even the first pass must return them
  // byte for byte. The last document has tiny before huge, so its members move and it is not
  // listed.
  EXPECT_EQ(rewritten(documents[0]), documents[0]);
  EXPECT_EQ(rewritten(documents[1]), documents[1]);
  EXPECT_EQ(rewritten(documents[4]), documents[4]);
  EXPECT_EQ(rewritten(documents[5]), documents[5]);
}

TEST(RoundTrip, NormalisesReadableTextToTheCompactForm) {
  struct Case {
    const char* input;
    const char* output;
  };
  const std::vector<Case> cases = {
      {"1", "1"},
      {"-0", "0"},
      {"1.0", "1.0"},
      {"1e2", "100.0"},
      {"1E+2", "100.0"},
      {"-1.50", "-1.5"},
      {"520.000", "520.0"},
      {"0.10", "0.1"},
      {"1e-7", "1e-07"},
      {"123456789012345678901234567890", "1.2345678901234568e+29"},
      {"18446744073709551616", "1.8446744073709552e+19"},
      {"1e-400", "0.0"},
      {" {\n  \"b\" : [ 1 , 2.5 ],\r\n  \"a\" : \"\\u00e9\\/\\u001F\\u007f\"\n}\n",
       "{\"a\":\"\xC3\xA9/\\u001f\x7F\",\"b\":[1,2.5]}"},
      {R"({"a":1,"a":2})", R"({"a":2})"},
      {R"(["\uD834\uDD1E"])", "[\"\xF0\x9D\x84\x9E\"]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(rewritten(c.input), c.output);
  }
}

}  // namespace
}  // namespace corvan::json
