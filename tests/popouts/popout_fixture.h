#pragma once
// A temporary home, an in-memory host with a main window, the state writer and the
// pop-out file. file() reads popouts.json once the writer has written what is pending.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/in_memory_host.h"
#include "popouts/popout_file.h"
#include "popouts/popout_windows.h"
#include "prefs/state_writer.h"
#include "prefs/temp_home.h"

namespace corvan::popouts {

class PopoutFixture : public ::testing::Test {
 protected:
  PopoutFixture() { host_.add_window("main", "https://app.corvan.example/terminal"); }
  ~PopoutFixture() override { EXPECT_TRUE(host_.threading_violations().empty()); }

  std::optional<std::string> file() const {
    EXPECT_TRUE(writer_.flush(std::chrono::seconds(30))) << "the writer did not finish";
    return home_.read("popouts.json");
  }
  void put(std::string_view bytes) const { home_.write("popouts.json", bytes); }
  json::Json record(std::string_view key) const {
    json::Json map = popouts_.load();
    auto it = map.find(key);
    return it == map.end() ? json::Json() : *it;
  }

  corvan::testing::TempHome home_;
  host::InMemoryHost host_;
  mutable prefs::StateWriter writer_{prefs::real_state_disk()};  // after the home: flushed into it
  PopoutFile popouts_{"example.corvan.app.desktop", writer_};
  PopoutContext context_{host::example_config(), host_, popouts_};
};

}  // namespace corvan::popouts
