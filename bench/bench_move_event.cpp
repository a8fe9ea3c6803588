// Cost to the main thread of one window move event of a pop-out: the event handler
// asks the host for the geometry and changes popouts.json (load, change, save); the
// state writer's thread writes the file. Measured against the number of saved
// records and against a bare write of the same bytes that makes the same system calls
// as the state-file writer (temporary file, fsync, rename, fsync of the directory).
// Two cases: events faster than the disk (their saves coalesce behind the write under
// way) and each event with the writer idle (a drag at normal disk speed, where the
// previous write has ended before the next event: the load reads the file).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/in_memory_host.h"
#include "json/json.h"
#include "popouts/popout_events.h"
#include "popouts/popout_file.h"
#include "popouts/popout_windows.h"
#include "prefs/file_io.h"
#include "prefs/state_files.h"
#include "prefs/state_writer.h"

namespace {

namespace fs = std::filesystem;
using namespace corvan;

// A fresh HOME per run of a benchmark, removed afterwards.
class TemporaryHome {
 public:
  TemporaryHome() {
    std::string pattern = (fs::temp_directory_path() / "corvan-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
    ::setenv("HOME", path_.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
  }
  ~TemporaryHome() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  TemporaryHome(const TemporaryHome&) = delete;
  TemporaryHome& operator=(const TemporaryHome&) = delete;

 private:
  fs::path path_;
};

json::Json records(int count) {
  json::Json map = json::Json::object();
  for (int i = 0; i < count; ++i) {
    map["k" + std::to_string(i)] = {{"path", "/terminal/popout/chart?symbol=S" + std::to_string(i)},
                                    {"title", "Chart " + std::to_string(i)},
                                    {"x", 100 + i},
                                    {"y", 120 + i},
                                    {"w", 520},
                                    {"h", 380},
                                    {"onTop", false}};
  }
  return map;
}

fs::path popouts_path(std::string_view bundle_id) {
  auto path = prefs::state_file_path(bundle_id, popouts::kPopoutsFile);
  if (!path) std::abort();
  fs::create_directories(path->parent_path());
  return *path;
}

void save_records(std::string_view bundle_id, int count) {
  prefs::save_state_object(bundle_id, popouts::kPopoutsFile, records(count));
}

// A pop-out "popout-k0" among `count` saved records, with the program's objects
// around it, in a fresh HOME.
struct MoveEventSetup {
  explicit MoveEventSetup(int count) {
    save_records(config.bundle_id, count);
    host.add_window("popout-k0");
  }
  // What the writer has written, once it has written everything.
  double file_bytes() {
    writer.flush(std::chrono::seconds(30));
    return static_cast<double>(fs::file_size(file_path));
  }

  TemporaryHome home;
  const AppConfig& config = host::example_config();
  fs::path file_path = popouts_path(config.bundle_id);
  host::InMemoryHost host;
  prefs::StateWriter writer{prefs::real_state_disk()};
  popouts::PopoutFile file{std::string(config.bundle_id), writer};
  popouts::PopoutContext context{config, host, file};
  host::WindowEvent event{"popout-k0", host::WindowEventKind::moved};
};

void BM_MoveEvent(benchmark::State& state) {
  MoveEventSetup setup(static_cast<int>(state.range(0)));
  for (auto _ : state) popouts::on_popout_window_event(setup.context, setup.event);
  state.counters["file_bytes"] = setup.file_bytes();
}
BENCHMARK(BM_MoveEvent)->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_MoveEventWriterIdle(benchmark::State& state) {
  MoveEventSetup setup(static_cast<int>(state.range(0)));
  int step = 0;
  for (auto _ : state) {
    state.PauseTiming();
    setup.writer.flush(std::chrono::seconds(30));
    setup.host.move_window("popout-k0", {step % 500, step % 300});  // each event a new place
    ++step;
    state.ResumeTiming();
    popouts::on_popout_window_event(setup.context, setup.event);
  }
  state.counters["file_bytes"] = setup.file_bytes();
}
// A fixed count: each iteration also waits, untimed, for a whole write to the disk.
BENCHMARK(BM_MoveEventWriterIdle)
    ->Arg(1)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);

// The floor: the same bytes written with the same system calls, nothing else.
void BM_BareWrite(benchmark::State& state) {
  TemporaryHome home;
  const auto& config = host::example_config();
  fs::path path = popouts_path(config.bundle_id);
  save_records(config.bundle_id, static_cast<int>(state.range(0)));
  std::string bytes = *prefs::read_whole_file(path, 1 << 26);
  std::string temporary = (path.parent_path() / ".popouts.json.tmp").string();
  std::string directory = path.parent_path().string();
  for (auto _ : state) {
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        ::fsync(fd) != 0 || ::close(fd) != 0 || std::rename(temporary.c_str(), path.c_str()) != 0) {
      state.SkipWithError("write failed");
      break;
    }
    int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::fsync(dir);
    ::close(dir);
  }
  state.counters["file_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_BareWrite)->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
