#include "platform/gtk/app/sandbox_check.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace corvan::gtk {
namespace {

bool exists(const char* path) {
  struct stat info {};
  return ::stat(path, &info) == 0;
}

// Empty when it cannot be read: attr/current refuses reads (EINVAL) on a kernel
// without AppArmor, which a stream would report by throwing.
std::string read_small_file(const char* path) {
  std::string text;
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  std::array<char, 256> chunk{};
  ssize_t got = 0;
  while ((got = ::read(fd, chunk.data(), chunk.size())) > 0 || (got < 0 && errno == EINTR)) {
    if (got > 0) text.append(chunk.data(), static_cast<std::size_t>(got));
    if (text.size() > 4096) break;
  }
  ::close(fd);
  return got < 0 ? std::string() : text;
}

// Without surrounding white space and NUL bytes (the kernel ends some of these texts
// with them).
std::string_view trimmed(std::string_view text) {
  constexpr std::string_view blank = " \t\r\n";
  const auto is_blank = [&](char c) { return c == '\0' || blank.find(c) != std::string_view::npos; };
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// bubblewrap's first line, short enough for a message.
std::string first_line(std::string_view text) {
  text = trimmed(text);
  text = text.substr(0, text.find('\n'));
  constexpr std::size_t kLongest = 200;
  return std::string(trimmed(text.substr(0, kLongest)));
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

bool engine_uses_bubblewrap(const EngineSandboxSetting& setting) {
  // As the engine reads it (measured on WebKitGTK 2.50): any value but "0" turns the
  // sandbox off, the empty one too.
  if (setting.disable_variable && *setting.disable_variable != "0") return false;
  return !setting.in_flatpak && !setting.in_container;
}

EngineSandboxSetting engine_sandbox_setting() {
  EngineSandboxSetting setting;
  if (const char* value = std::getenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS")) {
    setting.disable_variable = value;
  }
  setting.in_flatpak = exists("/.flatpak-info");
  setting.in_container = exists("/run/.containerenv");
  return setting;
}

AppArmorState read_apparmor_state() {
  AppArmorState state;
  state.restrict_unprivileged_userns =
      read_small_file("/proc/sys/kernel/apparmor_restrict_unprivileged_userns");
  // The AppArmor-specific file where the kernel has several security modules.
  state.own_label = read_small_file("/proc/self/attr/apparmor/current");
  if (state.own_label.empty()) state.own_label = read_small_file("/proc/self/attr/current");
  return state;
}

std::string apparmor_profile_name(std::string_view executable) {
  while (!executable.empty() && executable.front() == '/') executable.remove_prefix(1);
  std::string name(executable);
  std::replace(name.begin(), name.end(), '/', '.');
  return name;
}

AppArmorProfile apparmor_profile_of(const std::filesystem::path& executable) {
  const std::string name = apparmor_profile_name(executable.string());
  AppArmorProfile profile{"/etc/apparmor.d/" + name, {}};
  const auto shipped =
      (executable.parent_path() / CORVAN_APPARMOR_RELATIVE_DIR / name).lexically_normal();
  std::error_code error;
  if (std::filesystem::is_regular_file(shipped, error)) profile.shipped_copy = shipped.string();
  return profile;
}

AppArmorProfile own_apparmor_profile() {
  std::error_code error;
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  return apparmor_profile_of(error ? std::filesystem::path() : executable);
}

std::optional<std::string> sandbox_start_failure(const SandboxTrialResult& trial,
                                                 const AppArmorState& apparmor,
                                                 const AppArmorProfile& profile) {
  using Outcome = SandboxTrialResult::Outcome;
  if (trial.outcome == Outcome::passed || trial.outcome == Outcome::unfinished) return std::nullopt;

  const std::string said = first_line(trial.error);
  if (trial.outcome == Outcome::not_started) {
    return "the web engine's sandbox cannot start: " + std::string(kBubblewrapPath) +
           " cannot be run (" + (said.empty() ? "no reason given" : said) +
           "); install the package bubblewrap";
  }
  // The known cause: AppArmor lets a program make a user namespace only where a
  // profile grants it `userns`; a process under no profile is refused, and bubblewrap
  // then fails to set up its uid map. A process under a profile of its own has
  // another cause, which bubblewrap's words must tell.
  const std::string_view label = trimmed(apparmor.own_label);
  const bool under_no_profile = label.empty() || label == "unconfined";
  const bool restricted = trimmed(apparmor.restrict_unprivileged_userns) == "1";
  const bool uid_map_refused = said.find("uid map") != std::string::npos;
  const std::string reason = said.empty() ? "bubblewrap failed" : said;
  if (under_no_profile && (restricted || uid_map_refused)) {
    const std::string from = profile.shipped_copy.empty() ? "" : " (from " + profile.shipped_copy + ")";
    return "the web engine's sandbox cannot start because the system restricts user namespaces (" +
           reason + "); install the program's AppArmor profile " + profile.path + from +
           " and load it as root with \"apparmor_parser -r " + profile.path + "\"";
  }
  return "the web engine's sandbox cannot start (" + reason + ")";
}

SandboxTrial::SandboxTrial(const char* bubblewrap) {
  std::array<int, 2> pipe_ends{-1, -1};
  if (::pipe2(pipe_ends.data(), O_CLOEXEC) != 0) {
    spawn_error_ = std::strerror(errno);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDERR_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);

  // The engine's own test of bubblewrap, without the namespaces that only cost time
  // (a network namespace takes tens of milliseconds): for a user other than root,
  // every run of bubblewrap makes a user namespace, which is what may be refused.
  const char* const argv[] = {bubblewrap, "--ro-bind", "/", "/", "true", nullptr};
  const int spawned = ::posix_spawn(&pid_, bubblewrap, &actions, &attributes,
                                    const_cast<char* const*>(argv), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_ends[1]);
  if (spawned != 0) {
    pid_ = -1;
    ::close(pipe_ends[0]);
    spawn_error_ = std::strerror(spawned);
    return;
  }
  error_pipe_ = pipe_ends[0];
}

SandboxTrial::~SandboxTrial() { stop(); }

void SandboxTrial::stop() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }
  close_fd(error_pipe_);
}

SandboxTrialResult SandboxTrial::finish(std::chrono::milliseconds bound) {
  using Outcome = SandboxTrialResult::Outcome;
  if (pid_ <= 0) return {spawn_error_.empty() ? Outcome::unfinished : Outcome::not_started, spawn_error_};

  // Its standard error closes when it (and what it ran) has ended.
  const auto deadline = std::chrono::steady_clock::now() + bound;
  std::string error;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      stop();
      return {Outcome::unfinished, {}};
    }
    pollfd readable{error_pipe_, POLLIN, 0};
    const int ready = ::poll(&readable, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;  // the deadline is checked above
    std::array<char, 1024> chunk{};
    const ssize_t got = ::read(error_pipe_, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    if (error.size() < 4096) error.append(chunk.data(), static_cast<std::size_t>(got));
  }
  close_fd(error_pipe_);

  int status = 0;
  pid_t ended = -1;
  while ((ended = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  // Reaped by someone else (SIGCHLD ignored): nothing is known.
  if (ended < 0) return {Outcome::unfinished, {}};
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {Outcome::passed, {}};
  if (error.empty()) {
    error = WIFSIGNALED(status) ? std::string("bwrap ended by signal ") + std::to_string(WTERMSIG(status))
                                : "bwrap exited with status " + std::to_string(WEXITSTATUS(status));
  }
  return {Outcome::failed, error};
}

}  // namespace corvan::gtk
