/*
 * Plays a desktop notification service on a given D-Bus bus and records the calls it gets as JSON.
 * start() connects, serves the standard interface and a control interface on one object, takes the
 * name, and then leaves the connection to one thread running serve(). That thread runs the method
 * handlers and perform(), which plays the user's actions. Other threads queue an action through
 * act() and wait for its result, so they do not touch the connection themselves. mutex_ guards
 * what the threads share: the recorded calls, the shown and resident ids, the queue and the stop
 * flag.
 */
#include "support/notification_service.h"

#include <systemd/sd-bus.h>

#include <cstdlib>
#include <cstring>
#include <utility>

namespace corvan::stand_in {
namespace {

constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
// A separate interface on the same object, through which another process can play the user over
// the bus.
constexpr const char* kControlInterface = "local.corvantest.NotificationService";
// NotificationClosed reason of a CloseNotification call.
constexpr std::uint32_t kClosedByCall = 3;
// How long the service's thread waits for the bus before it looks for user actions
// that other threads asked for.
constexpr std::uint64_t kWakeMicroseconds = 20'000;

std::string error_text(int negative_errno) { return std::strerror(-negative_errno); }

// T must have exactly the width that sd-bus writes for the type code, since the read goes through
// an untyped pointer. On failure value stays as it was.
template <typename T>
int read_number(sd_bus_message* message, char type, nlohmann::json& value) {
  T number{};
  const int r = sd_bus_message_read_basic(message, type, &number);
  if (r >= 0) value = number;
  return r;
}

// The value of one hint: basic types as JSON values, anything else by its signature.
int read_hint_value(sd_bus_message* message, nlohmann::json& value) {
  char type = 0;
  const char* contents = nullptr;
  // For a variant, contents is the signature of the value inside, which is needed to enter it.
  int r = sd_bus_message_peek_type(message, &type, &contents);
  if (r < 0) return r;
  const std::string signature = contents != nullptr ? contents : "";
  r = sd_bus_message_enter_container(message, SD_BUS_TYPE_VARIANT, signature.c_str());
  if (r < 0) return r;
  // Only a one-character signature can be a basic type. A longer one, such as "ay", becomes '\0'
  // and falls to the default case.
  const char kind = signature.size() == 1 ? signature[0] : '\0';
  switch (kind) {
    case SD_BUS_TYPE_STRING:
    case SD_BUS_TYPE_OBJECT_PATH:
    case SD_BUS_TYPE_SIGNATURE: {
      const char* text = nullptr;
      r = sd_bus_message_read_basic(message, kind, &text);
      if (r >= 0) value = text;
      break;
    }
    case SD_BUS_TYPE_BOOLEAN: {
      // sd-bus writes a boolean as an int, so a bool here would be too small.
      int flag = 0;
      r = sd_bus_message_read_basic(message, kind, &flag);
      if (r >= 0) value = flag != 0;
      break;
    }
    case SD_BUS_TYPE_BYTE: r = read_number<std::uint8_t>(message, kind, value); break;
    case SD_BUS_TYPE_INT16: r = read_number<std::int16_t>(message, kind, value); break;
    case SD_BUS_TYPE_UINT16: r = read_number<std::uint16_t>(message, kind, value); break;
    case SD_BUS_TYPE_INT32: r = read_number<std::int32_t>(message, kind, value); break;
    case SD_BUS_TYPE_UINT32: r = read_number<std::uint32_t>(message, kind, value); break;
    case SD_BUS_TYPE_INT64: r = read_number<std::int64_t>(message, kind, value); break;
    case SD_BUS_TYPE_UINT64: r = read_number<std::uint64_t>(message, kind, value); break;
    case SD_BUS_TYPE_DOUBLE: r = read_number<double>(message, kind, value); break;
    default:
      // A byte array is recorded as {"signature": "ay"}. Its contents must still be skipped,
      // because a container can be left only once it has been read to its end.
      value = {{"signature", signature}};
      r = sd_bus_message_skip(message, signature.c_str());
  }
  return r < 0 ? r : sd_bus_message_exit_container(message);
}

int read_hints(sd_bus_message* message, nlohmann::json& hints) {
  hints = nlohmann::json::object();
  int r = sd_bus_message_enter_container(message, SD_BUS_TYPE_ARRAY, "{sv}");
  if (r < 0) return r;
  // Entering gives a positive number for each entry, 0 at the end of the array and a negative
  // number on error. If a name comes twice, the later value wins.
  while ((r = sd_bus_message_enter_container(message, SD_BUS_TYPE_DICT_ENTRY, "sv")) > 0) {
    const char* name = nullptr;
    if ((r = sd_bus_message_read_basic(message, SD_BUS_TYPE_STRING, &name)) < 0) return r;
    nlohmann::json value;
    if ((r = read_hint_value(message, value)) < 0) return r;
    hints[name] = std::move(value);
    if ((r = sd_bus_message_exit_container(message)) < 0) return r;
  }
  return r < 0 ? r : sd_bus_message_exit_container(message);
}

int read_strings(sd_bus_message* message, nlohmann::json& strings) {
  char** read = nullptr;
  const int r = sd_bus_message_read_strv(message, &read);
  // Set before the null check, so that a call without strings records an empty array and not null.
  strings = nlohmann::json::array();
  if (read == nullptr) return r;
  // sd-bus hands the strings out allocated with malloc.
  for (char** item = read; *item != nullptr; ++item) {
    strings.push_back(*item);
    std::free(*item);
  }
  std::free(read);
  return r;
}

}  // namespace

// The table is static because sd-bus keeps a pointer to it while the object is served. A handler
// must read its arguments in the order of the signature here: on_notify takes "susssasa{sv}i" as
// "susss", "as", "a{sv}" and "i".
const sd_bus_vtable* NotificationService::service_vtable() {
  static const sd_bus_vtable vtable[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", &NotificationService::on_notify,
                    SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_METHOD("CloseNotification", "u", "", &NotificationService::on_close,
                    SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_METHOD("GetCapabilities", "", "as", &NotificationService::on_capabilities,
                    SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_METHOD("GetServerInformation", "", "ssss",
                    &NotificationService::on_server_information, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_SIGNAL("NotificationClosed", "uu", 0),
      SD_BUS_SIGNAL("ActionInvoked", "us", 0),
      SD_BUS_VTABLE_END};
  return vtable;
}

const sd_bus_vtable* NotificationService::control_vtable() {
  static const sd_bus_vtable vtable[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_METHOD("InvokeAction", "us", "", &NotificationService::on_invoke_action,
                    SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_METHOD("Close", "uu", "", &NotificationService::on_user_close,
                    SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_VTABLE_END};
  return vtable;
}

std::unique_ptr<NotificationService> NotificationService::start(const std::string& bus_address,
                                                                ServiceBehaviour behaviour,
                                                                Recorder recorder,
                                                                std::string* error) {
  sd_bus* bus = nullptr;
  int r = sd_bus_new(&bus);
  if (r < 0) {
    if (error != nullptr) *error = "sd_bus_new: " + error_text(r);
    return nullptr;
  }
  // From here on the service owns the connection and closes it.
  std::unique_ptr<NotificationService> service(
      new NotificationService(bus, behaviour, std::move(recorder)));
  // Reads the latest r by reference. Returning null also destroys the service, whose destructor
  // closes the connection; no thread has been started by then.
  const auto fail = [&](const std::string& what) {
    if (error != nullptr) *error = what + ": " + error_text(r);
    return nullptr;
  };
  if ((r = sd_bus_set_address(bus, bus_address.c_str())) < 0) return fail("bus address");
  // Makes the connection say hello to the bus and get a unique name, without which it could not
  // own a name.
  if ((r = sd_bus_set_bus_client(bus, 1)) < 0) return fail("bus client");
  if ((r = sd_bus_start(bus)) < 0) return fail("connecting to " + bus_address);
  // Both interfaces get the service as their data pointer, which the handlers cast back, so the
  // object must stay at this address while it is served.
  if ((r = sd_bus_add_object_vtable(bus, nullptr, kPath, kInterface, service_vtable(),
                                    service.get())) < 0 ||
      (r = sd_bus_add_object_vtable(bus, nullptr, kPath, kControlInterface, control_vtable(),
                                    service.get())) < 0) {
    return fail("serving the object");
  }
  // The name comes after the object, so a client that sees the name finds the methods in place.
  // With no flags the request fails if another connection owns the name, rather than queueing or
  // replacing it.
  if ((r = sd_bus_request_name(bus, kName, 0)) < 0) return fail(std::string("owning ") + kName);
  // Started last: up to here the calling thread uses the connection, from here on the service's
  // thread does.
  service->thread_ = std::thread(&NotificationService::serve, service.get());
  return service;
}

NotificationService::NotificationService(sd_bus* bus, ServiceBehaviour behaviour, Recorder recorder)
    : bus_(bus), behaviour_(behaviour), recorder_(std::move(recorder)) {}

NotificationService::~NotificationService() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  // The thread must have ended before the connection is closed, as it uses it until then. After a
  // failed start there is no thread to join.
  if (thread_.joinable()) thread_.join();
  sd_bus_flush_close_unref(bus_);
}

void NotificationService::serve() {
  for (;;) {
    std::deque<UserAction*> actions;
    {
      const std::lock_guard lock(mutex_);
      if (stopping_) break;
      // The actions are taken out under the lock but carried out without it, because perform()
      // locks mutex_ itself.
      actions.swap(actions_);
    }
    for (UserAction* request : actions) {
      const bool shown = perform(*request);
      const std::lock_guard lock(mutex_);
      request->shown = shown;
      // Once done is set and the lock released, act() may return and its action cease to exist, so
      // the request is not touched again.
      request->done = true;
    }
    if (!actions.empty()) changed_.notify_all();
    int r = 0;
    // Handles everything that has arrived before waiting: a positive result means there may be
    // more, 0 that nothing is left.
    while ((r = sd_bus_process(bus_, nullptr)) > 0) {
    }
    if (r < 0) break;  // the bus has gone
    sd_bus_wait(bus_, kWakeMicroseconds);
  }
  // Nobody waits for an action that will never be taken.
  const std::lock_guard lock(mutex_);
  // Also set when the bus has gone, so that serving() turns false and act() refuses new actions
  // instead of waiting for a thread that has ended.
  stopping_ = true;
  for (UserAction* request : actions_) request->done = true;
  actions_.clear();
  changed_.notify_all();
}

void NotificationService::keep(nlohmann::json call) {
  // Called without the lock, so the recorder may read calls(). The handlers keep a call before
  // they reply, so a client that has its answer finds the call recorded.
  if (recorder_) recorder_(call);
  const std::lock_guard lock(mutex_);
  calls_.push_back(std::move(call));
  changed_.notify_all();
}

std::vector<nlohmann::json> NotificationService::calls() const {
  const std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<nlohmann::json> NotificationService::wait_calls(std::size_t count,
                                                            std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // On a timeout the calls so far are returned, so the result may hold fewer than count; it may
  // also hold more.
  changed_.wait_for(lock, timeout, [&] { return calls_.size() >= count; });
  return calls_;
}

bool NotificationService::serving() const {
  const std::lock_guard lock(mutex_);
  return !stopping_;
}

bool NotificationService::invoke_action(std::uint32_t id, const std::string& action_key) {
  return act({id, action_key});
}

bool NotificationService::close(std::uint32_t id, std::uint32_t reason) {
  // The reason must not be zero, because perform() takes zero to mean an action.
  return act({id, {}, reason});
}

bool NotificationService::act(UserAction action) {
  std::unique_lock lock(mutex_);
  if (stopping_) return false;
  // The queue holds a pointer to this function's own parameter. That works because the function
  // waits until done, which serve() sets for queued actions even when it ends. Calling this on the
  // service's thread, for instance from the recorder, would wait forever.
  actions_.push_back(&action);
  changed_.wait(lock, [&] { return action.done; });
  return action.shown;
}

std::set<std::uint32_t> NotificationService::shown() const {
  const std::lock_guard lock(mutex_);
  return shown_;
}

bool NotificationService::perform(const UserAction& action) {
  bool stays = false;
  {
    const std::lock_guard lock(mutex_);
    if (!shown_.contains(action.id)) return false;
    // Say 7 is shown. An action on it sends ActionInvoked and then NotificationClosed, unless 7 is
    // resident: then it sends ActionInvoked alone and 7 stays. A close with reason 1 sends just
    // NotificationClosed(7, 1) and removes 7, resident or not. The sets change before the signals
    // go out, so whoever receives one finds shown() up to date.
    stays = action.close_reason == 0 && resident_.contains(action.id);
    if (!stays) {
      shown_.erase(action.id);
      resident_.erase(action.id);
    }
  }
  if (action.close_reason != 0) {
    sd_bus_emit_signal(bus_, kPath, kInterface, "NotificationClosed", "uu", action.id, action.close_reason);
    return true;
  }
  sd_bus_emit_signal(bus_, kPath, kInterface, "ActionInvoked", "us", action.id, action.action_key.c_str());
  if (!stays) {
    sd_bus_emit_signal(bus_, kPath, kInterface, "NotificationClosed", "uu", action.id, kDismissedByUser);
  }
  return true;
}

int NotificationService::on_notify(sd_bus_message* message, void* data, sd_bus_error*) {
  auto& self = *static_cast<NotificationService*>(data);
  const char* app_name = nullptr;
  std::uint32_t replaces_id = 0;
  const char* app_icon = nullptr;
  const char* summary = nullptr;
  const char* body = nullptr;
  int r = sd_bus_message_read(message, "susss", &app_name, &replaces_id, &app_icon, &summary, &body);
  // A negative result makes sd-bus answer the caller with that error, and the call is not
  // recorded.
  if (r < 0) return r;
  nlohmann::json call = {{"method", "Notify"}, {"app_name", app_name},
                         {"replaces_id", replaces_id}, {"app_icon", app_icon},
                         {"summary", summary}, {"body", body}};
  if ((r = read_strings(message, call["actions"])) < 0) return r;
  if ((r = read_hints(message, call["hints"])) < 0) return r;
  std::int32_t expire_timeout = 0;
  if ((r = sd_bus_message_read_basic(message, SD_BUS_TYPE_INT32, &expire_timeout)) < 0) return r;
  // Only recorded: no timer closes the notification.
  call["expire_timeout"] = expire_timeout;

  // A refused notification is still recorded, with a null id, but it uses up no number and is not
  // shown.
  if (self.behaviour_.answer == NotifyAnswer::error) {
    call["id"] = nullptr;
    self.keep(std::move(call));
    return sd_bus_reply_method_errorf(message, "local.corvantest.Error.Failed",
                                      "this service fails every notification");
  }
  std::uint32_t id = 0;
  {
    const std::lock_guard lock(self.mutex_);
    // A replacement keeps its id only while the old notification is shown. With last_id_ at 4,
    // replacing a shown 2 gives 2 again, while replacing an unknown 9 gives 5.
    id = replaces_id != 0 && self.shown_.contains(replaces_id) ? replaces_id : ++self.last_id_;
    self.shown_.insert(id);
    if (call["hints"].value("resident", false)) {
      self.resident_.insert(id);
    } else {
      // A replacement without the hint must lose the resident state of the notification it
      // replaces.
      self.resident_.erase(id);
    }
  }
  call["id"] = id;
  self.keep(std::move(call));
  return sd_bus_reply_method_return(message, "u", id);
}

int NotificationService::on_close(sd_bus_message* message, void* data, sd_bus_error*) {
  auto& self = *static_cast<NotificationService*>(data);
  std::uint32_t id = 0;
  const int r = sd_bus_message_read_basic(message, SD_BUS_TYPE_UINT32, &id);
  if (r < 0) return r;
  bool was_shown = false;
  {
    const std::lock_guard lock(self.mutex_);
    was_shown = self.shown_.erase(id) != 0;
    self.resident_.erase(id);
  }
  // Kept after the change, so that a test that sees the call sees it closed.
  self.keep({{"method", "CloseNotification"}, {"id", id}});
  // Closing an id that is not shown sends no signal, yet the caller still gets a normal reply.
  if (was_shown) {
    sd_bus_emit_signal(self.bus_, kPath, kInterface, "NotificationClosed", "uu", id, kClosedByCall);
  }
  return sd_bus_reply_method_return(message, "");
}

int NotificationService::on_capabilities(sd_bus_message* message, void* data, sd_bus_error*) {
  auto& self = *static_cast<NotificationService*>(data);
  self.keep({{"method", "GetCapabilities"}});
  if (self.behaviour_.body_markup) {
    // The number before the strings is the array's length and must match them, as the variable
    // arguments carry no count of their own.
    return sd_bus_reply_method_return(message, "as", 4, "actions", "body", "body-markup", "persistence");
  }
  return sd_bus_reply_method_return(message, "as", 3, "actions", "body", "persistence");
}

// Answered without being recorded, so this call does not count in wait_calls().
int NotificationService::on_server_information(sd_bus_message* message, void*, sd_bus_error*) {
  return sd_bus_reply_method_return(message, "ssss", "corvan-test-notifications", "Corvan tests",
                                    "1.0", "1.2");
}

int NotificationService::on_invoke_action(sd_bus_message* message, void* data, sd_bus_error*) {
  auto& self = *static_cast<NotificationService*>(data);
  std::uint32_t id = 0;
  const char* action_key = nullptr;
  const int r = sd_bus_message_read(message, "us", &id, &action_key);
  if (r < 0) return r;
  // Calls perform() directly, since handlers already run on the service's thread and act() would
  // wait for that same thread. The signals go out before the reply.
  if (!self.perform({id, action_key})) {
    return sd_bus_reply_method_errorf(message, "local.corvantest.Error.NotShown",
                                      "no notification %u is shown", id);
  }
  return sd_bus_reply_method_return(message, "");
}

int NotificationService::on_user_close(sd_bus_message* message, void* data, sd_bus_error*) {
  auto& self = *static_cast<NotificationService*>(data);
  std::uint32_t id = 0;
  std::uint32_t reason = 0;
  const int r = sd_bus_message_read(message, "uu", &id, &reason);
  if (r < 0) return r;
  // Zero is refused before perform() could take it for an action with an empty key.
  if (reason == 0 || !self.perform({id, {}, reason})) {
    return sd_bus_reply_method_errorf(message, "local.corvantest.Error.NotShown",
                                      "no notification %u is shown (or no reason)", id);
  }
  return sd_bus_reply_method_return(message, "");
}

}  // namespace corvan::stand_in
