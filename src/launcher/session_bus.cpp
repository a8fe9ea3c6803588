/*
 * Speaks the D-Bus client side over a non-blocking Unix socket, with poll supplying the waiting. A
 * connection is handed out only after authentication and Hello have succeeded, so calls can follow
 * at once. Outgoing calls are marshalled whole and written by send; incoming bytes collect in
 * received_, from which next_message cuts one message at a time. Bytes beyond that message stay
 * there for the next read, so the buffer must outlive a single call. Deadlines are points in time,
 * shared by all the waits of one operation.
 */
#include "launcher/session_bus.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <utility>

namespace corvan::launcher {

namespace {

// Larger messages than this are no answer to our calls.
constexpr std::size_t kMessageLimit = 16 * 1024 * 1024;

int milliseconds_until(std::optional<SessionBus::Clock::time_point> deadline) {
  if (!deadline) return -1;
  // Rounded up: with 0.3 ms left, poll gets 1 rather than 0, which would report a time-out before
  // the deadline.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - SessionBus::Clock::now());
  return left.count() <= 0 ? 0 : static_cast<int>(std::min<long long>(left.count(), 1 << 30));
}

// Waits for the socket to be ready; false on time-out or error.
bool wait_for(int fd, short events, std::optional<SessionBus::Clock::time_point> deadline,
              bool& timed_out) {
  for (;;) {
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, milliseconds_until(deadline));
    // Also true when poll reports only an error or hang-up; the caller's next system call on the
    // socket then finds out which.
    if (ready > 0) return true;
    if (ready == 0) {
      timed_out = true;
      return false;
    }
    // After a signal the loop works out the time left afresh, so interruptions do not extend the
    // deadline.
    if (errno != EINTR) return false;
  }
}

int connect_socket(const UnixSocketAddress& address, SessionBus::Clock::time_point deadline) {
  sockaddr_un target{};
  target.sun_family = AF_UNIX;
  const std::size_t offset = address.abstract ? 1 : 0;  // abstract names start with a NUL
  // Keeps at least one byte of sun_path free, which is the closing NUL of a file path.
  if (address.name.size() + offset >= sizeof(target.sun_path)) return -1;
  std::memcpy(target.sun_path + offset, address.name.data(), address.name.size());
  // The length counts the closing NUL of a path but not one for an abstract name, where every byte
  // counted is part of the name. For the 4-byte path "/bus" that is the offset of sun_path plus 5.
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset +
                                             address.name.size() + (address.abstract ? 0 : 1));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&target), length) == 0) return fd;
  bool timed_out = false;
  int error = 0;
  socklen_t error_size = sizeof(error);
  // Writability only says that the attempt has finished; SO_ERROR tells whether it succeeded.
  if ((errno == EINPROGRESS || errno == EAGAIN) && wait_for(fd, POLLOUT, deadline, timed_out) &&
      ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &error_size) == 0 && error == 0) {
    return fd;
  }
  ::close(fd);
  return -1;
}

// EXTERNAL takes the user id as the hex of its decimal digits: 1000 becomes "31303030". The casts
// keep bytes above 0x7f from becoming negative indexes.
std::string hex(std::string_view text) {
  constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (const char c : text) {
    out.push_back(digits[static_cast<unsigned char>(c) >> 4]);
    out.push_back(digits[static_cast<unsigned char>(c) & 0xf]);
  }
  return out;
}

}  // namespace

std::optional<SessionBus> SessionBus::connect(const std::vector<UnixSocketAddress>& sockets,
                                              Clock::time_point deadline) {
  for (const auto& address : sockets) {
    const int fd = connect_socket(address, deadline);
    if (fd < 0) continue;
    // From here the object owns fd, so a failed authentication closes it before the next address
    // is tried.
    SessionBus bus(fd);
    if (bus.authenticate(deadline)) return bus;
  }
  return std::nullopt;
}

// Leaves -1 behind so that only one object closes the socket. Unread bytes and the serial counter
// move along, as both belong to the connection.
SessionBus::SessionBus(SessionBus&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      received_(std::move(other.received_)),
      next_serial_(other.next_serial_) {}

SessionBus& SessionBus::operator=(SessionBus&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    received_ = std::move(other.received_);
    next_serial_ = other.next_serial_;
  }
  return *this;
}

SessionBus::~SessionBus() {
  if (fd_ >= 0) ::close(fd_);
}

bool SessionBus::authenticate(Clock::time_point deadline) {
  // The whole greeting goes in one write, Hello included, as the bus allows: the
  // launch waits for one answer instead of three.
  const std::string greeting = std::string(1, '\0') + "AUTH EXTERNAL " +
                               hex(std::to_string(::getuid())) + "\r\nBEGIN\r\n";
  // Takes serial 1 on a new connection, so later calls start at 2.
  const std::uint32_t hello = next_serial_++;
  const std::string hello_call = marshal_method_call(
      {"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "Hello", "", "", 0},
      hello);
  if (!send(greeting + hello_call, deadline)) return false;
  bool timed_out = false;
  std::size_t line_end = 0;
  while ((line_end = received_.find("\r\n")) == std::string::npos) {
    // Bounds the wait for the line's end: a peer that keeps sending without one is given up after
    // about 4 KB.
    if (received_.size() > 4096 || !receive_more(deadline, timed_out)) return false;
  }
  if (!received_.starts_with("OK ")) return false;
  // Removes only the OK line; the Hello reply may have arrived in the same read and must stay for
  // next_message.
  received_.erase(0, line_end + 2);
  for (;;) {
    const auto message = next_message(deadline, timed_out);
    if (!message) return false;
    if (message->reply_serial == hello) return message->type == MessageType::method_return;
  }
}

SessionBus::Reply SessionBus::call(const MethodCall& call,
                                   std::optional<Clock::time_point> deadline) {
  // A serial of its own for each call lets a late answer to an earlier, timed-out call be told
  // apart and skipped.
  const std::uint32_t serial = next_serial_++;
  if (!send(marshal_method_call(call, serial), deadline)) return {};
  bool timed_out = false;
  for (;;) {
    auto message = next_message(deadline, timed_out);
    // timed_out is set only by a poll that ran out, so a closed connection or a malformed message
    // counts as broken.
    if (!message) return {timed_out ? Outcome::timed_out : Outcome::broken, {}};
    // Signals and anything else addressed to us are not the answer.
    if (message->reply_serial != serial) continue;
    if (message->type == MessageType::method_return) return {Outcome::reply, std::move(*message)};
    if (message->type == MessageType::error) return {Outcome::error, std::move(*message)};
  }
}

bool SessionBus::send(const std::string& bytes, std::optional<Clock::time_point> deadline) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // The socket may take only part of the bytes, hence the running offset. MSG_NOSIGNAL turns a
    // closed peer into an error return instead of a SIGPIPE that would end the process.
    const ssize_t written = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (written > 0) {
      sent += static_cast<std::size_t>(written);
      continue;
    }
    bool timed_out = false;
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno == EAGAIN && wait_for(fd_, POLLOUT, deadline, timed_out)) continue;
    return false;
  }
  return true;
}

bool SessionBus::receive_more(std::optional<Clock::time_point> deadline, bool& timed_out) {
  char chunk[4096];
  for (;;) {
    const ssize_t got = ::recv(fd_, chunk, sizeof(chunk), 0);
    if (got > 0) {
      received_.append(chunk, static_cast<std::size_t>(got));
      return true;
    }
    if (got == 0) return false;  // the bus closed the connection
    if (errno == EINTR) continue;
    if (errno != EAGAIN || !wait_for(fd_, POLLIN, deadline, timed_out)) return false;
  }
}

std::optional<Message> SessionBus::next_message(std::optional<Clock::time_point> deadline,
                                                bool& timed_out) {
  for (;;) {
    const auto length = message_length(received_, kMessageLimit);
    if (length && *length == 0) return std::nullopt;  // not D-Bus: give up on the connection
    // An unset length means the fixed header is still incomplete, so more is read, as for a body
    // that is still short.
    if (length && received_.size() >= *length) {
      // Parsed before the erase, because the view points into received_.
      auto message = parse_message(std::string_view(received_).substr(0, *length));
      received_.erase(0, *length);
      if (!message) return std::nullopt;
      return message;
    }
    if (!receive_more(deadline, timed_out)) return std::nullopt;
  }
}

}  // namespace corvan::launcher
