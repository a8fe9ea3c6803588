/*
 * Pins down which unix sockets a D-Bus address string yields, first through parse_bus_address on
 * literal addresses, then through session_bus_sockets, which adds a default derived from a runtime
 * directory. In both, an address without a usable socket gives an empty list rather than an error.
 */
#include "launcher/bus_address.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace corvan::launcher {
namespace {

TEST(BusAddress, UnixSocketsAreTakenInOrderAndOtherTransportsSkipped) {
  struct Case {
    const char* address;
    // Expected in the order of the address; the flag is true for an abstract socket, whose name is
    // no file path.
    std::vector<UnixSocketAddress> sockets;
  };
  const std::vector<Case> cases{
      {"unix:path=/run/user/1000/bus", {{"/run/user/1000/bus", false}}},
      {"unix:abstract=/tmp/dbus-XyZ,guid=0123abcd", {{"/tmp/dbus-XyZ", true}}},
      {"unix:guid=ab,path=/tmp/a%20b%2c", {{"/tmp/a b,", false}}},
      {"tcp:host=localhost,port=1;unix:path=/tmp/x;unix:abstract=y",
       {{"/tmp/x", false}, {"y", true}}},
      {"autolaunch:", {}},
      {"unix:tmpdir=/tmp", {}},                   // a server's address, not a client's
      {"unix:path=/a,abstract=b", {}},            // two sockets in one entry
      {"unix:path=", {}},
      {"unix:path=/a%2", {}},                     // broken escape
      {"unix:path=/a%zz", {}},
      {"unix:path", {}},
      {";;unix:path=/b;", {{"/b", false}}},
      {"", {}},
  };
  for (const auto& [address, sockets] : cases) {
    EXPECT_EQ(parse_bus_address(address), sockets) << address;
  }
}

TEST(BusAddress, TheSessionDefaultIsTheRuntimeDirectorysBus) {
  EXPECT_EQ(session_bus_sockets("unix:path=/x", "/run/user/7"),
            (std::vector<UnixSocketAddress>{{"/x", false}}));
  EXPECT_EQ(session_bus_sockets(nullptr, "/run/user/7"),
            (std::vector<UnixSocketAddress>{{"/run/user/7/bus", false}}));
  EXPECT_EQ(session_bus_sockets("", "/run/user/7"),
            (std::vector<UnixSocketAddress>{{"/run/user/7/bus", false}}));
  EXPECT_TRUE(session_bus_sockets(nullptr, nullptr).empty());
  // Only an absolute directory yields the default: /run/user/7 gives /run/user/7/bus, a relative
  // one gives nothing.
  EXPECT_TRUE(session_bus_sockets(nullptr, "relative").empty());
}

}  // namespace
}  // namespace corvan::launcher
