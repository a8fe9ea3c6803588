#include "launcher/running_copy.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gio/gio.h>
#include <gtest/gtest.h>

namespace corvan::launcher {
namespace {

constexpr const char* kId = "local.corvantest.Launcher";

// A socket that takes connections into its backlog and never says a word: the
// client's connect succeeds, and its authentication waits for ever.
class SilentBus {
 public:
  SilentBus() : directory_(g_dir_make_tmp("corvan-probe-XXXXXX", nullptr)) {
    path_ = std::string(directory_) + "/bus";
    fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path_.c_str(), sizeof(address.sun_path) - 1);
    bound_ = bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
             listen(fd_, 16) == 0;
  }
  ~SilentBus() {
    close(fd_);
    unlink(path_.c_str());
    rmdir(directory_);
    g_free(directory_);
  }
  SilentBus(const SilentBus&) = delete;
  SilentBus& operator=(const SilentBus&) = delete;

  bool bound() const { return bound_; }
  std::vector<UnixSocketAddress> sockets() const { return {{path_, false}}; }

 private:
  char* directory_;
  std::string path_;
  int fd_ = -1;
  bool bound_ = false;
};

// A private session bus (GIO's test bus) with, on a thread of its own, a running
// copy: a GApplication that takes command lines, as the program's primary does.
class RunningCopyOnTestBus : public ::testing::Test {
 protected:
  void SetUp() override {
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);
    sockets_ = parse_bus_address(g_test_dbus_get_bus_address(bus_));
    ASSERT_FALSE(sockets_.empty()) << g_test_dbus_get_bus_address(bus_);
  }
  void TearDown() override {
    if (primary_.joinable()) {
      g_main_context_invoke(
          nullptr, [](gpointer app) { g_application_quit(G_APPLICATION(app)); return G_SOURCE_REMOVE; },
          application_);
      primary_.join();
    }
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
  }

  void start_primary() {
    primary_ = std::thread([this] {
      GApplication* application = g_application_new(kId, G_APPLICATION_HANDLES_COMMAND_LINE);
      application_ = application;
      g_signal_connect(application, "command-line", G_CALLBACK(&on_command_line), this);
      const char* own[] = {"primary", nullptr};
      g_application_run(application, 1, const_cast<char**>(own));
      g_object_unref(application);
    });
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return running_; });
  }

  static int on_command_line(GApplication* application, GApplicationCommandLine* command_line,
                             gpointer data) {
    auto& self = *static_cast<RunningCopyOnTestBus*>(data);
    const std::lock_guard lock(self.mutex_);
    if (!g_application_command_line_get_is_remote(command_line)) {
      g_application_hold(application);  // runs until the test ends
      self.running_ = true;
    } else {
      int count = 0;
      gchar** arguments = g_application_command_line_get_arguments(command_line, &count);
      self.received_.assign(arguments, arguments + count);
      g_strfreev(arguments);
      const char* cwd = g_application_command_line_get_cwd(command_line);
      self.received_cwd_ = cwd != nullptr ? cwd : "(none)";
    }
    self.changed_.notify_all();
    return 7;
  }

  GTestDBus* bus_ = nullptr;
  std::vector<UnixSocketAddress> sockets_;
  std::thread primary_;
  GApplication* application_ = nullptr;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool running_ = false;
  std::vector<std::string> received_;
  std::string received_cwd_;
};

TEST_F(RunningCopyOnTestBus, NobodyHoldingTheNameMeansNoRunningCopy) {
  const auto probe = probe_running_copy(sockets_, kId);
  EXPECT_EQ(probe.found, RunningCopy::none);
  EXPECT_TRUE(probe.bus);
}

TEST_F(RunningCopyOnTestBus, TheCommandLineReachesTheRunningCopyByteForByte) {
  start_primary();
  auto probe = probe_running_copy(sockets_, kId);
  ASSERT_EQ(probe.found, RunningCopy::answering);
  const std::array<const char*, 4> argv{"/usr/bin/corvan-exchange", "corvan://auth?code=1",
                                        "a\xff" "b", ""};
  struct Case {
    const char* cwd;
    const char* received_cwd;
  };
  for (const auto& [cwd, received_cwd] : {Case{"/home/u/d\xc3\xa9", "/home/u/d\xc3\xa9"},
                                          Case{"", "(none)"}}) {
    EXPECT_EQ(hand_over_command_line(*probe.bus, kId, argv, cwd), 7);  // the copy's answer
    const std::lock_guard lock(mutex_);
    EXPECT_EQ(received_, std::vector<std::string>(argv.begin(), argv.end()));
    EXPECT_EQ(received_cwd_, received_cwd);
  }
}

TEST_F(RunningCopyOnTestBus, AnOwnerThatIsNoApplicationCannotTakeTheHandOver) {
  // Owns the name on a connection of its own and exports nothing: its bus library
  // answers every call with an error.
  GDBusConnection* owner = g_dbus_connection_new_for_address_sync(
      g_test_dbus_get_bus_address(bus_),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  ASSERT_NE(owner, nullptr);
  GVariant* owned = g_dbus_connection_call_sync(
      owner, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", kId, 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
      nullptr);
  ASSERT_NE(owned, nullptr);
  g_variant_unref(owned);
  EXPECT_EQ(probe_running_copy(sockets_, kId).found, RunningCopy::silent);
  g_dbus_connection_close_sync(owner, nullptr, nullptr);
  g_object_unref(owner);
}

TEST(RunningCopyProbe, NoBusIsUnreachable) {
  EXPECT_EQ(probe_running_copy({}, kId).found, RunningCopy::unreachable);
  EXPECT_EQ(probe_running_copy({{"/nonexistent/corvan-bus", false}}, kId).found,
            RunningCopy::unreachable);
}

TEST(RunningCopyProbe, ABusThatNeverAnswersIsUnreachable) {
  const SilentBus bus;
  ASSERT_TRUE(bus.bound());
  // Without the probe's own limit this would wait as long as the bus stays silent
  // (ctest's time-out would end it).
  EXPECT_EQ(probe_running_copy(bus.sockets(), kId).found, RunningCopy::unreachable);
}

TEST(ApplicationObjectPath, FollowsGApplicationsMapping) {
  EXPECT_EQ(application_object_path("local.corvandemo.desktop"), "/local/corvandemo/desktop");
  EXPECT_EQ(application_object_path("com.corvan-exchange.desktop"), "/com/corvan_exchange/desktop");
}

}  // namespace
}  // namespace corvan::launcher
