#pragma once
// A state disk in memory (for StateWriter) whose writes wait at a gate the test
// opens: a write "takes" as long as the test wants, so a test of a slow disk is
// decided by order, never by timing.

#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "prefs/state_writer.h"

namespace corvan::testing {

class GatedDisk {
 public:
  struct Write {
    std::filesystem::path path;
    std::string bytes;
    bool ok;
    std::thread::id thread;
  };

  prefs::StateDisk disk() {
    // The writer may outlive the test's object (a hung write past the exit bound).
    auto self = state_;
    return {[self](const std::filesystem::path& path) -> std::optional<std::string> {
              std::lock_guard lock(self->mutex);
              ++self->reads;
              auto it = self->files.find(path);
              if (it == self->files.end()) return std::nullopt;
              return it->second;
            },
            [self](const std::filesystem::path& path, std::string_view bytes) {
              std::unique_lock lock(self->mutex);
              ++self->started;
              self->changed.notify_all();
              self->changed.wait(lock, [&] { return self->open; });
              int& failures = self->failing[path];
              const bool ok = failures == 0;
              if (!ok) --failures;
              if (ok) self->files[path] = std::string(bytes);
              self->writes.push_back({path, std::string(bytes), ok, std::this_thread::get_id()});
              self->changed.notify_all();
              return ok;
            }};
  }

  void close_gate() { set_open(false); }
  void open_gate() { set_open(true); }
  // The next `count` writes of the file fail (as on a full disk), leaving it as it was.
  void fail(const std::filesystem::path& path, int count) {
    std::lock_guard lock(state_->mutex);
    state_->failing[path] = count;
  }
  // The file as it is on this disk, changed behind the writer's back.
  void put(const std::filesystem::path& path, std::string bytes) {
    std::lock_guard lock(state_->mutex);
    state_->files[path] = std::move(bytes);
  }
  std::optional<std::string> file(const std::filesystem::path& path) const {
    std::lock_guard lock(state_->mutex);
    auto it = state_->files.find(path);
    if (it == state_->files.end()) return std::nullopt;
    return it->second;
  }
  // Waits (without bound: a missing write hangs the test, which ctest times out)
  // until `count` writes have reached the disk, waiting at the gate or not.
  void wait_started(int count) {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [&] { return state_->started >= count; });
  }
  std::vector<Write> writes() const {
    std::lock_guard lock(state_->mutex);
    return state_->writes;
  }
  std::vector<std::string> written(const std::filesystem::path& path) const {
    std::vector<std::string> bytes;
    for (const Write& w : writes()) {
      if (w.path == path) bytes.push_back(w.bytes);
    }
    return bytes;
  }
  int reads() const {
    std::lock_guard lock(state_->mutex);
    return state_->reads;
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::filesystem::path, std::string> files;
    std::vector<Write> writes;
    std::map<std::filesystem::path, int> failing;
    bool open = true;
    int started = 0;
    int reads = 0;
  };
  void set_open(bool open) {
    std::lock_guard lock(state_->mutex);
    state_->open = open;
    state_->changed.notify_all();
  }
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace corvan::testing
