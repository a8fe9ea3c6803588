#include "platform/gtk/app/single_instance.h"

#include <utility>

#include "platform/gtk/glib/gobject_ptr.h"

namespace corvan::gtk {

void register_unguarded_without_bus(GApplication* application) {
  g_application_set_flags(application,
                          static_cast<GApplicationFlags>(g_application_get_flags(application) |
                                                         G_APPLICATION_NON_UNIQUE));
  // GApplication asks for the bus with the cancellable it is given; one already
  // cancelled makes it go on at once as a plain independent copy.
  const auto cancelled = adopt(g_cancellable_new());
  g_cancellable_cancel(cancelled.get());
  GError* error = nullptr;
  if (!g_application_register(application, cancelled.get(), &error)) g_clear_error(&error);
}

InstanceClaim claim_single_instance(GApplication* application, std::span<char*> argv) {
  GError* error = nullptr;
  if (!g_application_register(application, nullptr, &error)) {
    // Refused (e.g. by the bus's policy): g_application_run would give up with
    // "Failed to register". Run on without the guard instead.
    g_clear_error(&error);
    g_application_set_flags(application, static_cast<GApplicationFlags>(
                                             g_application_get_flags(application) |
                                             G_APPLICATION_NON_UNIQUE));
    if (!g_application_register(application, nullptr, &error)) g_clear_error(&error);
    return {InstanceRole::unguarded, 0};
  }
  if (!g_application_get_is_remote(application)) return {InstanceRole::primary, 0};
  // A running copy holds the name: g_application_run now only forwards the command
  // line to it and returns that copy's answer, without opening a display.
  const int status =
      g_application_run(application, static_cast<int>(argv.size()), argv.data());
  return {InstanceRole::handed_over, status};
}

std::string to_utf8_text(std::string_view bytes) {
  const GCharPtr valid(g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size())));
  return valid.get();
}

Handover handover_from(GApplicationCommandLine* command_line) {
  Handover handover;
  int count = 0;
  gchar** arguments = g_application_command_line_get_arguments(command_line, &count);
  for (int i = 0; i < count; ++i) handover.arguments.push_back(to_utf8_text(arguments[i]));
  g_strfreev(arguments);
  if (const char* directory = g_application_command_line_get_cwd(command_line)) {
    handover.working_directory = to_utf8_text(directory);
  }
  return handover;
}

SecondLaunchDelivery::SecondLaunchDelivery(host::SecondLaunchHandler handler)
    : handler_(std::move(handler)), thread_([this] { deliver_all(); }) {}

SecondLaunchDelivery::~SecondLaunchDelivery() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void SecondLaunchDelivery::queue(Handover handover) {
  {
    const std::lock_guard lock(mutex_);
    if (stopping_) return;
    queued_.push_back(std::move(handover));
  }
  wake_.notify_one();
}

void SecondLaunchDelivery::deliver_all() {
  for (;;) {
    Handover next;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queued_.empty(); });
      if (stopping_) return;
      next = std::move(queued_.front());
      queued_.pop_front();
    }
    if (handler_) handler_(std::move(next.arguments), std::move(next.working_directory));
  }
}

}  // namespace corvan::gtk
