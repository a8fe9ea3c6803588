// corvan-demo-site: serves the demo exchange site (demo/) on a loopback address so
// that the program has a site to show. Usage:
//   corvan-demo-site [--host 127.0.0.1] [--port 47615] [--root DIR]
// Port 0 picks a free port; the chosen address is printed on the first line.

#include <httplib.h>
#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "site_routes.h"

namespace {

namespace fs = std::filesystem;
using corvan::demo_site::content_type_for;
using corvan::demo_site::site_file_for;

struct Options {
  std::string host = "127.0.0.1";
  int port = 47615;
  fs::path root = CORVAN_DEMO_DEFAULT_ROOT;
};

constexpr std::string_view usage =
    "usage: corvan-demo-site [--host ADDRESS] [--port N] [--root DIR]\n"
    "Serves the Corvan demo exchange site. Defaults: --host 127.0.0.1 --port 47615\n"
    "--root " CORVAN_DEMO_DEFAULT_ROOT " ; --port 0 picks a free port.\n";

std::optional<int> parse_port(std::string_view text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > 65535) return std::nullopt;
  return value;
}

// Gives the options, or an error text for the command line.
std::variant<Options, std::string> parse_options(const std::vector<std::string_view>& args) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const auto flag = args[i];
    if (flag == "--help" || flag == "-h") return std::string(usage);
    if (i + 1 >= args.size()) return "missing value after " + std::string(flag) + "\n" + std::string(usage);
    const auto value = args[++i];
    if (flag == "--host") {
      options.host = std::string(value);
    } else if (flag == "--port") {
      const auto port = parse_port(value);
      if (!port) return "bad port: " + std::string(value) + "\n";
      options.port = *port;
    } else if (flag == "--root") {
      options.root = fs::path(value);
    } else {
      return "unknown option: " + std::string(flag) + "\n" + std::string(usage);
    }
  }
  return options;
}

std::optional<std::string> read_whole_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(content).str();
}

void serve_site_file(const fs::path& root, const httplib::Request& request,
                     httplib::Response& response) {
  response.set_header("Cache-Control", "no-store");
  response.set_header("X-Content-Type-Options", "nosniff");
  const auto relative = site_file_for(request.path);
  const auto content = relative ? read_whole_file(root / *relative) : std::nullopt;
  if (!content) {
    response.status = 404;
    response.set_content("not found\n", "text/plain; charset=utf-8");
    return;
  }
  response.set_content(*content, std::string(content_type_for(*relative)));
}

// Stops the server on SIGINT or SIGTERM. The signals are blocked in every thread
// and taken here with sigwait, so that stop() never runs inside a signal handler.
class StopOnSignal {
 public:
  explicit StopOnSignal(httplib::Server& server) {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
    waiter_ = std::thread([this, &server] {
      int signal_number = 0;
      sigwait(&signals_, &signal_number);
      server.stop();
    });
  }
  StopOnSignal(const StopOnSignal&) = delete;
  StopOnSignal& operator=(const StopOnSignal&) = delete;
  // Wakes the waiter if no signal came (the server ended by itself), then joins it.
  ~StopOnSignal() {
    pthread_kill(waiter_.native_handle(), SIGTERM);
    waiter_.join();
  }

 private:
  sigset_t signals_{};
  std::thread waiter_;
};

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  auto parsed = parse_options(args);
  if (auto* message = std::get_if<std::string>(&parsed)) {
    const bool help = args.size() == 1 && (args[0] == "--help" || args[0] == "-h");
    (help ? std::cout : std::cerr) << *message;
    return help ? 0 : 2;
  }
  const auto options = std::get<Options>(parsed);

  std::error_code error;
  const auto root = fs::canonical(options.root, error);
  if (error || !fs::is_regular_file(root / "terminal.html")) {
    std::cerr << "corvan-demo-site: " << options.root.string()
              << " is not the demo site's directory (no terminal.html)\n";
    return 2;
  }

  httplib::Server server;
  server.Get("/", [](const httplib::Request&, httplib::Response& response) {
    response.set_redirect("/terminal");
  });
  server.Get(R"(/.+)", [&root](const httplib::Request& request, httplib::Response& response) {
    serve_site_file(root, request, response);
  });
  // One write per line, so that lines from the server's threads never mix.
  server.set_logger([](const httplib::Request& request, const httplib::Response& response) {
    const auto line = request.method + ' ' + request.path + ' ' + std::to_string(response.status) + '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  });

  int port = options.port;
  if (port == 0) {
    port = server.bind_to_any_port(options.host);
  } else if (!server.bind_to_port(options.host, port)) {
    port = -1;
  }
  if (port <= 0) {
    std::cerr << "corvan-demo-site: cannot listen on " << options.host << ':' << options.port << '\n';
    return 1;
  }
  std::cout << "corvan-demo-site: serving " << root.string() << " on http://" << options.host << ':'
            << port << std::endl;

  bool served = false;
  {
    StopOnSignal stop_on_signal(server);
    served = server.listen_after_bind();
  }
  return served ? 0 : 1;
}
