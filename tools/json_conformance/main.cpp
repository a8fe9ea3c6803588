// json_conformance DIR: reads every y_, n_ and i_ file of a JSONTestSuite-style
// directory with parse_strict and checks that y_ files are accepted and n_ files
// refused; i_ files are printed with the reader's choice.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "json/json.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUsage =
    "usage: json_conformance DIR\n"
    "\n"
    "Reads every file of DIR whose name starts with y_, n_ or i_ with the strict JSON\n"
    "reader. y_ files must be accepted and n_ files refused; each case that is not is\n"
    "printed as FAIL. i_ files may go either way: each is printed with the reader's\n"
    "choice (accepted or refused) and counted as passed. Other files are ignored.\n"
    "The last line is \"N passed, N failed\". Exit status: 0 when every case passed,\n"
    "1 when any failed, 2 when DIR cannot be read or holds no case.\n";

enum class Expectation { accept, refuse, either };

std::optional<Expectation> expectation_of(std::string_view name) {
  if (name.starts_with("y_")) return Expectation::accept;
  if (name.starts_with("n_")) return Expectation::refuse;
  if (name.starts_with("i_")) return Expectation::either;
  return std::nullopt;
}

std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) return std::nullopt;
  return content;
}

struct Tally {
  int passed = 0;
  int failed = 0;
};

void run_case(const fs::path& path, Expectation expectation, Tally& tally) {
  const std::string name = path.filename().string();
  const std::optional<std::string> content = read_file(path);
  if (!content) {
    std::cout << "FAIL " << name << ": cannot be read\n";
    ++tally.failed;
    return;
  }
  const bool accepted = corvan::json::parse_strict(*content).has_value();
  switch (expectation) {
    case Expectation::either:
      std::cout << name << ": " << (accepted ? "accepted" : "refused") << '\n';
      ++tally.passed;
      return;
    case Expectation::accept:
    case Expectation::refuse:
      if (accepted == (expectation == Expectation::accept)) {
        ++tally.passed;
      } else {
        std::cout << "FAIL " << name << ": " << (accepted ? "accepted" : "refused") << '\n';
        ++tally.failed;
      }
      return;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << kUsage;
    return 0;
  }
  if (args.size() != 1) {
    std::cerr << kUsage;
    return 2;
  }

  const fs::path directory(args[0]);
  std::vector<fs::path> cases;
  std::error_code error;
  for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
    if (it->is_regular_file() && expectation_of(it->path().filename().string())) cases.push_back(it->path());
  }
  if (error) {
    std::cerr << "json_conformance: cannot read " << directory.string() << ": " << error.message() << '\n';
    return 2;
  }
  if (cases.empty()) {
    std::cerr << "json_conformance: no y_, n_ or i_ files in " << directory.string() << '\n';
    return 2;
  }
  std::sort(cases.begin(), cases.end());

  Tally tally;
  for (const fs::path& path : cases) run_case(path, *expectation_of(path.filename().string()), tally);
  std::cout << tally.passed << " passed, " << tally.failed << " failed\n";
  return tally.failed == 0 ? 0 : 1;
}
