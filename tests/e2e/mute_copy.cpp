// A stand-in for a running copy that has stopped answering hand-overs: it owns the
// application id given as its argument and answers a look for it as a GApplication
// does, but keeps every command line it is handed, so that the call never gets its
// answer. Prints "ready" once it owns the name and "kept" for each command line.

#include <cstdio>
#include <vector>

#include <gio/gio.h>

namespace {

int on_command_line(GApplication* application, GApplicationCommandLine* command_line,
                    gpointer kept) {
  if (!g_application_command_line_get_is_remote(command_line)) {
    g_application_hold(application);
    std::puts("ready");
  } else {
    // GApplication answers the call when the command line is let go: never.
    static_cast<std::vector<gpointer>*>(kept)->push_back(g_object_ref(command_line));
    std::puts("kept");
  }
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || !g_application_id_is_valid(argv[1])) {
    std::fprintf(stderr, "usage: %s APPLICATION-ID\n", argv[0]);
    return 2;
  }
  std::vector<gpointer> kept;
  GApplication* application = g_application_new(argv[1], G_APPLICATION_HANDLES_COMMAND_LINE);
  g_signal_connect(application, "command-line", G_CALLBACK(&on_command_line), &kept);
  char* own[] = {argv[0], nullptr};
  const int status = g_application_run(application, 1, own);
  for (gpointer command_line : kept) g_object_unref(command_line);
  g_object_unref(application);
  return status;
}
