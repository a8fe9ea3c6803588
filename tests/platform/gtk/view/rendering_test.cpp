/*
 * Checks the search for a GPU render node against directories that the tests fill themselves, so
 * the results do not depend on the machine's hardware. The fixture makes a unique temporary
 * directory for each test and removes it afterwards.
 */
#include "platform/gtk/view/rendering.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace corvan::gtk {
namespace {

class DeviceDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so it needs a writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "corvan-dri-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  std::string with_entries(const std::vector<std::string>& names) {
    // These are ordinary files, not devices, so the name alone decides the result.
    for (const auto& name : names) std::ofstream(directory_ / name).put('\n');
    return directory_.string();
  }

  std::filesystem::path directory_;
};

TEST_F(DeviceDirectory, OnlyARenderNodeCountsAsAGpu) {
  struct Case {
    std::vector<std::string> entries;
    bool gpu;
  };
  const std::vector<Case> cases{
      {{}, false},
      // A display controller alone (card0) is what virtual machines without 3D offer.
      {{"card0"}, false},
      {{"card0", "renderD128"}, true},
      {{"renderD129"}, true},
      {{"by-path", "render"}, false},
  };
  for (const auto& [entries, gpu] : cases) {
    // Without a new directory, renderD128 from an earlier row would make the last row true.
    std::filesystem::remove_all(directory_);
    std::filesystem::create_directory(directory_);
    EXPECT_EQ(has_render_node(with_entries(entries)), gpu) << ::testing::PrintToString(entries);
  }
}

TEST(RenderNode, AMissingOrUnreadableDirectoryMeansNoGpu) {
  EXPECT_FALSE(has_render_node("/nonexistent/dri"));
  EXPECT_FALSE(has_render_node("/dev/null"));
}

}  // namespace
}  // namespace corvan::gtk
