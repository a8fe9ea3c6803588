#pragma once
// A later launch's own connection to a message bus, through sd-bus (libsystemd):
// no GLib, so that a launch that only hands over costs little more than starting a
// process. sd-bus waits for the bus's answers as long as its defaults say (up to
// 90 s for the authentication); here every wait has a deadline of the caller's.

#include <systemd/sd-bus.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace corvan::launcher {

using Clock = std::chrono::steady_clock;

struct BusCloser {
  // Closed without flushing: a flush would wait on a bus that has stopped reading.
  void operator()(sd_bus* bus) const { sd_bus_close_unref(bus); }
};
using Bus = std::unique_ptr<sd_bus, BusCloser>;

struct MessageUnref {
  void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using BusMessage = std::unique_ptr<sd_bus_message, MessageUnref>;

// A bus connection that is connected, authenticated and has its unique name (Hello
// answered) before the deadline; nullopt otherwise. address: a D-Bus server address
// in any form sd-bus takes ("unix:path=...", "unix:abstract=...", "tcp:...", several
// separated by ";"); nullopt for the session bus as sd-bus finds it
// ($DBUS_SESSION_BUS_ADDRESS, else $XDG_RUNTIME_DIR/bus).
std::optional<Bus> connect_bus(const std::optional<std::string>& address,
                               Clock::time_point deadline);

// Microseconds left until the deadline, at least 1 (sd-bus reads 0 as "its default").
std::uint64_t microseconds_until(Clock::time_point deadline);

}  // namespace corvan::launcher
