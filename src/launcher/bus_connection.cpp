#include "launcher/bus_connection.h"

#include <cerrno>
#include <thread>

namespace corvan::launcher {

namespace {

// Starts connecting; sd-bus connects without blocking and authenticates as the
// connection is processed.
int start(const std::optional<std::string>& address, sd_bus** bus) {
  if (!address) return sd_bus_open_user(bus);
  sd_bus* opened = nullptr;
  int result = sd_bus_new(&opened);
  if (result < 0) return result;
  Bus owned(opened);
  if ((result = sd_bus_set_address(opened, address->c_str())) < 0 ||
      (result = sd_bus_set_bus_client(opened, 1)) < 0 || (result = sd_bus_start(opened)) < 0) {
    return result;
  }
  *bus = owned.release();
  return 0;
}

// Processes the connection until it is ready (true), breaks or the deadline passes.
bool wait_until_ready(sd_bus* bus, Clock::time_point deadline) {
  while (sd_bus_is_ready(bus) <= 0) {
    const int processed = sd_bus_process(bus, nullptr);
    if (processed < 0 || sd_bus_is_open(bus) <= 0) return false;
    if (processed > 0) continue;
    if (Clock::now() >= deadline) return false;
    if (sd_bus_wait(bus, microseconds_until(deadline)) < 0) return false;
  }
  return true;
}

}  // namespace

std::uint64_t microseconds_until(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::microseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<std::uint64_t>(left) : 1;
}

std::optional<Bus> connect_bus(const std::optional<std::string>& address,
                               Clock::time_point deadline) {
  for (;;) {
    sd_bus* opened = nullptr;
    const int started = start(address, &opened);
    if (started >= 0) {
      Bus bus(opened);
      if (!wait_until_ready(bus.get(), deadline)) return std::nullopt;
      return bus;
    }
    // A Unix socket whose listen queue is full refuses a non-blocking connect with
    // EAGAIN: the bus is busy, not gone. Try again until the deadline rather than
    // count it as no bus (which would start a second, unguarded copy).
    if (started != -EAGAIN || Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace corvan::launcher
