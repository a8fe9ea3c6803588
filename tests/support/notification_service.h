#pragma once
// A stand-in for the desktop's notification service (org.freedesktop.Notifications,
// as freedesktop.org's notification interface, version 1.2, defines it) on a bus given by its
// address, served by sd-bus on a thread of its own. It keeps every Notify,
// CloseNotification and GetCapabilities call it takes as one JSON object, and acts for
// the user on request: a click on a notification's action is ActionInvoked followed by
// NotificationClosed (reason 2), as desktops send them; a dismissal (or an expiry) is
// NotificationClosed alone.
//
// Besides the service's interface it serves `local.corvantest.NotificationService`
// on the same object, so that a test in another process can act:
//   InvokeAction(u id, s action_key)   fails for an id that is not shown
//   Close(u id, u reason)              fails for an id that is not shown
//
// A Notify call is kept as
//   {"method": "Notify", "app_name": s, "replaces_id": u, "app_icon": s, "summary": s,
//    "body": s, "actions": [s, ...], "hints": {name: value, ...}, "expire_timeout": i,
//    "id": u (or null when the service failed it)}
// where a hint of a basic type is its value and any other its type signature
// ({"signature": "(iiibiiay)"}); a CloseNotification call as
//   {"method": "CloseNotification", "id": u}
// and a GetCapabilities call as {"method": "GetCapabilities"}.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>
#include <systemd/sd-bus.h>

namespace corvan::stand_in {

// How the service answers Notify.
enum class NotifyAnswer {
  id,     // with a fresh id (or the replaced one), as a working service does
  error,  // with an error, as a failing service does
};

struct ServiceBehaviour {
  NotifyAnswer answer = NotifyAnswer::id;
  // Whether GetCapabilities names "body-markup": the body is then read as markup.
  bool body_markup = false;
};

// NotificationClosed reasons.
inline constexpr std::uint32_t kExpired = 1;
inline constexpr std::uint32_t kDismissedByUser = 2;

class NotificationService {
 public:
  using Recorder = std::function<void(const nlohmann::json& call)>;

  // Connects to the bus and owns the service's name. nullptr when either fails,
  // with the reason in *error. recorder (may be empty) sees each call as it is kept,
  // on the service's thread.
  static std::unique_ptr<NotificationService> start(const std::string& bus_address,
                                                    ServiceBehaviour behaviour, Recorder recorder,
                                                    std::string* error);
  NotificationService(const NotificationService&) = delete;
  NotificationService& operator=(const NotificationService&) = delete;
  // Stops serving; the name goes with the connection.
  ~NotificationService();

  std::vector<nlohmann::json> calls() const;
  // The ids of the notifications shown now.
  std::set<std::uint32_t> shown() const;
  // The calls once there are at least `count`, or those there are at the time-out.
  std::vector<nlohmann::json> wait_calls(std::size_t count, std::chrono::milliseconds timeout) const;
  // Clicks the action of a shown notification ("default" for the notification
  // itself); false when no notification of that id is shown.
  bool invoke_action(std::uint32_t id, const std::string& action_key);
  // Closes a shown notification as the desktop does when the user dismisses it or it
  // expires (reason kDismissedByUser, kExpired); false when none of that id is shown.
  bool close(std::uint32_t id, std::uint32_t reason);
  // False once the service has stopped serving (its bus has gone).
  bool serving() const;

 private:
  // What the user does to a shown notification, asked for from another thread.
  struct UserAction {
    std::uint32_t id = 0;
    std::string action_key;          // a click on this action, or
    std::uint32_t close_reason = 0;  // when not 0, a close for this reason
    bool done = false;
    bool shown = false;
  };

  NotificationService(sd_bus* bus, ServiceBehaviour behaviour, Recorder recorder);
  void serve();
  void keep(nlohmann::json call);
  bool act(UserAction action);
  // On the service's thread: emits the action's signals; false for an id not shown.
  bool perform(const UserAction& action);

  static int on_notify(sd_bus_message* message, void* self, sd_bus_error* error);
  static int on_close(sd_bus_message* message, void* self, sd_bus_error* error);
  static int on_capabilities(sd_bus_message* message, void* self, sd_bus_error* error);
  static int on_server_information(sd_bus_message* message, void* self, sd_bus_error* error);
  static int on_invoke_action(sd_bus_message* message, void* self, sd_bus_error* error);
  static int on_user_close(sd_bus_message* message, void* self, sd_bus_error* error);
  static const sd_bus_vtable* service_vtable();
  static const sd_bus_vtable* control_vtable();

  sd_bus* bus_;
  ServiceBehaviour behaviour_;
  Recorder recorder_;
  std::uint32_t last_id_ = 0;  // only the service's thread touches it

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::set<std::uint32_t> shown_;
  std::set<std::uint32_t> resident_;  // shown notifications that stay after a click
  std::vector<nlohmann::json> calls_;
  std::deque<UserAction*> actions_;  // asked for from other threads
  bool stopping_ = false;
  std::thread thread_;  // last: started once everything it uses exists
};

}  // namespace corvan::stand_in
