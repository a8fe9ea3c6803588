// The program's entry: the Linux host, handed to the shell with the built-in
// configuration.

#include "platform/gtk/gtk_host.h"
#include "shell/config.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
  corvan::gtk::GtkHost host(argc, argv);
  return corvan::shell::run_program(host, corvan::shell::built_in_config());
}
