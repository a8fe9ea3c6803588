#include "platform/gtk/running_copy_probe.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <glib.h>
#include <gtest/gtest.h>

namespace corvan::gtk {
namespace {

// Points the session bus address at something for one test, and back after it.
class SessionBusAddress {
 public:
  explicit SessionBusAddress(const std::string& address) {
    if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) saved_ = old;
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  }
  ~SessionBusAddress() {
    if (saved_.empty()) {
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
    } else {
      setenv("DBUS_SESSION_BUS_ADDRESS", saved_.c_str(), 1);
    }
  }

 private:
  std::string saved_;
};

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
  std::string address() const { return "unix:path=" + path_; }

 private:
  char* directory_;
  std::string path_;
  int fd_ = -1;
  bool bound_ = false;
};

TEST(RunningCopyProbe, NoBusIsUnreachable) {
  const SessionBusAddress address("unix:path=/nonexistent/corvan-bus");
  EXPECT_EQ(probe_running_copy("local.corvandemo.desktop").found, RunningCopy::unreachable);
}

TEST(RunningCopyProbe, ABusThatNeverAnswersIsUnreachable) {
  const SilentBus bus;
  ASSERT_TRUE(bus.bound());
  const SessionBusAddress address(bus.address());
  // Without the probe's own limit this would wait as long as the bus stays silent
  // (ctest's time-out would end it).
  EXPECT_EQ(probe_running_copy("local.corvandemo.desktop").found, RunningCopy::unreachable);
}

}  // namespace
}  // namespace corvan::gtk
