/*
 * Runs form-urlencoded parser cases: the input of each object is parsed into name and value pairs
 * and compared with the pairs listed in its "output". A case with an unusable "output" is counted
 * as failed and the run goes on.
 */
#include <string>

#include "cases.h"
#include "json_input.h"
#include "url/form_urlencoded.h"

namespace corvan::url_conformance {
namespace {

std::string pairs_text(const url::QueryPairs& pairs) {
  std::string text = "[";
  for (const auto& [name, value] : pairs) {
    // Text longer than the opening bracket means a pair was already written, so two pairs give
    // [["a", "1"], ["b", ""]].
    if (text.size() > 1) text += ", ";
    text += "[" + json_quoted(name) + ", " + json_quoted(value) + "]";
  }
  return text + "]";
}

// The expected pairs, or nullopt when the case's "output" is malformed.
std::optional<url::QueryPairs> expected_pairs(const nlohmann::json& test) {
  const auto output = test.find("output");
  if (output == test.end() || !output->is_array()) return std::nullopt;
  url::QueryPairs pairs;
  for (const nlohmann::json& pair : *output) {
    // The array and size tests must precede the indexing, which on a const json value does no
    // bounds checking.
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
      return std::nullopt;
    }
    pairs.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
  }
  return pairs;
}

}  // namespace

Tally run_urlencoded_cases(const nlohmann::json& cases, std::ostream& out) {
  Tally tally;
  for (const nlohmann::json& test : cases) {
    if (!test.is_object()) continue;  // strings are comments
    const std::string input = test.value("input", "");
    const std::optional<url::QueryPairs> expected = expected_pairs(test);
    const url::QueryPairs got = url::parse_form_urlencoded(input);
    if (expected && got == *expected) {
      ++tally.passed;
      continue;
    }
    ++tally.failed;
    out << "FAIL input " << json_quoted(input) << "\n";
    // Tested before the pairs are printed, since the other branch dereferences the optional.
    if (!expected) {
      out << "  malformed \"output\" in the test data\n";
    } else {
      out << "  expected " << pairs_text(*expected) << ", got " << pairs_text(got) << "\n";
    }
  }
  return tally;
}

}  // namespace corvan::url_conformance
