/*
 * Exercises hand_over_or_run_here, along with connect_bus and probe_running_copy, against real
 * buses and sockets rather than mocks. A launch ends in one of two ways: Exit, once a running copy
 * was given the command line, or RunHere with the reason why no copy took it. The fixture runs a
 * private bus and, on request, a GApplication on its own thread; other helpers provide a refusing
 * copy, a mute socket and a daemon at a chosen address. Copies live on other threads, so a mutex
 * and a condition variable let a test wait until its copy is ready before it launches.
 */
#include "launcher/running_copy.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gio/gio.h>
#include <gtest/gtest.h>

namespace corvan::launcher {
namespace {

using namespace std::chrono_literals;

// Serves both as the bus name a copy owns and as the source of its object path, so the helpers and
// the launches have to use the same id.
constexpr const char* kId = "local.corvantest.Launcher";

// A private directory for sockets, removed with what is in it.
class ScratchDirectory {
 public:
  explicit ScratchDirectory(const char* pattern = "corvan-probe-XXXXXX")
      : path_(g_dir_make_tmp(pattern, nullptr)) {}
  // rmdir only removes an empty directory, so the entries are unlinked first. That is enough for
  // the sockets and links made here, but would not remove a subdirectory.
  ~ScratchDirectory() {
    if (GDir* dir = g_dir_open(path_, 0, nullptr)) {
      while (const char* name = g_dir_read_name(dir)) {
        unlink((std::string(path_) + "/" + name).c_str());
      }
      g_dir_close(dir);
    }
    rmdir(path_);
    g_free(path_);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  std::string file(const char* name) const { return std::string(path_) + "/" + name; }

 private:
  char* path_;
};

sockaddr_un unix_address(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address starts zeroed and one byte is held back, so the path stays null-terminated; a
  // longer one is cut off.
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  return address;
}

// A socket that never says a word. Normally it takes connections into its queue and
// the client's authentication waits for ever. Congested, its queue (one place) is
// full, so that a non-blocking connect is refused with EAGAIN, as at a bus that is
// too busy to accept.
class SilentSocket {
 public:
  SilentSocket(const std::string& path, bool congested) : address_(unix_address(path)) {
    fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
    bound_ = bind(fd_, reinterpret_cast<sockaddr*>(&address_), sizeof(address_)) == 0 &&
             listen(fd_, congested ? 0 : 16) == 0;
    // This connection takes the queue's one place and nothing ever accepts it, so the next
    // non-blocking connect finds the queue full.
    if (congested) filler_ = connect_without_blocking();
  }
  ~SilentSocket() {
    if (filler_ >= 0) close(filler_);
    close(fd_);
  }
  SilentSocket(const SilentSocket&) = delete;
  SilentSocket& operator=(const SilentSocket&) = delete;

  bool bound() const { return bound_; }

  // The error of a non-blocking connect (0: connected).
  int connect_error() const {
    const int fd = connect_without_blocking();
    const int error = fd >= 0 ? 0 : errno;
    if (fd >= 0) close(fd);
    return error;
  }

 private:
  int connect_without_blocking() const {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address_), sizeof(address_)) == 0) return fd;
    // close may overwrite errno, and connect_error reads it after the return, so the connect's own
    // error is put back.
    const int error = errno;
    close(fd);
    errno = error;
    return -1;
  }

  sockaddr_un address_;
  int fd_ = -1;
  int filler_ = -1;
  bool bound_ = false;
};

// A dbus-daemon of the test's own, listening where the test says.
class DaemonAt {
 public:
  // --nofork keeps the daemon as the direct child, so that the destructor kills the daemon itself.
  // The constructor blocks until the daemon prints its address, by which time it is listening.
  // Should it exit without printing one, address_ stays empty, which the test checks.
  explicit DaemonAt(const std::string& listen) {
    const std::string option = "--address=" + listen;
    process_ = g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, nullptr, "dbus-daemon", "--session",
                                "--nofork", option.c_str(), "--print-address=1", nullptr);
    if (process_ == nullptr) return;
    GDataInputStream* lines = g_data_input_stream_new(g_subprocess_get_stdout_pipe(process_));
    if (char* line = g_data_input_stream_read_line(lines, nullptr, nullptr, nullptr)) {
      address_ = line;
      g_free(line);
    }
    g_object_unref(lines);
  }
  ~DaemonAt() {
    if (process_ == nullptr) return;
    g_subprocess_force_exit(process_);
    // Waiting after the kill makes sure that the daemon has let go of its address, so a later one
    // can listen on the same name.
    g_subprocess_wait(process_, nullptr, nullptr);
    g_object_unref(process_);
  }
  DaemonAt(const DaemonAt&) = delete;
  DaemonAt& operator=(const DaemonAt&) = delete;

  const std::string& address() const { return address_; }  // as it prints it, with its guid

 private:
  GSubprocess* process_ = nullptr;
  std::string address_;
};

CommandLine plain_command_line() {
  static const char* const argv[] = {"/usr/bin/corvan-exchange"};
  return {argv, {}};
}

bool runs_here(const Launch& launch, RunningCopy found) {
  const auto* here = std::get_if<RunHere>(&launch);
  return here != nullptr && here->found == found;
}

// A private session bus (GIO's test bus, which also sets DBUS_SESSION_BUS_ADDRESS)
// with, on a thread of its own, a running copy: a GApplication that takes command
// lines, as the program's primary does.
class RunningCopyOnTestBus : public ::testing::Test {
 protected:
  void SetUp() override {
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);
  }
  void TearDown() override {
    if (primary_.joinable()) {
      // The callback is queued to the primary's thread, which holds the default main context while
      // it runs, so kept_ is touched on that thread only. Releasing a kept command line sends the
      // answer its caller waited for, and g_application_quit ends the run in spite of the hold
      // taken in on_command_line.
      g_main_context_invoke(
          nullptr,
          [](gpointer data) {
            auto& self = *static_cast<RunningCopyOnTestBus*>(data);
            // The calls it kept get their answers now, before it ends.
            for (GObject* command_line : self.kept_) g_object_unref(command_line);
            self.kept_.clear();
            g_application_quit(self.application_);
            return G_SOURCE_REMOVE;
          },
          this);
      primary_.join();
    }
    // Only after the join: the application uses the process's shared bus connection, and
    // g_test_dbus_down waits for that connection to be gone.
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
  }

  std::string bus_socket_path() const {
    const std::string address = g_test_dbus_get_bus_address(bus_);
    const std::string prefix = "unix:path=";
    if (!address.starts_with(prefix)) return {};
    // In unix:path=/tmp/b,guid=1 the comma is at 16; less the prefix's 10, that leaves the 6
    // characters of /tmp/b. Without a comma the count is huge and substr stops at the end of the
    // address.
    return address.substr(prefix.size(), address.find(',') - prefix.size());
  }

  // Returns only once the primary's own command line has reached on_command_line, which sets
  // running_. GApplication registers before that, so the name is owned by then and a launch made
  // afterwards finds the copy.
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

  // Text of a platform-data entry read as GtkApplication reads it, "(none)" if absent.
  static std::string string_entry(GVariant* platform_data, const char* key) {
    const char* value = nullptr;
    return g_variant_lookup(platform_data, key, "&s", &value) ? value : "(none)";
  }

  // Runs on the primary's thread, for its own start and then for each launch handed over. What a
  // launch sent is recorded under mutex_, replacing the previous launch's values, for the test to
  // compare. The returned 7 is the exit status that GApplication sends back to a remote caller,
  // and which the test expects in Exit.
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
      GVariant* platform_data = g_application_command_line_get_platform_data(command_line);
      self.received_startup_id_ = string_entry(platform_data, "desktop-startup-id");
      self.received_token_ = string_entry(platform_data, "activation-token");
      g_variant_unref(platform_data);
      ++self.command_lines_;
      // GApplication answers the call when the command line is let go.
      if (self.keep_command_lines_) self.kept_.push_back(G_OBJECT(g_object_ref(command_line)));
    }
    self.changed_.notify_all();
    return 7;
  }

  GTestDBus* bus_ = nullptr;
  std::thread primary_;
  GApplication* application_ = nullptr;
  // Guards running_, command_lines_ and the received_ fields, which the primary's thread writes
  // and the test reads.
  std::mutex mutex_;
  std::condition_variable changed_;
  bool running_ = false;
  bool keep_command_lines_ = false;
  std::vector<GObject*> kept_;  // on the primary's thread
  std::mutex frozen_;           // held: the primary's main loop waits for it
  int command_lines_ = 0;
  std::vector<std::string> received_;
  std::string received_cwd_;
  std::string received_startup_id_;
  std::string received_token_;
};

TEST_F(RunningCopyOnTestBus, NobodyHoldingTheNameMeansBecomingTheRunningCopy) {
  EXPECT_TRUE(runs_here(hand_over_or_run_here(std::nullopt, kId, plain_command_line(), {}),
                        RunningCopy::none));
}

TEST_F(RunningCopyOnTestBus, TheCommandLineReachesTheRunningCopyByteForByte) {
  start_primary();
  // The third argument holds a byte that is never valid in UTF-8 and the last is empty: neither
  // may be converted or dropped on the way.
  const char* const argv[] = {"/usr/bin/corvan-exchange", "corvan://auth?code=1", "a\377b", ""};
  struct Case {
    PlatformData sent;
    const char* cwd;
    const char* startup_id;
    const char* token;
  };
  const Case cases[] = {
      {{"/home/u/d\xc3\xa9\xff", "corvan-launch-1_TIME4242", "wl-token"},
       "/home/u/d\xc3\xa9\xff", "corvan-launch-1_TIME4242", "wl-token"},
      {{}, "(none)", "(none)", "(none)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cwd);
    // The session bus as the launch finds it: from DBUS_SESSION_BUS_ADDRESS.
    const auto launch = hand_over_or_run_here(std::nullopt, kId, {argv, c.sent}, {});
    const auto* exit = std::get_if<Exit>(&launch);
    ASSERT_NE(exit, nullptr);
    EXPECT_EQ(exit->status, 7);  // the copy's answer
    EXPECT_EQ(exit->message, "");
    const std::lock_guard lock(mutex_);
    EXPECT_EQ(received_, std::vector<std::string>(std::begin(argv), std::end(argv)));
    EXPECT_EQ(received_cwd_, c.cwd);
    EXPECT_EQ(received_startup_id_, c.startup_id);
    EXPECT_EQ(received_token_, c.token);
  }
}

TEST_F(RunningCopyOnTestBus, ACopyThatTakesTheCallAndNeverAnswersEndsTheLaunchWithoutASecondCopy) {
  // Set before the primary's thread exists, so that the write needs no lock.
  keep_command_lines_ = true;
  start_primary();
  const char* const argv[] = {"corvan-exchange", "corvan://auth?code=kept"};
  Bounds bounds;
  // Short, since the test sits out the whole bound; the same 300 ms comes back in the message
  // below.
  bounds.hand_over = 300ms;
  const auto launch = hand_over_or_run_here(std::nullopt, kId, {argv, {}}, bounds);
  // It answered the probe, then took the command line: running here as well would
  // act on the same URL twice.
  const auto* exit = std::get_if<Exit>(&launch);
  ASSERT_NE(exit, nullptr);
  EXPECT_NE(exit->status, 0);
  EXPECT_EQ(exit->message,
            "the running copy did not answer within 300 ms; this launch ends, and the running copy "
            "may still act on it");
  const std::lock_guard lock(mutex_);
  EXPECT_EQ(command_lines_, 1);
  EXPECT_EQ(received_, std::vector<std::string>(std::begin(argv), std::end(argv)));
}

// A copy that answers the probe as an application does and refuses the command
// line with an error, on a thread and main context of its own.
class RefusingCopy {
 public:
  // Returns when the copy has either taken the name or failed to. The wait also makes context_ and
  // loop_, set on the other thread before the state changes, visible to the destructor.
  explicit RefusingCopy(const char* bus_address) {
    thread_ = std::thread([this, address = std::string(bus_address)] { run(address); });
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return state_ != State::starting; });
  }
  ~RefusingCopy() {
    // The quit is queued in the copy's context instead of being called from here. Should run not
    // have entered its loop yet, the request stays pending and is carried out once it has, whereas
    // a direct g_main_loop_quit would be lost.
    g_main_context_invoke(
        context_,
        [](gpointer loop) {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_);
    thread_.join();
  }
  RefusingCopy(const RefusingCopy&) = delete;
  RefusingCopy& operator=(const RefusingCopy&) = delete;

  bool owns_the_name() {
    const std::lock_guard lock(mutex_);
    return state_ == State::owner;
  }

 private:
  enum class State { starting, owner, failed };

  void run(const std::string& address) {
    context_ = g_main_context_new();
    // GDBus delivers calls to the context that was thread-default when the object was registered,
    // so this comes first; the calls are then handled by the loop below, on this thread.
    g_main_context_push_thread_default(context_);
    loop_ = g_main_loop_new(context_, FALSE);
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
        "<node><interface name='org.gtk.Application'>"
        "<method name='CommandLine'><arg type='o' direction='in'/><arg type='aay' direction='in'/>"
        "<arg type='a{sv}' direction='in'/><arg type='i' direction='out'/></method>"
        "<property name='Busy' type='b' access='read'/></interface></node>",
        nullptr);
    // CommandLine is refused with a named D-Bus error while reading Busy succeeds, so the copy
    // looks alive until it is given the command line.
    static const GDBusInterfaceVTable vtable{
        [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*,
           GDBusMethodInvocation* invocation, gpointer) {
          g_dbus_method_invocation_return_dbus_error(invocation, "local.corvantest.Error.Refused",
                                                     "not now");
        },
        [](GDBusConnection*, const char*, const char*, const char*, const char*, GError**,
           gpointer) { return g_variant_new_boolean(FALSE); },
        nullptr, {}};
    bool owner = false;
    // The object is registered before the name is requested, so whoever finds the name owned also
    // finds the object there.
    if (connection != nullptr && node != nullptr &&
        g_dbus_connection_register_object(connection, application_object_path(kId).c_str(),
                                          node->interfaces[0], &vtable, nullptr, nullptr,
                                          nullptr) != 0) {
      GVariant* owned = g_dbus_connection_call_sync(
          connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "RequestName", g_variant_new("(su)", kId, 4u), G_VARIANT_TYPE("(u)"),
          G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
      owner = owned != nullptr;
      if (owned != nullptr) g_variant_unref(owned);
    }
    {
      const std::lock_guard lock(mutex_);
      state_ = owner ? State::owner : State::failed;
    }
    changed_.notify_all();
    // Entered after a failure too: the destructor quits this loop in either case and then joins
    // the thread.
    g_main_loop_run(loop_);
    if (node != nullptr) g_dbus_node_info_unref(node);
    if (connection != nullptr) {
      g_dbus_connection_close_sync(connection, nullptr, nullptr);
      g_object_unref(connection);
    }
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  State state_ = State::starting;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
};

TEST_F(RunningCopyOnTestBus, ACopyThatRefusesTheCallEndsTheLaunchAndSaysWhy) {
  RefusingCopy copy(g_test_dbus_get_bus_address(bus_));
  ASSERT_TRUE(copy.owns_the_name());
  const auto launch = hand_over_or_run_here(std::nullopt, kId, plain_command_line(), {});
  const auto* exit = std::get_if<Exit>(&launch);
  ASSERT_NE(exit, nullptr);
  EXPECT_NE(exit->status, 0);
  EXPECT_EQ(exit->message,
            "handing this launch over to the running copy failed (local.corvantest.Error.Refused: "
            "not now); this launch ends, and the running copy may still act on it");
}

TEST_F(RunningCopyOnTestBus, AFrozenCopyIsSilent) {
  start_primary();
  // The copy's main loop is stuck until the probe is over.
  std::unique_lock hold(frozen_);
  // start_primary has returned, so the primary's thread holds the default context and this
  // callback is queued to it. Run on the test's thread, it would lock a mutex which that thread
  // already holds.
  g_main_context_invoke(
      nullptr,
      [](gpointer lock) {
        const std::lock_guard wait(*static_cast<std::mutex*>(lock));
        return G_SOURCE_REMOVE;
      },
      &frozen_);
  Bounds bounds;
  bounds.probe = 300ms;
  EXPECT_TRUE(runs_here(hand_over_or_run_here(std::nullopt, kId, plain_command_line(), bounds),
                        RunningCopy::silent));
  hold.unlock();
  const std::lock_guard lock(mutex_);
  // A silent copy must not have been given the command line, since this launch acts on it itself.
  EXPECT_EQ(command_lines_, 0);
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
  // The name is owned and its owner even replies, yet an error in answer to the probe counts as
  // silent, like no reply at all, and not as none.
  EXPECT_TRUE(runs_here(hand_over_or_run_here(std::nullopt, kId, plain_command_line(), {}),
                        RunningCopy::silent));
  g_dbus_connection_close_sync(owner, nullptr, nullptr);
  g_object_unref(owner);
}

TEST_F(RunningCopyOnTestBus, ABusTooBusyToAcceptIsWaitedFor) {
  const ScratchDirectory directory;
  const std::string path = directory.file("bus");
  SilentSocket congested(path, true);
  ASSERT_TRUE(congested.bound());
  ASSERT_EQ(congested.connect_error(), EAGAIN);
  // Some time later the bus accepts: the path leads to the test bus from then on.
  std::thread relieve([&] {
    std::this_thread::sleep_for(300ms);
    const std::string link = directory.file("link");
    // rename replaces the socket by the link in one step. The path exists throughout, so the
    // launch meets either the busy socket or the test bus, and never a missing file.
    if (symlink(bus_socket_path().c_str(), link.c_str()) == 0) rename(link.c_str(), path.c_str());
  });
  Bounds bounds;
  bounds.connect = 20s;
  const auto launch = hand_over_or_run_here("unix:path=" + path, kId, plain_command_line(), bounds);
  relieve.join();
  EXPECT_TRUE(runs_here(launch, RunningCopy::none));
}

TEST(RunningCopyProbe, NoBusIsUnreachable) {
  const std::string addresses[] = {"unix:path=/nonexistent/corvan-bus",
                                   "unix:abstract=corvan-nonexistent-bus", "nonsense", ""};
  for (const auto& address : addresses) {
    SCOPED_TRACE(address);
    EXPECT_FALSE(connect_bus(address, Clock::now() + 2s));
    EXPECT_TRUE(runs_here(hand_over_or_run_here(address, kId, plain_command_line(), {}),
                          RunningCopy::unreachable));
  }
}

TEST(RunningCopyProbe, ABusThatNeverAnswersIsUnreachable) {
  const ScratchDirectory directory;
  const SilentSocket silent(directory.file("bus"), false);
  ASSERT_TRUE(silent.bound());
  Bounds bounds;
  // The socket's queue has room, so the connect itself succeeds and it is the authentication that
  // must run into this bound.
  bounds.connect = 300ms;
  // Without the launch's own limit this would wait as long as sd-bus's default for
  // an authentication (ctest's time-out would end it).
  EXPECT_TRUE(runs_here(hand_over_or_run_here("unix:path=" + directory.file("bus"), kId,
                                              plain_command_line(), bounds),
                        RunningCopy::unreachable));
}

TEST(BusAddress, EveryFormOfAnAddressReachesTheBus) {
  const ScratchDirectory directory("corvan probe XXXXXX");  // a space, escaped as %20
  std::string escaped_directory;
  for (const char c : directory.file("bus")) {
    if (c == ' ') {
      escaped_directory += "%20";
    } else {
      escaped_directory += c;
    }
  }
  // The process id keeps simultaneous test runs apart: abstract names are not files, so no scratch
  // directory separates them.
  const std::string abstract = "unix:abstract=corvan-launcher-test-" + std::to_string(getpid());
  struct Case {
    std::string listen;
    std::string connect;  // empty: as the daemon prints it
  };
  // The last case puts a dead address first: the connection must move on to the next entry.
  const Case cases[] = {
      {"unix:path=" + escaped_directory, ""},
      {"unix:path=" + escaped_directory, "unix:path=" + escaped_directory},
      {abstract, ""},
      {abstract, "unix:path=/nonexistent/corvan-bus;" + abstract},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.listen + " <- " + c.connect);
    const DaemonAt daemon(c.listen);
    ASSERT_FALSE(daemon.address().empty());
    const auto bus =
        connect_bus(c.connect.empty() ? daemon.address() : c.connect, Clock::now() + 5s);
    ASSERT_TRUE(bus);
    // The probe makes calls over the connection, so this result shows that the bus answers and not
    // just that the socket opened.
    EXPECT_EQ(probe_running_copy(bus->get(), kId, 5s), RunningCopy::none);
  }
}

TEST(ApplicationObjectPath, FollowsGApplicationsMapping) {
  // Dots become slashes after a leading slash, and a hyphen, which a bus name may hold but an
  // object path may not, becomes an underscore.
  EXPECT_EQ(application_object_path("local.corvandemo.desktop"), "/local/corvandemo/desktop");
  EXPECT_EQ(application_object_path("com.corvan-exchange.desktop"), "/com/corvan_exchange/desktop");
}

}  // namespace
}  // namespace corvan::launcher
