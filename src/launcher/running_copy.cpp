#include "launcher/running_copy.h"

#include <cerrno>
#include <cstdint>
#include <utility>

namespace corvan::launcher {

namespace {

constexpr const char* kApplicationInterface = "org.gtk.Application";
// Where the copy would send printed output; it prints none, so nothing is there.
constexpr const char* kCommandLineObject = "/org/gtk/Application/CommandLine";

struct ErrorHolder {
  ErrorHolder() = default;
  ErrorHolder(const ErrorHolder&) = delete;
  ErrorHolder& operator=(const ErrorHolder&) = delete;
  ~ErrorHolder() { sd_bus_error_free(&error); }
  sd_bus_error error{};  // SD_BUS_ERROR_NULL, whose compound literal C++ lacks
};

struct Answer {
  BusMessage reply;          // set when the call was answered
  bool nobody_owns = false;  // the bus's own answer: the name has no owner
  std::string error;         // a failure other than no answer in time: name and text
};

Answer call(sd_bus* bus, sd_bus_message* message, std::chrono::milliseconds bound) {
  ErrorHolder failure;
  sd_bus_message* reply = nullptr;
  const auto deadline = Clock::now() + bound;
  const int result =
      sd_bus_call(bus, message, microseconds_until(deadline), &failure.error, &reply);
  Answer answer;
  if (result >= 0) {
    answer.reply.reset(reply);
  } else if (sd_bus_error_has_names(&failure.error, SD_BUS_ERROR_SERVICE_UNKNOWN,
                                    SD_BUS_ERROR_NAME_HAS_NO_OWNER) > 0) {
    answer.nobody_owns = true;
  } else if (result != -ETIMEDOUT) {
    // (-ETIMEDOUT: no answer in time, or the bus's NoReply for a callee that left
    // without one.)
    const sd_bus_error& error = failure.error;
    answer.error = std::string(error.name != nullptr ? error.name : "unknown error") +
                   (error.message != nullptr ? std::string(": ") + error.message : "");
  }
  return answer;
}

// A method call to the owner of application_id that never starts a service to own it.
BusMessage new_call(sd_bus* bus, std::string_view application_id, const char* interface,
                    const char* member) {
  const std::string destination(application_id);
  const std::string path = application_object_path(application_id);
  sd_bus_message* message = nullptr;
  if (sd_bus_message_new_method_call(bus, &message, destination.c_str(), path.c_str(), interface,
                                     member) < 0) {
    return nullptr;
  }
  BusMessage owned(message);
  if (sd_bus_message_set_auto_start(message, 0) < 0) return nullptr;
  return owned;
}

// As GLib's byte strings: the bytes and a closing NUL.
int append_byte_string(sd_bus_message* message, std::string_view bytes) {
  const std::string terminated(bytes);
  return sd_bus_message_append_array(message, 'y', terminated.c_str(), terminated.size() + 1);
}

int append_string_entry(sd_bus_message* message, const char* key,
                        const std::optional<std::string>& value) {
  if (!value) return 0;
  return sd_bus_message_append(message, "{sv}", key, "s", value->c_str());
}

// "a{sv}" in the types GLib's launcher uses: "cwd" a byte string, the tokens strings.
int append_platform_data(sd_bus_message* message, const PlatformData& data) {
  int result = sd_bus_message_open_container(message, 'a', "{sv}");
  if (result >= 0 && data.cwd) {
    if ((result = sd_bus_message_open_container(message, 'e', "sv")) < 0 ||
        (result = sd_bus_message_append(message, "s", "cwd")) < 0 ||
        (result = sd_bus_message_open_container(message, 'v', "ay")) < 0 ||
        (result = append_byte_string(message, *data.cwd)) < 0 ||
        (result = sd_bus_message_close_container(message)) < 0 ||
        (result = sd_bus_message_close_container(message)) < 0) {
      return result;
    }
  }
  if (result < 0 ||
      (result = append_string_entry(message, "desktop-startup-id", data.desktop_startup_id)) < 0 ||
      (result = append_string_entry(message, "activation-token", data.activation_token)) < 0) {
    return result;
  }
  return sd_bus_message_close_container(message);
}

int append_command_line(sd_bus_message* message, const CommandLine& command_line) {
  int result = 0;
  if ((result = sd_bus_message_append(message, "o", kCommandLineObject)) < 0 ||
      (result = sd_bus_message_open_container(message, 'a', "ay")) < 0) {
    return result;
  }
  for (const char* argument : command_line.arguments) {
    if ((result = append_byte_string(message, argument)) < 0) return result;
  }
  if ((result = sd_bus_message_close_container(message)) < 0) return result;
  return append_platform_data(message, command_line.platform_data);
}

std::string duration_text(std::chrono::milliseconds bound) {
  return bound.count() % 1000 == 0 ? std::to_string(bound.count() / 1000) + " s"
                                   : std::to_string(bound.count()) + " ms";
}

}  // namespace

RunningCopy probe_running_copy(sd_bus* bus, std::string_view application_id,
                               std::chrono::milliseconds bound) {
  const BusMessage get = new_call(bus, application_id, "org.freedesktop.DBus.Properties", "Get");
  if (!get || sd_bus_message_append(get.get(), "ss", kApplicationInterface, "Busy") < 0) {
    return RunningCopy::unreachable;
  }
  const Answer answer = call(bus, get.get(), bound);
  if (answer.reply) return RunningCopy::answering;
  if (answer.nobody_owns) return RunningCopy::none;
  // The bus itself has gone: do without it. Otherwise a copy holds the name but
  // gives no answer in time, or one that makes no sense (it cannot take the
  // hand-over).
  return sd_bus_is_open(bus) > 0 ? RunningCopy::silent : RunningCopy::unreachable;
}

Startup ask_whether_starting(sd_bus* bus, std::string_view application_id,
                             std::chrono::milliseconds bound) {
  const std::string interface = std::string(application_id) + kStartupInterfaceSuffix;
  const BusMessage message = new_call(bus, application_id, interface.c_str(), kStartingMethod);
  if (!message) return Startup::no_answer;
  const Answer answer = call(bus, message.get(), bound);
  if (answer.reply) return Startup::starting;
  // The bus's or the copy's own error: the copy has gone, or it has started.
  if (answer.nobody_owns || !answer.error.empty()) return Startup::started;
  return Startup::no_answer;
}

HandOver hand_over_command_line(sd_bus* bus, std::string_view application_id,
                                const CommandLine& command_line, std::chrono::milliseconds bound) {
  const BusMessage message = new_call(bus, application_id, kApplicationInterface, "CommandLine");
  if (!message || append_command_line(message.get(), command_line) < 0) {
    return {HandOver::Outcome::not_sent, 0, {}};
  }
  const Answer answer = call(bus, message.get(), bound);
  if (answer.nobody_owns) return {HandOver::Outcome::no_owner, 0, {}};
  if (!answer.reply) return {HandOver::Outcome::no_answer, 0, answer.error};
  std::int32_t status = 1;  // an answer without a status is no success
  if (sd_bus_message_read(answer.reply.get(), "i", &status) < 0) status = 1;
  return {HandOver::Outcome::answered, status, {}};
}

Launch hand_over_or_run_here(const std::optional<std::string>& address,
                             std::string_view application_id, const CommandLine& command_line,
                             const Bounds& bounds) {
  const auto bus = connect_bus(address, Clock::now() + bounds.connect);
  if (!bus) return RunHere{RunningCopy::unreachable};
  RunningCopy found = probe_running_copy(bus->get(), application_id, bounds.probe);
  if (found == RunningCopy::silent) {
    // Frozen, or still starting: only a copy that answers neither is left alone.
    switch (ask_whether_starting(bus->get(), application_id, bounds.probe)) {
      case Startup::starting:
        found = RunningCopy::answering;  // it takes the hand-over once its main loop runs
        break;
      case Startup::started:
        found = probe_running_copy(bus->get(), application_id, bounds.probe);  // since the probe
        break;
      case Startup::no_answer:
        break;
    }
  }
  if (found != RunningCopy::answering) return RunHere{found};
  const HandOver handed =
      hand_over_command_line(bus->get(), application_id, command_line, bounds.hand_over);
  switch (handed.outcome) {
    case HandOver::Outcome::answered:
      return Exit{handed.status, {}};
    case HandOver::Outcome::no_owner:
      return RunHere{RunningCopy::none};  // it ended meanwhile: become the running copy
    case HandOver::Outcome::not_sent:
      return RunHere{RunningCopy::silent};  // nothing reached it: go on alone
    case HandOver::Outcome::no_answer:
      break;
  }
  // Never a second copy here: the running copy may have the command line already.
  if (!handed.error.empty()) {
    return Exit{1, "handing this launch over to the running copy failed (" + handed.error +
                       "); this launch ends, and the running copy may still act on it"};
  }
  return Exit{1, "the running copy did not answer within " + duration_text(bounds.hand_over) +
                     "; this launch ends, and the running copy may still act on it"};
}

}  // namespace corvan::launcher
