#pragma once
// The one symbol the GTK module exports to the launcher. running_copy is a
// corvan::host::RunningCopy: what the launcher's probe of the session bus found.

extern "C" {

#define CORVAN_PRIMARY_ENTRY "corvan_run_primary"
using CorvanRunPrimary = int (*)(int argc, char** argv, int running_copy);

__attribute__((visibility("default"))) int corvan_run_primary(int argc, char** argv,
                                                              int running_copy);
}
