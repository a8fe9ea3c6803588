#pragma once
// A later launch's own connection to the session bus: a Unix socket, the EXTERNAL
// authentication as this user, Hello, and method calls that wait for their reply
// for as long as the caller allows. No library beyond the C library: a launch that
// only hands over should cost little more than starting a process.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "launcher/bus_address.h"
#include "launcher/bus_message.h"

namespace corvan::launcher {

class SessionBus {
 public:
  using Clock = std::chrono::steady_clock;

  // The first socket that connects, authenticates and answers Hello before the
  // deadline; nullopt when none does.
  static std::optional<SessionBus> connect(const std::vector<UnixSocketAddress>& sockets,
                                           Clock::time_point deadline);

  SessionBus(SessionBus&& other) noexcept;
  SessionBus& operator=(SessionBus&& other) noexcept;
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;
  ~SessionBus();

  enum class Outcome { reply, error, timed_out, broken };
  struct Reply {
    Outcome outcome = Outcome::broken;
    Message message;  // the reply or the error, when there is one
  };

  // Sends a call and waits for its answer until the deadline (none: for ever).
  Reply call(const MethodCall& call, std::optional<Clock::time_point> deadline);

 private:
  explicit SessionBus(int fd) : fd_(fd) {}
  bool send(const std::string& bytes, std::optional<Clock::time_point> deadline);
  bool receive_more(std::optional<Clock::time_point> deadline, bool& timed_out);
  std::optional<Message> next_message(std::optional<Clock::time_point> deadline, bool& timed_out);
  bool authenticate(Clock::time_point deadline);

  int fd_ = -1;
  std::string received_;
  std::uint32_t next_serial_ = 1;
};

}  // namespace corvan::launcher
