/*
 * Runs URL parser cases and reports mismatches. Each object in the array is parsed, with its base
 * if it has one, and the result is checked either against an expected failure or against the
 * expected components through a table of getters. The check returns a list of problem lines, and
 * an empty list means a pass, so the runner needs no separate status.
 */
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cases.h"
#include "json_input.h"
#include "url/url.h"

namespace corvan::url_conformance {
namespace {

using Getter = std::function<std::string(const url::Url&)>;

// The components in the order the test data lists them; "origin" and
// "searchParams" are compared only when a case gives them.
const std::vector<std::pair<const char*, Getter>>& components() {
  // Built on the first call and kept for the whole run, so the returned reference stays valid.
  // Each name serves both as the key looked up in the test case and as the label in the failure
  // message.
  static const std::vector<std::pair<const char*, Getter>> list = {
      {"href", [](const url::Url& u) { return u.href(); }},
      {"origin", [](const url::Url& u) { return u.origin(); }},
      {"protocol", [](const url::Url& u) { return u.protocol(); }},
      {"username", [](const url::Url& u) { return u.username(); }},
      {"password", [](const url::Url& u) { return u.password(); }},
      {"host", [](const url::Url& u) { return u.host(); }},
      {"hostname", [](const url::Url& u) { return u.hostname(); }},
      {"port", [](const url::Url& u) { return u.port(); }},
      {"pathname", [](const url::Url& u) { return u.pathname(); }},
      {"search", [](const url::Url& u) { return u.search(); }},
      {"hash", [](const url::Url& u) { return u.hash(); }},
      {"searchParams",
       [](const url::Url& u) {
         // Parses the query into pairs and serializes them again, so the comparison is with the
         // normalized form, not the raw query text. A URL without a query is treated as having an
         // empty one.
         return url::serialize_form_urlencoded(url::parse_form_urlencoded(u.query().value_or("")));
       }},
  };
  return list;
}

std::string describe(const nlohmann::json& test) {
  std::string text = "input " + json_quoted(test.value("input", ""));
  const auto base = test.find("base");
  // A null or absent base is left out of the message, matching parse_case, which then parses the
  // input without a base.
  if (base != test.end() && base->is_string()) {
    text += " base " + json_quoted(base->get<std::string>());
  }
  return text;
}

// The URL API parser: a base that does not parse makes the whole parse fail.
std::optional<url::Url> parse_case(const nlohmann::json& test) {
  std::optional<url::Url> base;
  const auto base_entry = test.find("base");
  if (base_entry != test.end() && base_entry->is_string()) {
    base = url::parse(base_entry->get<std::string>());
    // Returning here keeps a bad base from being taken for no base: an absolute input would
    // otherwise parse and hide the expected failure.
    if (!base) return std::nullopt;
  }
  return url::parse(test.value("input", ""), base ? &*base : nullptr);
}

// The failures of one case, one line each; none when it passes.
std::vector<std::string> check_case(const nlohmann::json& test) {
  std::vector<std::string> problems;
  const std::optional<url::Url> parsed = parse_case(test);
  // A missing "failure" counts as false. When it is true, only the parse outcome matters and no
  // component is compared.
  if (test.value("failure", false)) {
    if (parsed) problems.push_back("expected failure, got href " + json_quoted(parsed->href()));
    return problems;
  }
  if (!parsed) {
    problems.push_back("failed to parse, expected href " + json_quoted(test.value("href", "")));
    return problems;
  }
  for (const auto& [name, getter] : components()) {
    const auto expected = test.find(name);
    // Members that are absent or not strings are skipped, so a case is held only to the components
    // it states.
    if (expected == test.end() || !expected->is_string()) continue;
    const std::string got = getter(*parsed);
    if (got != expected->get<std::string>()) {
      problems.push_back(std::string(name) + ": expected " +
                         json_quoted(expected->get<std::string>()) + ", got " + json_quoted(got));
    }
  }
  return problems;
}

}  // namespace

Tally run_url_cases(const nlohmann::json& cases, std::ostream& out) {
  Tally tally;
  for (const nlohmann::json& test : cases) {
    if (!test.is_object()) continue;  // strings are comments
    const std::vector<std::string> problems = check_case(test);
    if (problems.empty()) {
      ++tally.passed;
      continue;
    }
    // One case adds one to the tally however many components differ: a wrong host and a wrong href
    // give two problem lines but a single failure.
    ++tally.failed;
    out << "FAIL " << describe(test) << "\n";
    for (const std::string& problem : problems) out << "  " << problem << "\n";
  }
  return tally;
}

}  // namespace corvan::url_conformance
