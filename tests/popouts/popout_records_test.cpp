/*
 * Checks the functions that change pop-out records, comparing the exact text of popouts.json after
 * each change. Each function takes the shared PopoutFile, which reads the map through load() and
 * saves through the state writer; file() flushes that writer before reading, while put() goes
 * round it to plant a starting text. The tests pin down which members a change may touch, what is
 * kept from older or odd content, and which calls save even when there is nothing to change.
 */
#include "popouts/popout_records.h"

#include <gtest/gtest.h>

#include <string>

#include "prefs/temp_home.h"

namespace corvan::popouts {
namespace {

using corvan::testing::TempHome;

class PopoutRecordsTest : public ::testing::Test {
 protected:
  // popouts.json once the writer has written what is pending.
  std::optional<std::string> file() const {
    EXPECT_TRUE(writer_.flush(std::chrono::seconds(30))) << "the writer did not finish";
    return home_.read("popouts.json");
  }
  // Writes straight into the home directory, past the writer. Changes still pending would land on
  // top of it later, so call file() first unless the last change has already waited for its write.
  void put(std::string_view bytes) const { home_.write("popouts.json", bytes); }

  // Leaving out w, h or on_top means "not given", which is different from giving a default: the
  // record functions decide what then happens.
  static OpenRequest request(std::string key, std::string title = "Corvan Rizarodu",
                             std::optional<double> w = std::nullopt, std::optional<double> h = std::nullopt,
                             std::optional<bool> on_top = std::nullopt) {
    return OpenRequest{std::move(key), "/terminal/popout", std::move(title), w, h, on_top};
  }

  TempHome home_;
  // It is mutable because the const file() has to flush it.
  mutable prefs::StateWriter writer_{prefs::real_state_disk()};  // after the home: flushed into it
  PopoutFile popouts_{"example.corvan.app.desktop", writer_};
};

TEST_F(PopoutRecordsTest, FirstOpenStoresDefaultsAsDoubles) {
  json::Json record = record_open_request(popouts_, request("a"));
  EXPECT_EQ(file(), R"({"a":{"h":380.0,"path":"/terminal/popout","title":"Corvan Rizarodu","w":520.0}})");
  EXPECT_EQ(json::write_compact(record),
            R"({"h":380.0,"path":"/terminal/popout","title":"Corvan Rizarodu","w":520.0})");
}

TEST_F(PopoutRecordsTest, TheExampleMapFromTwoPopouts) {
  record_open_request(popouts_, request("a"));
  record_open_request(popouts_, request("b", "Corvan Rizarodu", 600, 400, true));
  // The window's reported height of 412 replaces the requested 400, while path, title and onTop
  // stay.
  record_geometry(popouts_, "b", Geometry{140, 96, 600, 412});
  EXPECT_EQ(file(),
            R"({"a":{"h":380.0,"path":"/terminal/popout","title":"Corvan Rizarodu","w":520.0},)"
            R"("b":{"h":412.0,"onTop":true,"path":"/terminal/popout","title":"Corvan Rizarodu","w":600.0,"x":140.0,"y":96.0}})");
}

TEST_F(PopoutRecordsTest, ReopeningKeepsSizePlaceAndUnknownMembers) {
  put(R"({"k":{"h":300,"w":500,"x":10,"y":-20,"zoom":{"level":2},"onTop":true}})");
  // The requested 900 by 700 loses to the stored 500 by 300: a size in the request counts only for
  // a record that has none. Path and title do follow the request.
  OpenRequest again{"k", "/terminal/popout/other", "New", 900, 700, std::nullopt};
  record_open_request(popouts_, again);
  // Integers read and not changed stay integers; "onTop" stays when not given.
  EXPECT_EQ(file(),
            R"({"k":{"h":300,"onTop":true,"path":"/terminal/popout/other","title":"New","w":500,"x":10,"y":-20,"zoom":{"level":2}}})");
}

TEST_F(PopoutRecordsTest, ARecordWithWButNoHKeepsBoth) {
  // Either member is enough to count as a stored size, so no h is added and the unusable w is not
  // repaired. The fallback to usable numbers happens when the window is opened.
  put(R"({"k":{"w":"wide"}})");
  record_open_request(popouts_, request("k", "T", 900, 700));
  EXPECT_EQ(file(), R"({"k":{"path":"/terminal/popout","title":"T","w":"wide"}})");
}

TEST_F(PopoutRecordsTest, OnTopIsSetOnlyWhenGiven) {
  record_open_request(popouts_, request("k", "T", std::nullopt, std::nullopt, true));
  // This request says nothing about onTop, so the true from the first one must survive. An
  // explicit false is stored as a member, not by leaving it out.
  record_open_request(popouts_, request("k", "T"));
  EXPECT_NE(file()->find(R"("onTop":true)"), std::string::npos);
  record_open_request(popouts_, request("k", "T", std::nullopt, std::nullopt, false));
  EXPECT_NE(file()->find(R"("onTop":false)"), std::string::npos);
}

TEST_F(PopoutRecordsTest, TitleIsCutAt120Characters) {
  struct Case {
    std::string title;
    std::string stored;
  };
  const std::string yen = "\xc2\xa5";         // 2 bytes
  const std::string euro = "\xe2\x82\xac";    // 3 bytes
  const std::string emoji = "\xf0\x9f\x93\x88";  // 4 bytes
  auto times = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  // The limit counts characters, not bytes: 120 four-byte characters, 480 bytes, pass uncut. In
  // the mixed cases 119 letters plus two symbols make 121, so the last symbol goes whole, and 60 +
  // 60 + 3 makes 123, so "abc" goes.
  const Case cases[] = {
      {"", ""},
      {std::string(120, 't'), std::string(120, 't')},
      {std::string(121, 't'), std::string(120, 't')},
      {times(emoji, 120), times(emoji, 120)},
      {times(emoji, 121), times(emoji, 120)},
      {std::string(119, 't') + euro + yen, std::string(119, 't') + euro},
      {times(yen, 60) + times(euro, 60) + "abc", times(yen, 60) + times(euro, 60)},
  };
  for (const Case& c : cases) {
    // The key is the same in each round, so after the first the cut is also tested on a record
    // that already exists.
    json::Json record = record_open_request(popouts_, request("k", c.title));
    EXPECT_EQ(record["title"].get<std::string>(), c.stored);
    auto saved = json::parse_strict(*file());
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ((*saved)["k"]["title"].get<std::string>(), c.stored);
  }
}

TEST_F(PopoutRecordsTest, KeysAreWrittenInByteOrder) {
  // The keys are added out of order, so the order in the file comes from the bytes: "A" is 0x41,
  // "a" 0x61 and "b" 0x62.
  for (const char* key : {"b", "A", "a"}) record_open_request(popouts_, request(key));
  const std::string text = *file();
  EXPECT_LT(text.find("\"A\":"), text.find("\"a\":"));
  EXPECT_LT(text.find("\"a\":"), text.find("\"b\":"));
}

TEST_F(PopoutRecordsTest, StrangeMembersOfTheMapSurviveEveryChange) {
  put(R"({"bad key!":{"path":1},"n":5,"s":"x","z":{"w":1}})");
  record_open_request(popouts_, request("a"));
  // Empty fields leave the record as it is: w stays the integer 1 and no y appears.
  record_geometry(popouts_, "z", Geometry{1.5, std::nullopt, std::nullopt, 2});
  record_on_top(popouts_, "a", true);
  forget_popout(popouts_, "none");
  EXPECT_EQ(file(),
            R"({"a":{"h":380.0,"onTop":true,"path":"/terminal/popout","title":"Corvan Rizarodu","w":520.0},)"
            R"("bad key!":{"path":1},"n":5,"s":"x","z":{"h":2.0,"w":1,"x":1.5}})");
}

TEST_F(PopoutRecordsTest, AMemberThatIsNotAnObjectIsReplacedByANewRecord) {
  // Opening overwrites a member that is not an object, whereas a geometry change leaves such a
  // member alone.
  put(R"({"k":[1,2]})");
  record_open_request(popouts_, request("k"));
  EXPECT_EQ(file(), R"({"k":{"h":380.0,"path":"/terminal/popout","title":"Corvan Rizarodu","w":520.0}})");
}

TEST_F(PopoutRecordsTest, DamagedFilesReadAsEmptyAndAreReplacedWhole) {
  // The texts cover valid JSON that is not an object, an empty file, a truncated one, bytes that
  // are not UTF-8, and an object with text after it. None of them is read in part.
  for (std::string_view damaged : {"[]", "null", "", "{\"k\":", "\xff\xfe", "{}garbage"}) {
    put(damaged);
    EXPECT_EQ(popouts_.load(), json::Json::object());
    record_open_request(popouts_, request("k"));
    EXPECT_EQ(file(), R"({"k":{"h":380.0,"path":"/terminal/popout","title":"Corvan Rizarodu","w":520.0}})");
  }
}

TEST_F(PopoutRecordsTest, GeometryWithoutARecordWritesNothing) {
  // Spacing shows whether the file was rewritten.
  const std::string spaced = R"({ "a" : { "w" : 1 }, "s" : "not a record" })";
  put(spaced);
  record_geometry(popouts_, "missing", Geometry{1, 2, 3, 4});
  record_geometry(popouts_, "s", Geometry{1, 2, 3, 4});
  EXPECT_EQ(file(), spaced);
  // The first save to happen here: w becomes 640.0, the compact form appears, and "s" passes
  // through untouched.
  record_geometry(popouts_, "a", Geometry{std::nullopt, std::nullopt, 640, std::nullopt});
  EXPECT_EQ(file(), R"({"a":{"w":640.0},"s":"not a record"})");
}

TEST_F(PopoutRecordsTest, OnTopAndForgetSaveEvenWithoutARecord) {
  const std::string spaced = R"({ "a" : { "w" : 1 } })";
  put(spaced);
  // The map is saved, but no record is created for the unknown key; geometry for an unknown key
  // skips the save as well.
  record_on_top(popouts_, "missing", true);
  EXPECT_EQ(file(), R"({"a":{"w":1}})");
  // The spaced text is planted again because the save above made it compact, which would hide
  // whether the next call saves.
  put(spaced);
  forget_popout(popouts_, "missing");
  EXPECT_EQ(file(), R"({"a":{"w":1}})");
  forget_popout(popouts_, "a");
  EXPECT_EQ(file(), "{}");
}

TEST_F(PopoutRecordsTest, ForgetAllLeavesAnEmptyObject) {
  put(R"({"a":{},"b":{},"odd key":1})");
  forget_all_popouts(popouts_);
  // The file stays, holding an empty object, and members with odd keys go too.
  EXPECT_EQ(file(), "{}");
}

TEST_F(PopoutRecordsTest, NothingIsCached) {
  record_open_request(popouts_, request("a"));
  // Safe from a late write of "a", because the open request returned after its own write. That "a"
  // is missing from the result shows the next change started from the file and not from memory.
  put(R"({"other":{"w":1}})");  // changed behind the program's back
  record_on_top(popouts_, "other", false);
  EXPECT_EQ(file(), R"({"other":{"onTop":false,"w":1}})");
}

}  // namespace
}  // namespace corvan::popouts
