// The entry of the program's GTK module: the primary copy (the Linux host, handed
// to the shell with the built-in configuration). The launcher loads this module
// only when no running copy took its launch, so that a handed-over launch never
// loads GTK or the web engine.

#include "platform/gtk/app/gtk_host.h"
#include "host/module_entry.h"
#include "shell/config.h"
#include "shell/startup.h"

extern "C" int corvan_run_primary(int argc, char** argv, int running_copy) {
  corvan::gtk::GtkHost host(argc, argv, static_cast<corvan::host::RunningCopy>(running_copy));
  return corvan::shell::run_program(host, corvan::shell::built_in_config());
}
