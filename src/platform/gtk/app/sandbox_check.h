#pragma once
// Whether the web engine's sandbox can start, found before the engine starts its
// first process. WebKit runs its helper processes (xdg-dbus-proxy first, then the
// web and network processes) under bubblewrap, which needs a user namespace. Where
// the system refuses one (Ubuntu 23.10 and later restrict them through AppArmor to
// programs whose profile grants `userns`), the engine ends the process with SIGTRAP
// and a core dump, saying only that its D-Bus proxy did not launch. A short trial of
// bubblewrap, started while GTK opens the display, lets the program end instead with
// a message that names the cause and the fix. The sandbox is never turned off here.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvan::gtk {

// The engine's bubblewrap; it runs this path, not the one PATH finds.
inline constexpr const char* kBubblewrapPath = "/usr/bin/bwrap";

// What decides whether the engine uses bubblewrap at all.
struct EngineSandboxSetting {
  std::optional<std::string> disable_variable;  // WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS
  bool in_flatpak = false;    // /.flatpak-info: the engine spawns through the portal
  bool in_container = false;  // /run/.containerenv: the engine tries bubblewrap itself
};

// False where the engine will not start bubblewrap, or decides by itself whether it
// can: the user has turned the sandbox off (that choice is theirs), or the program
// runs inside Flatpak or a container.
bool engine_uses_bubblewrap(const EngineSandboxSetting& setting);

// The setting of this process.
EngineSandboxSetting engine_sandbox_setting();

struct SandboxTrialResult {
  enum class Outcome {
    passed,        // bubblewrap ran a program in its sandbox
    failed,        // bubblewrap ended with an error
    not_started,   // bubblewrap could not be started at all
    unfinished,    // no answer in time: nothing is known
  };
  Outcome outcome = Outcome::unfinished;
  std::string error;  // bubblewrap's own words, or why it could not be started
};

// The AppArmor profile that grants the program its user namespaces.
struct AppArmorProfile {
  std::string path;          // where AppArmor reads it: /etc/apparmor.d/<name>
  std::string shipped_copy;  // the copy that the installation ships; empty when there is none
};

// The name of the profile of the program installed at `executable` (an absolute
// path), which is also its file name: the path as AppArmor names profiles
// (/usr/bin/corvan-exchange: usr.bin.corvan-exchange), as the installation names it
// (packaging/apparmor/ProfileName.cmake).
std::string apparmor_profile_name(std::string_view executable);

// The profile of the program at `executable`; its shipped copy is looked for where
// the installation puts it beside the program.
AppArmorProfile apparmor_profile_of(const std::filesystem::path& executable);

// The profile of this process's program.
AppArmorProfile own_apparmor_profile();

// The raw texts of the AppArmor files that tell the known cause; empty when absent.
struct AppArmorState {
  std::string restrict_unprivileged_userns;  // /proc/sys/kernel/apparmor_restrict_unprivileged_userns
  std::string own_label;                     // /proc/self/attr/apparmor/current or attr/current
};

AppArmorState read_apparmor_state();

// The description of the failure to start, or nothing when the engine may go on
// (the trial passed, or it says nothing). profile: the program's AppArmor profile,
// which the description names as the fix where AppArmor is the cause.
std::optional<std::string> sandbox_start_failure(const SandboxTrialResult& trial,
                                                 const AppArmorState& apparmor,
                                                 const AppArmorProfile& profile);

// A run of bubblewrap as the engine runs it, started at construction and read by
// finish(). Owns the child: one that is not finished is killed and reaped.
class SandboxTrial {
 public:
  explicit SandboxTrial(const char* bubblewrap = kBubblewrapPath);
  SandboxTrial(const SandboxTrial&) = delete;
  SandboxTrial& operator=(const SandboxTrial&) = delete;
  ~SandboxTrial();

  // Waits at most `bound` for the trial's end.
  SandboxTrialResult finish(std::chrono::milliseconds bound);

 private:
  void stop();

  pid_t pid_ = -1;
  int error_pipe_ = -1;  // the read end of the child's standard error
  std::string spawn_error_;
};

}  // namespace corvan::gtk
