#pragma once
// The single-instance guard: one running copy per bundle identifier, through the
// GApplication's name on the D-Bus session bus. A later launch hands its command
// line (arguments and working directory) to the running copy and ends; the running
// copy delivers each hand-over to the program on one background thread, one at a
// time, in arrival order.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gio/gio.h>

#include "host/host.h"
#include "host/running_copy_found.h"

namespace corvan::gtk {

// What the launcher's probe of the session bus found.
using host::RunningCopy;

enum class InstanceRole {
  primary,      // this launch is the running copy and receives later launches
  handed_over,  // another copy runs and has this launch's command line
  unguarded,    // the guard cannot work here: run on as an independent copy
};

struct InstanceClaim {
  InstanceRole role = InstanceRole::unguarded;
  int exit_status = 0;  // the running copy's answer, when handed over
};

// Registers the application (its id is the bundle identifier). When another copy
// holds the name, sends it this launch's command line. Must run before
// g_application_run's own registration.
InstanceClaim claim_single_instance(GApplication* application, std::span<char*> argv);

// Registers the application as an independent copy that never asks for the session
// bus (for when the bus did not answer the probe: asking again would block).
void register_unguarded_without_bus(GApplication* application);

// Bytes from the command line as UTF-8 text, each invalid sequence replaced by
// U+FFFD.
std::string to_utf8_text(std::string_view bytes);

struct Handover {
  std::vector<std::string> arguments;  // argument 0 included
  std::string working_directory;       // empty when unknown
};

Handover handover_from(GApplicationCommandLine* command_line);

// Calls the program's callback for each hand-over on its own thread, never two at
// once, in the order queued. Hand-overs still queued when it stops are dropped.
class SecondLaunchDelivery {
 public:
  explicit SecondLaunchDelivery(host::SecondLaunchHandler handler);
  SecondLaunchDelivery(const SecondLaunchDelivery&) = delete;
  SecondLaunchDelivery& operator=(const SecondLaunchDelivery&) = delete;
  ~SecondLaunchDelivery();

  void queue(Handover handover);

 private:
  void deliver_all();

  host::SecondLaunchHandler handler_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Handover> queued_;
  bool stopping_ = false;
  std::thread thread_;  // last: started after everything it uses exists
};

}  // namespace corvan::gtk
