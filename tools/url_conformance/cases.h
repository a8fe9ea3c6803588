#pragma once
// The two kinds of WHATWG URL test data and their runners. Each failing case is
// printed to the stream; the tally counts cases, not components.

#include <ostream>

#include <nlohmann/json.hpp>

namespace corvan::url_conformance {

struct Tally {
  int passed = 0;
  int failed = 0;
};

// urltestdata.json: an array of comment strings and cases
// {input, base, failure | href, origin?, protocol, ..., hash, searchParams?}.
Tally run_url_cases(const nlohmann::json& cases, std::ostream& out);

// urlencoded-parser-data.json: an array of {input, output: [[name, value], ...]}.
Tally run_urlencoded_cases(const nlohmann::json& cases, std::ostream& out);

}  // namespace corvan::url_conformance
