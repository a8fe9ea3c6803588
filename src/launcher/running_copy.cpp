#include "launcher/running_copy.h"

#include <chrono>

namespace corvan::launcher {

namespace {

constexpr auto kConnectTimeout = std::chrono::milliseconds(1000);
constexpr auto kCallTimeout = std::chrono::milliseconds(2000);

bool nobody_owns(const Message& error) {
  return error.error_name == "org.freedesktop.DBus.Error.ServiceUnknown" ||
         error.error_name == "org.freedesktop.DBus.Error.NameHasNoOwner";
}

}  // namespace

std::string application_object_path(std::string_view application_id) {
  std::string path = "/";
  for (const char c : application_id) path.push_back(c == '.' ? '/' : c == '-' ? '_' : c);
  return path;
}

Probe probe_running_copy(const std::vector<UnixSocketAddress>& sockets,
                         std::string_view application_id) {
  auto bus = SessionBus::connect(sockets, SessionBus::Clock::now() + kConnectTimeout);
  if (!bus) return {};
  // One round trip: read a property of the copy's application object. GApplication
  // answers it on its main loop, which is what a hand-over needs (a bare ping would
  // be answered even when the copy's loop is stuck), and the bus itself answers at
  // once when nobody owns the name.
  const std::string path = application_object_path(application_id);
  const std::string body =
      BodyWriter().string("org.gtk.Application").string("Busy").bytes();
  const auto reply = bus->call({application_id, path, "org.freedesktop.DBus.Properties", "Get",
                                "ss", body, kNoAutoStart},
                               SessionBus::Clock::now() + kCallTimeout);
  switch (reply.outcome) {
    case SessionBus::Outcome::reply:
      return {RunningCopy::answering, std::move(bus)};
    case SessionBus::Outcome::error:
      // Any other error (an answer that makes no sense) means a copy that cannot
      // take the hand-over.
      return {nobody_owns(reply.message) ? RunningCopy::none : RunningCopy::silent, std::move(bus)};
    case SessionBus::Outcome::timed_out:
      return {RunningCopy::silent, std::move(bus)};
    case SessionBus::Outcome::broken:
      break;
  }
  return {};
}

std::optional<int> hand_over_command_line(SessionBus& bus, std::string_view application_id,
                                          std::span<const char* const> argv,
                                          std::string_view working_directory) {
  std::vector<BodyWriter::Entry> platform_data;
  if (!working_directory.empty()) platform_data.push_back({"cwd", working_directory});
  // Where the copy would send printed output; it prints none, so nothing is there.
  const std::string body = BodyWriter()
                               .object_path("/org/gtk/Application/CommandLine")
                               .byte_strings(argv)
                               .byte_string_map(platform_data)
                               .bytes();
  const std::string path = application_object_path(application_id);
  // No time limit, as GApplication's own launcher: the copy answered the probe a
  // moment ago and answers once its command-line handler has returned.
  const auto reply = bus.call({application_id, path, "org.gtk.Application", "CommandLine",
                               "oaaya{sv}", body, kNoAutoStart},
                              std::nullopt);
  if (reply.outcome != SessionBus::Outcome::reply) return std::nullopt;
  return int32_body(reply.message);
}

}  // namespace corvan::launcher
