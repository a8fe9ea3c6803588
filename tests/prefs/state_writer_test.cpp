/*
 * Exercises a background writer that keeps the newest JSON content per path, using a fake disk
 * whose gate can hold a write halfway. The recurring pattern is to close the gate, save, wait
 * until that write has started, queue more work behind it, then open the gate and flush before
 * looking at the disk. That order makes the number and content of the writes predictable, whatever
 * the thread timing. Loads are checked against the same states: queued, being written, written and
 * failed.
 */
#include "prefs/state_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "prefs/gated_disk.h"

namespace corvan::prefs {
namespace {

namespace fs = std::filesystem;
using corvan::testing::GatedDisk;
using namespace std::chrono_literals;

const fs::path kPopouts = "/state/popouts.json";
const fs::path kPrefs = "/state/prefs.json";

json::Json numbered(int n) { return json::Json{{"n", n}}; }
// The exact bytes a save of numbered(n) must leave on disk, so comparisons with it also fix the
// compact output form.
std::string numbered_text(int n) { return json::write_compact(numbered(n)); }

// Folds "no object" and "an object without n" into one empty result. A check that must tell these
// apart has to compare the load itself.
std::optional<int> number_in(const std::optional<json::Json>& object) {
  if (!object || !object->contains("n")) return std::nullopt;
  return (*object)["n"].get<int>();
}

constexpr auto kLong = 30s;  // "until it happens": only a fault makes a wait this long

// ---- coalescing ----

TEST(StateWriter, SavesDuringAWriteCoalesceIntoOneWriteOfTheNewest) {
  struct Case {
    const char* name;
    int saves_while_writing;
  };
  for (const Case c : {Case{"one", 1}, Case{"many", 50}}) {
    SCOPED_TRACE(c.name);
    GatedDisk disk;
    StateWriter writer(disk.disk());
    // The gate must close before the first save. Otherwise that write could finish early and a
    // later save would get a write of its own, so the count below would vary.
    disk.close_gate();
    writer.save(kPopouts, numbered(0));
    disk.wait_started(1);  // the first write is under way and hangs at the gate
    for (int n = 1; n <= c.saves_while_writing; ++n) writer.save(kPopouts, numbered(n));
    disk.open_gate();
    ASSERT_TRUE(writer.flush(kLong));
    // In the "many" case the disk sees 0 and then 50; the contents 1 to 49 are replaced in the
    // queue and never reach it.
    EXPECT_EQ(disk.written(kPopouts),
              (std::vector<std::string>{numbered_text(0), numbered_text(c.saves_while_writing)}));
    EXPECT_EQ(disk.file(kPopouts), numbered_text(c.saves_while_writing));
    // Disk work must not run on the thread that calls save, or a slow disk would block the caller.
    for (const auto& w : disk.writes()) EXPECT_NE(w.thread, std::this_thread::get_id());
  }
}

TEST(StateWriter, UpdatesDuringAWriteLoseNothing) {
  GatedDisk disk;
  StateWriter writer(disk.disk());
  disk.close_gate();
  writer.update(kPopouts, [](json::Json& map) {
    map["first"] = true;
    return true;
  });
  // Without this wait the updates below could join the first one before its write began, giving
  // one write instead of the two expected.
  disk.wait_started(1);
  for (int i = 0; i < 20; ++i) {
    writer.update(kPopouts, [i](json::Json& map) {
      map["k" + std::to_string(i)] = i;
      return true;
    });
  }
  disk.open_gate();
  ASSERT_TRUE(writer.flush(kLong));
  // The first write holds only "first"; the second holds that key and all twenty later ones, since
  // each update builds on the newest unsaved content.
  ASSERT_EQ(disk.written(kPopouts).size(), 2u);
  auto saved = json::parse_strict(*disk.file(kPopouts));
  ASSERT_TRUE(saved.has_value());
  EXPECT_TRUE(saved->contains("first"));
  for (int i = 0; i < 20; ++i) EXPECT_EQ((*saved)["k" + std::to_string(i)], i) << i;
}

TEST(StateWriter, EachFileHasItsOwnNewestContent) {
  GatedDisk disk;
  StateWriter writer(disk.disk());
  disk.close_gate();
  writer.save(kPopouts, numbered(1));
  disk.wait_started(1);
  writer.save(kPrefs, numbered(10));
  writer.save(kPopouts, numbered(2));
  writer.save(kPrefs, numbered(11));
  // Newest content is tracked per path: popouts has 2 queued behind the hanging write of 1, while
  // prefs has 11 in place of 10.
  EXPECT_EQ(number_in(writer.load(kPopouts)), 2);
  EXPECT_EQ(number_in(writer.load(kPrefs)), 11);
  disk.open_gate();
  ASSERT_TRUE(writer.flush(kLong));
  EXPECT_EQ(disk.file(kPopouts), numbered_text(2));
  EXPECT_EQ(disk.file(kPrefs), numbered_text(11));
  // The 10 is never written, because prefs had to wait while the popouts write hung and was
  // overtaken by 11 meanwhile.
  EXPECT_EQ(disk.written(kPrefs), std::vector<std::string>{numbered_text(11)});
}

// ---- loads ----

TEST(StateWriter, ALoadGivesThePendingContentElseTheFile) {
  struct Case {
    const char* name;
    std::optional<std::string> on_disk;
    std::optional<int> expected;
  };
  // Both "damaged" and "trailing_text" must yield nothing: a valid object followed by an extra x
  // is refused as a whole, not read up to the x.
  for (const Case& c : {Case{"no_file", std::nullopt, std::nullopt},
                        Case{"object", numbered_text(7), 7},
                        Case{"not_an_object", "[1]", std::nullopt},
                        Case{"damaged", "{\"n\":", std::nullopt},
                        Case{"trailing_text", numbered_text(7) + "x", std::nullopt}}) {
    SCOPED_TRACE(c.name);
    GatedDisk disk;
    if (c.on_disk) disk.put(kPrefs, *c.on_disk);
    StateWriter writer(disk.disk());
    EXPECT_EQ(number_in(writer.load(kPrefs)), c.expected) << "nothing pending: the file";

    disk.close_gate();
    writer.save(kPrefs, numbered(1));
    // The writer thread may or may not have picked up the save by now, so the answer has to be 1
    // in either state.
    EXPECT_EQ(number_in(writer.load(kPrefs)), 1) << "queued or being written";
    disk.wait_started(1);
    EXPECT_EQ(number_in(writer.load(kPrefs)), 1) << "being written";
    writer.save(kPrefs, numbered(2));
    EXPECT_EQ(number_in(writer.load(kPrefs)), 2) << "queued behind a write";
    disk.open_gate();
    ASSERT_TRUE(writer.flush(kLong));

    // Written: the file is the source of truth again, also when it changes behind
    // the writer's back (to other bytes, or back to the same).
    EXPECT_EQ(number_in(writer.load(kPrefs)), 2);
    disk.put(kPrefs, numbered_text(3));
    EXPECT_EQ(number_in(writer.load(kPrefs)), 3);
    disk.put(kPrefs, numbered_text(2));
    EXPECT_EQ(number_in(writer.load(kPrefs)), 2);
    disk.put(kPrefs, "null");
    // Compared directly, not through number_in: "null" is valid JSON but no object, and number_in
    // would give the same result for some other object without n.
    EXPECT_EQ(writer.load(kPrefs), std::nullopt);
  }
}

TEST(StateWriter, AnUpdateStartsFromTheNewestContent) {
  GatedDisk disk;
  disk.put(kPopouts, R"({"old":1})");
  StateWriter writer(disk.disk());
  auto add = [&](const std::string& key) {
    return writer.update(kPopouts, [&](json::Json& map) {
      map[key] = true;
      return true;
    });
  };
  add("a");  // from the file
  // With nothing left pending, the next update has to read the file again.
  ASSERT_TRUE(writer.flush(kLong));
  disk.close_gate();
  add("b");  // from what the file now holds
  // The count runs from the creation of the disk: the write for "a" was the first, so the one for
  // "b" is the second.
  disk.wait_started(2);
  add("c");  // from the content being written
  add("d");  // from the content queued
  // Keys come out in sorted order, which is why "old" is last although the file began with it.
  EXPECT_EQ(json::write_compact(*writer.load(kPopouts)), R"({"a":true,"b":true,"c":true,"d":true,"old":1})");
  disk.open_gate();
  ASSERT_TRUE(writer.flush(kLong));
  EXPECT_EQ(disk.file(kPopouts), R"({"a":true,"b":true,"c":true,"d":true,"old":1})");

  // A damaged file starts as an empty object.
  disk.put(kPopouts, "{damaged");
  add("e");
  ASSERT_TRUE(writer.flush(kLong));
  EXPECT_EQ(disk.file(kPopouts), R"({"e":true})");
}

TEST(StateWriter, AnUpdateThatChangesNothingSavesNothing) {
  GatedDisk disk;
  disk.put(kPopouts, R"({"a":1})");
  StateWriter writer(disk.disk());
  const SaveTicket ticket = writer.update(kPopouts, [](json::Json&) { return false; });
  EXPECT_EQ(ticket.number, 0u);
  // A zero timeout succeeds only if there is nothing to wait for, which is what ticket number 0
  // means.
  EXPECT_TRUE(writer.wait_written(ticket, 0ms));
  ASSERT_TRUE(writer.flush(kLong));
  EXPECT_TRUE(disk.writes().empty());
  // Changing the file now shows that the content read for the refused update was not kept as
  // pending.
  disk.put(kPopouts, R"({"a":2})");
  EXPECT_EQ(json::write_compact(*writer.load(kPopouts)), R"({"a":2})") << "nothing pending: the file";
}

// ---- durable waits ----

TEST(StateWriter, AWaitForASaveEndsWhenItOrANewerOneIsWritten) {
  GatedDisk disk;
  StateWriter writer(disk.disk());
  disk.close_gate();
  const SaveTicket first = writer.save(kPopouts, numbered(1));
  disk.wait_started(1);
  const SaveTicket second = writer.save(kPopouts, numbered(2));
  const SaveTicket third = writer.save(kPopouts, numbered(3));
  EXPECT_FALSE(writer.wait_written(first, 0ms)) << "still at the gate";
  EXPECT_FALSE(writer.flush(0ms));

  bool second_written = false;
  // The waiter may start before or after the gate opens; both orders must end in success. The join
  // comes before second_written is read, so a plain bool is enough.
  std::thread waiter([&] { second_written = writer.wait_written(second, kLong); });
  disk.open_gate();
  waiter.join();
  EXPECT_TRUE(second_written);
  EXPECT_TRUE(writer.wait_written(first, 0ms));
  EXPECT_TRUE(writer.wait_written(third, 0ms)) << "coalesced into the same write";
  // Content 2 never reaches the disk itself, yet its ticket counts as written because the newer 3
  // did.
  EXPECT_EQ(disk.written(kPopouts), (std::vector<std::string>{numbered_text(1), numbered_text(3)}));
}

// ---- failures ----

TEST(StateWriter, AFailedWriteIsDroppedAndHoldsNothingUp) {
  GatedDisk disk;
  disk.put(kPrefs, numbered_text(0));
  StateWriter writer(disk.disk());
  // The next two writes of this path fail. Saves 1 and 2 use them up and 3 gets through; a writer
  // that retried by itself would use up the second failure early and break the "still failing"
  // check.
  disk.fail(kPrefs, 2);
  const SaveTicket failing = writer.save(kPrefs, numbered(1));
  writer.save(kPopouts, numbered(100));
  EXPECT_TRUE(writer.wait_written(failing, kLong)) << "a failed write ends the wait too";
  ASSERT_TRUE(writer.flush(kLong));
  EXPECT_EQ(disk.file(kPrefs), numbered_text(0));
  EXPECT_EQ(number_in(writer.load(kPrefs)), 0) << "the failed content is gone, the file is read";
  EXPECT_EQ(disk.file(kPopouts), numbered_text(100)) << "the other file is written";

  writer.save(kPrefs, numbered(2));
  ASSERT_TRUE(writer.flush(kLong));
  EXPECT_EQ(disk.file(kPrefs), numbered_text(0)) << "still failing";
  writer.save(kPrefs, numbered(3));  // the disk takes writes again
  ASSERT_TRUE(writer.flush(kLong));
  EXPECT_EQ(disk.file(kPrefs), numbered_text(3));
  EXPECT_EQ(number_in(writer.load(kPrefs)), 3);
}

TEST(StateWriter, ASaveQueuedBehindAFailingWriteIsWritten) {
  GatedDisk disk;
  StateWriter writer(disk.disk());
  disk.fail(kPrefs, 1);
  disk.close_gate();
  writer.save(kPrefs, numbered(1));
  disk.wait_started(1);
  writer.save(kPrefs, numbered(2));
  EXPECT_EQ(number_in(writer.load(kPrefs)), 2);
  disk.open_gate();
  ASSERT_TRUE(writer.flush(kLong));
  const auto writes = disk.writes();
  // The disk's log includes the failed attempt, so the dropped 1 and the successful 2 both appear.
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_FALSE(writes[0].ok);
  EXPECT_TRUE(writes[1].ok);
  EXPECT_EQ(disk.file(kPrefs), numbered_text(2));
  EXPECT_EQ(number_in(writer.load(kPrefs)), 2);
}

// ---- the end ----

TEST(StateWriter, TheEndWritesWhatIsPending) {
  GatedDisk disk;
  {
    StateWriter writer(disk.disk());
    disk.close_gate();
    writer.save(kPopouts, numbered(1));
    disk.wait_started(1);
    writer.save(kPopouts, numbered(2));
    writer.save(kPrefs, numbered(20));
    // The gate opens before the scope ends, so the destructor can finish the hanging write and
    // then write the queued 2 and 20.
    disk.open_gate();
  }
  EXPECT_EQ(disk.file(kPopouts), numbered_text(2));
  EXPECT_EQ(disk.file(kPrefs), numbered_text(20));
}

TEST(StateWriter, TheEndGivesUpOnAHungDiskAfterItsBound) {
  GatedDisk disk;
  {
    // The second argument limits how long the destructor waits for the disk.
    StateWriter writer(disk.disk(), 50ms);
    disk.close_gate();  // the disk hangs until the test says otherwise
    writer.save(kPopouts, numbered(1));
    disk.wait_started(1);
    writer.save(kPopouts, numbered(2));
  }  // returns although the write hangs: were it unbounded, the test would hang here
  EXPECT_EQ(disk.file(kPopouts), std::nullopt);
  // The abandoned thread finishes its write on its own and starts no other.
  disk.open_gate();
  // The writer is gone, so there is nothing left to flush; the disk is polled for up to about five
  // seconds instead. It is declared outside the inner scope because the abandoned thread still
  // uses it.
  for (int i = 0; i < 1000 && disk.writes().empty(); ++i) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(disk.written(kPopouts), std::vector<std::string>{numbered_text(1)});
}

}  // namespace
}  // namespace corvan::prefs
