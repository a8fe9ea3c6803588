#pragma once
// What a launch's look for a running copy found (the GTK module takes it as a number,
// module_entry.h, so the values are fixed), and where on the bus the launch looks.

#include <string>
#include <string_view>

namespace corvan::host {

enum class RunningCopy {
  none = 0,         // no copy holds the name: become the running copy
  answering = 1,    // a copy holds it and answers: hand over to it
  silent = 2,       // a copy holds it but does not answer in time (frozen): go on alone
  unreachable = 3,  // no session bus, or one that does not answer: go on alone, without it
};

// The object path under which GApplication exports an application id: dots become
// slashes and hyphens underscores.
inline std::string application_object_path(std::string_view application_id) {
  std::string path = "/";
  for (const char c : application_id) path.push_back(c == '.' ? '/' : c == '-' ? '_' : c);
  return path;
}

// The running copy answers the probe (and takes hand-overs) on its main loop, which
// does not run yet while the copy starts: on a loaded machine that takes longer than
// the probe waits. So that such a copy is not taken for a frozen one, while it starts
// it answers from a thread of its own, at its application object, the method
// kStartingMethod of interface "<application id>" + kStartupInterfaceSuffix (with
// true). Once started it no longer has the method; a frozen process answers nothing.
inline constexpr const char* kStartupInterfaceSuffix = ".Startup";
inline constexpr const char* kStartingMethod = "IsStarting";

}  // namespace corvan::host
