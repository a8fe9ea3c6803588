// url_conformance: runs WHATWG URL test data files against the URL parser.

#include <exception>
#include <iostream>
#include <string>
#include <string_view>

#include "cases.h"
#include "json_input.h"

namespace {

constexpr std::string_view kUsage =
    "usage: url_conformance [--urltestdata | --urlencoded] FILE\n"
    "\n"
    "Runs WHATWG URL test data against the URL parser, prints each failing case\n"
    "and ends with \"N passed, N failed\". Exit status 0 when every case passes,\n"
    "1 when one fails, 2 on a usage or data error.\n"
    "\n"
    "The kind of data is recognised by its shape: an array whose cases have an\n"
    "\"output\" member is application/x-www-form-urlencoded parser data (as\n"
    "urlencoded-parser-data.json); otherwise it is URL parser data (as\n"
    "urltestdata.json: \"input\", \"base\", and \"failure\" or the expected\n"
    "components). --urltestdata or --urlencoded forces the kind.\n";

enum class Kind { detect, url, urlencoded };

// The first object in the array decides for the whole file; leading comment strings are skipped.
// An array without objects counts as URL data and ends as "0 passed, 0 failed" with status 0.
Kind detect_kind(const nlohmann::json& cases) {
  for (const nlohmann::json& test : cases) {
    if (test.is_object()) return test.contains("output") ? Kind::urlencoded : Kind::url;
  }
  return Kind::url;
}

int run(int argc, char** argv) {
  Kind kind = Kind::detect;
  std::string path;
  // Arguments take effect from left to right: the later of two kind options wins, and --help
  // prints only if no earlier argument was rejected. A second file name or an unknown option
  // starting with "--" ends in the usage error.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (arg == "--urltestdata") {
      kind = Kind::url;
    } else if (arg == "--urlencoded") {
      kind = Kind::urlencoded;
    } else if (path.empty() && !arg.starts_with("--")) {
      path = arg;
    } else {
      std::cerr << kUsage;
      return 2;
    }
  }
  if (path.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  const auto data = corvan::url_conformance::read_json_file(path);
  // read_json_file has already printed the reason, so only the status is set here.
  if (!data) return 2;
  if (!data->is_array()) {
    std::cerr << path << ": expected a JSON array of test cases\n";
    return 2;
  }
  if (kind == Kind::detect) kind = detect_kind(*data);
  const corvan::url_conformance::Tally tally =
      kind == Kind::urlencoded ? corvan::url_conformance::run_urlencoded_cases(*data, std::cout)
                               : corvan::url_conformance::run_url_cases(*data, std::cout);
  std::cout << tally.passed << " passed, " << tally.failed << " failed\n";
  return tally.failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // The json value() calls in the runners throw when a member exists with an unconvertible type,
  // such as a number for "input". Failures printed before that stay on stdout, but the summary
  // line is not reached and the status is 2 rather than 1.
  try {
    return run(argc, argv);
  } catch (const std::exception& error) {
    // Only malformed test data gets here (a member of an unexpected JSON type).
    std::cerr << "malformed test data: " << error.what() << "\n";
    return 2;
  }
}
