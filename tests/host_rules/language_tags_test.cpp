#include "host_rules/language_tags.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace corvan::host_rules {
namespace {

TEST(LanguageTag, TurnsLocaleNamesIntoLanguageTags) {
  const struct {
    std::string_view locale_name;
    std::string_view tag;
  } cases[] = {
      {"de_DE.UTF-8", "de-DE"},
      {"de_DE", "de-DE"},
      {"de.UTF-8", "de"},
      {"de", "de"},
      {"en_US.utf8", "en-US"},
      {"pt_BR", "pt-BR"},
      {"es_419.UTF-8", "es-419"},  // a numeric region
      {"fil_PH", "fil-PH"},        // a three-letter language
      // Case as language tags have it, whatever the name said.
      {"DE_de", "de-DE"},
      // A script modifier becomes the script subtag; other modifiers are no part of a tag.
      {"sr_RS@latin", "sr-Latn-RS"},
      {"uz_UZ.UTF-8@cyrillic", "uz-Cyrl-UZ"},
      {"de_DE@euro", "de-DE"},
      {"de_DE.ISO-8859-15@euro", "de-DE"},
      // No language: never a tag such as "C".
      {"C", ""},
      {"C.UTF-8", ""},
      {"C.utf8", ""},
      {"POSIX", ""},
      {"", ""},
      // Not locale names.
      {"german", ""},
      {"d", ""},
      {"de_DEU", ""},
      {"de_D1", ""},
      {"de-DE", ""},
      {"/usr/share/locale", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(language_tag(c.locale_name), c.tag) << c.locale_name;
  }
}

TEST(PageLanguages, GivesEachLanguageOnceInTheUsersOrderAndNeverC) {
  const struct {
    std::vector<std::string_view> locale_names;
    std::vector<std::string> tags;
  } cases[] = {
      // As GLib lists LANG=de_DE.UTF-8: the name, its shorter forms, then C.
      {{"de_DE.UTF-8", "de_DE", "de.UTF-8", "de", "C"}, {"de-DE", "de"}},
      // LANGUAGE=fr_CH:de keeps its order ahead of everything.
      {{"fr_CH", "fr", "de", "C"}, {"fr-CH", "fr", "de"}},
      {{"en_US.UTF-8", "en_US", "en.UTF-8", "en", "C"}, {"en-US", "en"}},
      // A C locale (containers, minimal installs, LC_ALL=C): what browsers say there.
      {{"C.UTF-8", "C"}, {"en-US"}},
      {{"C"}, {"en-US"}},
      {{"POSIX"}, {"en-US"}},
      {{}, {"en-US"}},
      // Names that are no locale are passed over.
      {{"nonsense", "it_IT", "C"}, {"it-IT"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(page_languages(c.locale_names), c.tags)
        << (c.locale_names.empty() ? std::string_view("(none)") : c.locale_names.front());
  }
}

}  // namespace
}  // namespace corvan::host_rules
