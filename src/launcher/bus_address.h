#pragma once
// Where the session bus listens, from DBUS_SESSION_BUS_ADDRESS in D-Bus's address
// form: "transport:key=value,..." entries separated by
// ";", values with %XX escapes. Only Unix sockets are taken (a path or an abstract
// name): the others need more than a launcher should carry, and a bus that cannot
// be reached this way counts as none.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvan::launcher {

struct UnixSocketAddress {
  std::string name;
  bool abstract = false;
  bool operator==(const UnixSocketAddress&) const = default;
};

// The Unix socket entries of an address, in order; malformed entries are skipped.
std::vector<UnixSocketAddress> parse_bus_address(std::string_view address);

// The session bus's sockets: from the given variable's value if it is set and not
// empty, else $XDG_RUNTIME_DIR/bus as the session's default.
std::vector<UnixSocketAddress> session_bus_sockets(const char* address_variable,
                                                   const char* runtime_dir);

}  // namespace corvan::launcher
