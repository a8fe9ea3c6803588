#include "platform/gtk/app/startup_marker.h"

#include <chrono>
#include <memory>
#include <optional>
#include <variant>

#include <gtest/gtest.h>

#include "launcher/running_copy.h"
#include "platform/gtk/glib/gobject_ptr.h"

namespace corvan::gtk {
namespace {

using namespace std::chrono_literals;
using launcher::RunningCopy;

constexpr const char* kId = "test.corvan.Starting";

// A copy that owns the name on a private session bus but whose main loop does not run
// yet, as while the program starts: its application object answers nothing.
class CopyStartingOnTestBus : public ::testing::Test {
 protected:
  void SetUp() override {
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);
    GError* error = nullptr;
    connection_ = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    ASSERT_TRUE(connection_) << error->message;
    marker_ = std::make_unique<StartupMarker>(connection_.get(), kId);
    application_ = adopt(g_application_new(kId, G_APPLICATION_HANDLES_COMMAND_LINE));
    ASSERT_TRUE(g_application_register(application_.get(), nullptr, &error)) << error->message;
  }
  void TearDown() override {
    marker_.reset();
    application_.reset();
    connection_.reset();
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
  }

  launcher::Launch launch() {
    const char* argv[] = {"corvan-exchange", "corvan://auth?code=one"};
    launcher::Bounds bounds;
    bounds.probe = 300ms;
    bounds.hand_over = 300ms;
    return launcher::hand_over_or_run_here(std::nullopt, kId, {argv, {}}, bounds);
  }

  GTestDBus* bus_ = nullptr;
  GObjectPtr<GDBusConnection> connection_;
  std::unique_ptr<StartupMarker> marker_;
  GObjectPtr<GApplication> application_;
};

TEST_F(CopyStartingOnTestBus, ALaunchHandsOverToACopyThatIsStillStarting) {
  // Not taken for a frozen copy: the launch hands over and waits for the answer, which
  // comes once the main loop runs (here never: the launch ends, and no second copy).
  const auto launched = launch();
  const auto* ended = std::get_if<launcher::Exit>(&launched);
  ASSERT_NE(ended, nullptr);
  EXPECT_EQ(ended->status, 1);
  EXPECT_NE(ended->message.find("did not answer"), std::string::npos) << ended->message;
}

TEST_F(CopyStartingOnTestBus, OnceStartedItsMarkerIsGoneAndAStuckCopyIsLeftAlone) {
  marker_.reset();
  const auto launched = launch();
  const auto* here = std::get_if<launcher::RunHere>(&launched);
  ASSERT_NE(here, nullptr);
  EXPECT_EQ(here->found, RunningCopy::silent);
}

}  // namespace
}  // namespace corvan::gtk
