#include "platform/gtk/app/sandbox_check.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace corvan::gtk {
namespace {

using Outcome = SandboxTrialResult::Outcome;
const AppArmorProfile kProfile{"/etc/apparmor.d/usr.bin.corvan-exchange", ""};
constexpr std::string_view kUidMap = "bwrap: setting up uid map: Permission denied\n";

TEST(EngineSandboxSetting, OnlyAnEngineThatRunsBubblewrapItselfIsChecked) {
  struct Case {
    std::string name;
    EngineSandboxSetting setting;
    bool checked;
  };
  const std::vector<Case> cases{
      {"plain system", {}, true},
      // The user's own choice, with any value that the engine takes as one.
      {"sandbox turned off", {"1", false, false}, false},
      {"sandbox turned off, empty value", {"", false, false}, false},
      {"value 0: the engine keeps its sandbox", {"0", false, false}, true},
      // Flatpak: the engine spawns through the portal, and /usr/bin/bwrap is not there.
      {"Flatpak", {std::nullopt, true, false}, false},
      // A container: the engine tries bubblewrap itself and decides.
      {"container", {std::nullopt, false, true}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(engine_uses_bubblewrap(c.setting), c.checked) << c.name;
  }
}

TEST(SandboxStartFailure, TheDescriptionNamesTheCauseAndTheFix) {
  const std::string apparmor_fix = "install the program's AppArmor profile " + kProfile.path +
                                   " and load it as root with \"apparmor_parser -r " + kProfile.path + "\"";
  struct Case {
    std::string name;
    SandboxTrialResult trial;
    AppArmorState apparmor;
    std::optional<std::string> failure;
  };
  const std::vector<Case> cases{
      {"the trial passed", {Outcome::passed, {}}, {"1\n", "unconfined\n"}, std::nullopt},
      // Nothing known (no answer in time): the engine goes on and says what it finds.
      {"no answer in time", {Outcome::unfinished, {}}, {"1\n", "unconfined\n"}, std::nullopt},
      {"Ubuntu 24.04 without the profile", {Outcome::failed, std::string(kUidMap)}, {"1\n", "unconfined\n"},
       "the web engine's sandbox cannot start because the system restricts user namespaces "
       "(bwrap: setting up uid map: Permission denied); " + apparmor_fix},
      // Newer kernels have attr/apparmor/current; the label may end in a NUL.
      {"restriction on, other words from bubblewrap",
       {Outcome::failed, "bwrap: Creating new namespace failed\n"},
       {"1", std::string("unconfined\0", 11)},
       "the web engine's sandbox cannot start because the system restricts user namespaces "
       "(bwrap: Creating new namespace failed); " + apparmor_fix},
      // No such setting (Debian): bubblewrap's refused uid map is the restriction's mark.
      {"refused uid map, no AppArmor files", {Outcome::failed, std::string(kUidMap)}, {"", ""},
       "the web engine's sandbox cannot start because the system restricts user namespaces "
       "(bwrap: setting up uid map: Permission denied); " + apparmor_fix},
      // Only its first line goes into the message.
      {"several lines",
       {Outcome::failed, "\n  bwrap: setting up uid map: Permission denied\nmore\n"}, {"0\n", ""},
       "the web engine's sandbox cannot start because the system restricts user namespaces "
       "(bwrap: setting up uid map: Permission denied); " + apparmor_fix},
      // A profile of its own, yet refused: the profile is there, so another cause.
      {"under a profile",
       {Outcome::failed, std::string(kUidMap)}, {"1\n", "com.example.desktop (unconfined)\n"},
       "the web engine's sandbox cannot start (bwrap: setting up uid map: Permission denied)"},
      {"restriction off, another failure", {Outcome::failed, "bwrap: Can't mount proc on /newroot/proc\n"},
       {"0\n", "unconfined\n"},
       "the web engine's sandbox cannot start (bwrap: Can't mount proc on /newroot/proc)"},
      {"failed without a word", {Outcome::failed, ""}, {"", ""},
       "the web engine's sandbox cannot start (bubblewrap failed)"},
      {"bubblewrap missing", {Outcome::not_started, "No such file or directory"}, {"1\n", "unconfined\n"},
       "the web engine's sandbox cannot start: /usr/bin/bwrap cannot be run (No such file or directory); "
       "install the package bubblewrap"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sandbox_start_failure(c.trial, c.apparmor, kProfile), c.failure) << c.name;
  }
}

TEST(SandboxStartFailure, TheFixNamesTheShippedCopyOfTheProfile) {
  const AppArmorProfile shipped{"/etc/apparmor.d/usr.bin.corvan-exchange",
                                "/usr/share/corvan-exchange/apparmor/usr.bin.corvan-exchange"};
  EXPECT_EQ(sandbox_start_failure({Outcome::failed, std::string(kUidMap)}, {"1\n", "unconfined\n"}, shipped),
            "the web engine's sandbox cannot start because the system restricts user namespaces "
            "(bwrap: setting up uid map: Permission denied); install the program's AppArmor profile "
            "/etc/apparmor.d/usr.bin.corvan-exchange (from "
            "/usr/share/corvan-exchange/apparmor/usr.bin.corvan-exchange) and load it as root with "
            "\"apparmor_parser -r /etc/apparmor.d/usr.bin.corvan-exchange\"");
}

// Named after the program's path, whatever the build's bundle id: one profile per
// installed copy, and the same name across versions.
TEST(AppArmorProfile, IsNamedAfterTheProgramsPath) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"/usr/bin/corvan-exchange", "usr.bin.corvan-exchange"},
      {"/usr/local/bin/corvan-exchange", "usr.local.bin.corvan-exchange"},
      {"/home/joe/.local/bin/corvan-exchange", "home.joe..local.bin.corvan-exchange"},
      {"/opt/My Apps/bin/corvan-exchange", "opt.My Apps.bin.corvan-exchange"},
  };
  for (const auto& [executable, name] : cases) {
    EXPECT_EQ(apparmor_profile_name(executable), name) << executable;
  }
}

TEST(AppArmorProfile, TheShippedCopyIsFoundBesideTheProgram) {
  std::string pattern = (std::filesystem::temp_directory_path() / "corvan-prefix-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path prefix = pattern;
  const auto executable = prefix / "bin" / "corvan-exchange";
  const std::string name = apparmor_profile_name(executable.string());
  const auto shipped = prefix / "share/corvan-exchange/apparmor" / name;

  // A program run from a build tree has no shipped copy.
  EXPECT_EQ(apparmor_profile_of(executable).path, "/etc/apparmor.d/" + name);
  EXPECT_EQ(apparmor_profile_of(executable).shipped_copy, "");
  std::filesystem::create_directories(shipped.parent_path());
  std::ofstream(shipped) << "profile\n";
  EXPECT_EQ(apparmor_profile_of(executable).shipped_copy, shipped.string());
  // Another copy of the program has a profile of its own.
  EXPECT_EQ(apparmor_profile_of(prefix / "elsewhere" / "corvan-exchange").shipped_copy, "");
  std::filesystem::remove_all(prefix);
}

TEST(SandboxStartFailure, ALongWordFromBubblewrapIsCut) {
  const SandboxTrialResult trial{Outcome::failed, "bwrap: " + std::string(1000, 'x')};
  const auto failure = sandbox_start_failure(trial, {}, kProfile);
  ASSERT_TRUE(failure);
  EXPECT_LT(failure->size(), 300u);
}

// The trial itself, with stand-ins for bubblewrap: a script that fails as it does on
// Ubuntu 24.04, one that passes, one that never ends, and none at all.
class FakeBubblewrap : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvan-bwrap-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  std::string script(const std::string& name, const std::string& body) {
    const auto path = directory_ / name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0755);
    return path.string();
  }

  // The stand-in writes its pid once it runs; generous, as the machine may be busy.
  static void wait_for(const std::string& file) {
    std::error_code error;
    for (int i = 0; i < 3000; ++i) {
      if (std::filesystem::file_size(file, error) > 2 && !error) return;
      ::usleep(10'000);
    }
  }

  std::filesystem::path directory_;
};

TEST_F(FakeBubblewrap, TheTrialReportsWhatBubblewrapDid) {
  struct Case {
    std::string name;
    std::string body;
    Outcome outcome;
    std::string error;
  };
  const std::vector<Case> cases{
      {"refused", "echo 'bwrap: setting up uid map: Permission denied' >&2; exit 1", Outcome::failed,
       std::string(kUidMap)},
      {"passes, quietly", "test \"$*\" = '--ro-bind / / true' || exit 3", Outcome::passed, ""},
      {"fails without a word", "exit 2", Outcome::failed, "bwrap exited with status 2"},
      {"killed", "kill -9 $$", Outcome::failed, "bwrap ended by signal 9"},
  };
  for (const auto& c : cases) {
    SandboxTrial trial(script(c.name, c.body).c_str());
    const auto result = trial.finish(std::chrono::seconds(30));
    EXPECT_EQ(result.outcome, c.outcome) << c.name;
    EXPECT_EQ(result.error, c.error) << c.name;
  }
}

TEST_F(FakeBubblewrap, ATrialWithoutAnswerInTimeTellsNothingAndIsEnded) {
  const std::string pid_file = (directory_ / "pid").string();
  SandboxTrial trial(script("hangs", "echo $$ > " + pid_file + "; exec sleep 600").c_str());
  wait_for(pid_file);
  const auto result = trial.finish(std::chrono::milliseconds(300));
  EXPECT_EQ(result.outcome, Outcome::unfinished);
  std::string pid;
  std::ifstream(pid_file) >> pid;
  ASSERT_FALSE(pid.empty());
  // Killed and reaped: the process is gone, not a zombie.
  EXPECT_FALSE(std::filesystem::exists("/proc/" + pid));
}

TEST_F(FakeBubblewrap, AMissingBubblewrapIsNotStarted) {
  SandboxTrial trial((directory_ / "no-such-bwrap").c_str());
  const auto result = trial.finish(std::chrono::seconds(30));
  EXPECT_EQ(result.outcome, Outcome::not_started);
  EXPECT_EQ(result.error, "No such file or directory");
}

TEST_F(FakeBubblewrap, ATrialNeverFinishedIsEndedWithItsOwner) {
  const std::string pid_file = (directory_ / "pid").string();
  {
    SandboxTrial trial(script("hangs", "echo $$ > " + pid_file + "; exec sleep 600").c_str());
    wait_for(pid_file);
  }
  std::string pid;
  std::ifstream(pid_file) >> pid;
  ASSERT_FALSE(pid.empty());
  EXPECT_FALSE(std::filesystem::exists("/proc/" + pid));
}

}  // namespace
}  // namespace corvan::gtk
