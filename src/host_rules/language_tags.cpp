/*
 * Turns locale names into language tags. One function takes a name apart from its end, checks
 * language and region, and joins what is left; the other runs it over a list, dropping empty and
 * repeated results.
 */
#include "host_rules/language_tags.h"

#include <algorithm>

namespace corvan::host_rules {
namespace {

// These tests cover ASCII only and, unlike those of the C library, do not depend on the process's
// locale.
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool every_char(std::string_view text, bool (*test)(char)) {
  return std::all_of(text.begin(), text.end(), test);
}

// The script subtag of a locale modifier that names a script; empty for the others
// ("@euro" names a currency, and has no place in a language tag).
std::string_view script_of_modifier(std::string_view modifier) {
  if (modifier == "latin") return "Latn";
  if (modifier == "cyrillic") return "Cyrl";
  if (modifier == "devanagari") return "Deva";
  return {};
}

}  // namespace

std::string language_tag(std::string_view locale_name) {
  // language[_territory][.codeset][@modifier]
  std::string_view modifier;
  // The modifier must be cut before the code set: in "sr_RS.UTF-8@latin", cutting at the dot first
  // would lose "@latin".
  if (const auto at = locale_name.find('@'); at != std::string_view::npos) {
    modifier = locale_name.substr(at + 1);
    locale_name = locale_name.substr(0, at);
  }
  if (const auto dot = locale_name.find('.'); dot != std::string_view::npos) {
    locale_name = locale_name.substr(0, dot);
  }
  std::string_view language = locale_name;
  std::string_view region;
  if (const auto underscore = locale_name.find('_'); underscore != std::string_view::npos) {
    language = locale_name.substr(0, underscore);
    region = locale_name.substr(underscore + 1);
  }
  // "C" and "POSIX" are no languages; a language subtag has two or three letters.
  if (language.size() < 2 || language.size() > 3 || !every_char(language, is_alpha)) return {};
  // A malformed region rejects the whole name, not just the region. Three digits pass, as in
  // "es_419", and so does an empty region: "de_" gives "de".
  const bool region_ok = region.empty() || (region.size() == 2 && every_char(region, is_alpha)) ||
                         (region.size() == 3 && every_char(region, is_digit));
  if (!region_ok) return {};

  std::string tag;
  for (char c : language) tag += lower(c);
  // The script stands between language and region, so "sr_RS@latin" becomes "sr-Latn-RS".
  if (const auto script = script_of_modifier(modifier); !script.empty()) {
    tag += '-';
    tag += script;
  }
  if (!region.empty()) {
    tag += '-';
    for (char c : region) tag += upper(c);
  }
  return tag;
}

std::vector<std::string> page_languages(std::span<const std::string_view> locale_names) {
  std::vector<std::string> tags;
  for (const std::string_view name : locale_names) {
    std::string tag = language_tag(name);
    // Finished tags are compared, not names, so "de_DE.UTF-8" and "de_DE" give one entry, at the
    // place of the first.
    if (!tag.empty() && std::find(tags.begin(), tags.end(), tag) == tags.end()) {
      tags.push_back(std::move(tag));
    }
  }
  if (tags.empty()) tags.emplace_back("en-US");
  return tags;
}

}  // namespace corvan::host_rules
