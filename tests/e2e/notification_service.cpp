// The desktop's notification service as the end-to-end tests need it, on the session
// bus of $DBUS_SESSION_BUS_ADDRESS (the program's): it owns
// org.freedesktop.Notifications, appends every Notify and CloseNotification call to
// LOG-FILE as one JSON line (the form is in tests/support/notification_service.h),
// and clicks or closes when asked through local.corvantest.NotificationService.
// With --fail it answers every Notify with an error, as a broken service would; with
// --body-markup it reads bodies as markup, as GNOME Shell does.
// Prints "ready" once it owns the name; ends on SIGTERM or SIGINT, or when the bus
// goes away.

#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "support/notification_service.h"

int main(int argc, char** argv) {
  using corvan::stand_in::NotificationService;
  using corvan::stand_in::NotifyAnswer;
  corvan::stand_in::ServiceBehaviour behaviour;
  const char* log_path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--fail") == 0) {
      behaviour.answer = NotifyAnswer::error;
    } else if (std::strcmp(argv[i], "--body-markup") == 0) {
      behaviour.body_markup = true;
    } else if (log_path == nullptr) {
      log_path = argv[i];
    } else {
      log_path = nullptr;
      break;
    }
  }
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (log_path == nullptr || address == nullptr) {
    std::fprintf(stderr, "usage: DBUS_SESSION_BUS_ADDRESS=... %s [--fail] [--body-markup] LOG-FILE\n",
                 argv[0]);
    return 2;
  }
  std::FILE* log = std::fopen(log_path, "a");
  if (log == nullptr) {
    std::perror(log_path);
    return 1;
  }

  // Blocked before the service's thread starts, so that only sigtimedwait takes them.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  std::string error;
  auto service = NotificationService::start(
      address, behaviour,
      [log](const nlohmann::json& call) {
        const std::string line =
            call.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
        std::fputs(line.c_str(), log);
        std::fflush(log);
      },
      &error);
  if (!service) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::puts("ready");
  std::fflush(stdout);

  const timespec tick{0, 200'000'000};
  while (service->serving() && sigtimedwait(&stop, nullptr, &tick) < 0) {
  }
  service.reset();  // no call is written after this
  std::fclose(log);
  return 0;
}
