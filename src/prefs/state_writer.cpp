#include "prefs/state_writer.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <system_error>
#include <utility>

#include "prefs/file_io.h"
#include "prefs/state_files.h"

namespace corvan::prefs {

namespace {

// What the writer knows of one file.
struct FileState {
  // The newest content not yet known to be on disk: waiting for the writer, or being
  // written. Null when the file holds the newest content (or its write failed).
  std::shared_ptr<json::Json> newest;
  bool queued = false;       // `newest` waits for the writer
  bool serialising = false;  // the writer reads *newest now: a change edits a copy
  std::uint64_t saved = 0;   // number of the newest save
  std::uint64_t done = 0;    // number of the newest save written or dropped
  // The bytes of the last successful write and the object they hold. A load that
  // reads exactly these bytes from the file takes the object instead of parsing
  // them again: on a large map parsing is most of a move event's cost.
  std::string written_bytes;
  std::shared_ptr<json::Json> written_object;
};

// The object of the last successful write when the file still holds exactly its
// bytes (nothing else changed the file since), so that it need not be parsed again.
const std::shared_ptr<json::Json>* last_written(const FileState& state,
                                                const std::optional<std::string>& text) {
  const bool same = text && state.written_object && *text == state.written_bytes;
  return same ? &state.written_object : nullptr;
}

std::optional<json::Json> object_of(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return parse_state_object(*text);
}

}  // namespace

StateDisk real_state_disk() {
  return {[](const std::filesystem::path& path) { return read_whole_file(path, kMaxStateFileBytes); },
          &write_state_file};
}

struct StateWriter::Shared {
  explicit Shared(StateDisk state_disk) : disk(std::move(state_disk)) {}

  FileState& file(const std::filesystem::path& path) { return files[path]; }

  // The file's text as the disk gives it; a throwing fake or allocation counts as none.
  std::optional<std::string> read(const std::filesystem::path& path) {
    try {
      return disk.read(path);
    } catch (...) {
      return std::nullopt;
    }
  }

  SaveTicket queue_save(const std::filesystem::path& path, FileState& state) {
    if (!state.queued) {
      state.queued = true;
      queue.push_back(path);
      work.notify_one();
    }
    return {path, ++state.saved};
  }

  bool idle() const { return queue.empty() && !writing; }

  void run() {
    std::unique_lock lock(mutex);
    for (;;) {
      work.wait(lock, [&] { return !queue.empty() || stopping; });
      if (queue.empty() || abandoned) break;
      const std::filesystem::path path = std::move(queue.front());
      queue.pop_front();
      FileState& state = files[path];  // map nodes stay put
      std::shared_ptr<json::Json> object = state.newest;
      const std::uint64_t number = state.saved;
      state.queued = false;
      state.serialising = true;
      writing = true;
      lock.unlock();

      std::string bytes;
      bool serialised = true;
      try {
        bytes = json::write_compact(*object);
      } catch (...) {
        serialised = false;
      }
      lock.lock();
      state.serialising = false;
      object.reset();  // under the lock, so a change after this may edit in place
      lock.unlock();

      bool written = false;
      if (serialised) {
        try {
          written = disk.write(path, bytes);
        } catch (...) {
          written = false;
        }
      }

      lock.lock();
      writing = false;
      state.done = number;
      if (!state.queued) {
        // Nothing newer came: the file holds `newest` now, or, after a failure, its
        // old content, which loads read again from the file.
        if (written) {
          state.written_bytes = std::move(bytes);
          state.written_object = std::move(state.newest);
        }
        state.newest.reset();
      }
      progress.notify_all();
    }
    finished = true;
    progress.notify_all();
  }

  StateDisk disk;
  std::mutex mutex;
  std::condition_variable work;      // the writer waits for saves
  std::condition_variable progress;  // waiters wait for writes
  std::map<std::filesystem::path, FileState> files;
  std::deque<std::filesystem::path> queue;  // files with queued content, oldest first
  bool writing = false;
  bool stopping = false;
  bool abandoned = false;  // the exit bound passed: stop after the current write
  bool finished = false;
};

StateWriter::StateWriter(StateDisk disk, std::chrono::milliseconds exit_bound)
    : shared_(std::make_shared<Shared>(std::move(disk))), exit_bound_(exit_bound) {
  // The thread holds the shared state too: if the exit bound passes while a write
  // hangs, it finishes on its own after this object is gone.
  thread_ = std::thread([shared = shared_] { shared->run(); });
}

StateWriter::~StateWriter() {
  bool drained = false;
  {
    std::unique_lock lock(shared_->mutex);
    shared_->stopping = true;
    shared_->work.notify_all();
    drained = shared_->progress.wait_for(lock, exit_bound_, [&] { return shared_->finished; });
    if (!drained) shared_->abandoned = true;
  }
  if (drained) {
    thread_.join();
  } else {
    thread_.detach();
  }
}

std::optional<json::Json> StateWriter::load(const std::filesystem::path& path) {
  std::lock_guard lock(shared_->mutex);
  FileState& state = shared_->file(path);
  if (state.newest) return *state.newest;
  std::optional<std::string> text = shared_->read(path);
  if (const auto* written = last_written(state, text)) return **written;
  return object_of(text);
}

void StateWriter::inspect(const std::filesystem::path& path,
                          const std::function<void(const json::Json*)>& look) {
  std::lock_guard lock(shared_->mutex);
  FileState& state = shared_->file(path);
  if (state.newest) return look(state.newest.get());
  std::optional<std::string> text = shared_->read(path);
  if (const auto* written = last_written(state, text)) return look(written->get());
  auto object = object_of(text);
  look(object ? &*object : nullptr);
}

SaveTicket StateWriter::save(const std::filesystem::path& path, json::Json object) {
  std::lock_guard lock(shared_->mutex);
  FileState& state = shared_->file(path);
  // The writer may be reading the old object: never replace it in place.
  state.newest = std::make_shared<json::Json>(std::move(object));
  return shared_->queue_save(path, state);
}

SaveTicket StateWriter::update(const std::filesystem::path& path,
                               const std::function<bool(json::Json&)>& change) {
  std::lock_guard lock(shared_->mutex);
  FileState& state = shared_->file(path);
  if (state.newest) {
    if (state.serialising) state.newest = std::make_shared<json::Json>(*state.newest);
    if (!change(*state.newest)) return {path, 0};
    return shared_->queue_save(path, state);
  }
  // Nothing pending: start from the file.
  std::optional<std::string> text = shared_->read(path);
  json::Json object;
  const bool known = last_written(state, text) != nullptr;
  if (known) {
    object = std::move(*state.written_object);
    state.written_object.reset();
    state.written_bytes.clear();
  } else {
    auto parsed = object_of(text);
    object = parsed ? std::move(*parsed) : json::Json::object();
  }
  if (!change(object)) {
    if (known) {  // unchanged: it still holds what the file holds
      state.written_bytes = std::move(*text);
      state.written_object = std::make_shared<json::Json>(std::move(object));
    }
    return {path, 0};
  }
  state.newest = std::make_shared<json::Json>(std::move(object));
  return shared_->queue_save(path, state);
}

bool StateWriter::wait_written(const SaveTicket& ticket, std::chrono::milliseconds bound) {
  if (ticket.number == 0) return true;
  std::unique_lock lock(shared_->mutex);
  FileState& state = shared_->file(ticket.path);
  return shared_->progress.wait_for(lock, bound, [&] { return state.done >= ticket.number; });
}

bool StateWriter::flush(std::chrono::milliseconds bound) {
  std::unique_lock lock(shared_->mutex);
  return shared_->progress.wait_for(lock, bound, [&] { return shared_->idle(); });
}

}  // namespace corvan::prefs
