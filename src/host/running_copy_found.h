#pragma once
// What a launch's look for a running copy found; the GTK module takes it as a number
// (module_entry.h), so the values are fixed.

namespace corvan::host {

enum class RunningCopy {
  none = 0,         // no copy holds the name: become the running copy
  answering = 1,    // a copy holds it and answers: hand over to it
  silent = 2,       // a copy holds it but does not answer in time (frozen): go on alone
  unreachable = 3,  // no session bus, or one that does not answer: go on alone, without it
};

}  // namespace corvan::host
