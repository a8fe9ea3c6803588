#pragma once
// The user's languages as pages are given them: BCP 47 language tags ("de-DE", "de")
// for navigator.language and the Accept-Language header, made from the locale names
// of the environment (LANGUAGE, LC_ALL, LC_MESSAGES, LANG, as the C library and GLib
// read them: "de_DE.UTF-8", "sr_RS@latin", "C").

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvan::host_rules {

// The tag a locale name names: the language in lower case, the region in upper case,
// "_" as "-"; the code set is dropped and a script modifier ("@latin", "@cyrillic")
// becomes the script subtag. Empty for a name with no language ("C", "POSIX", "C.UTF-8")
// or one that is not a locale name.
std::string language_tag(std::string_view locale_name);

// The tags of the names in order, each once. A page must never be told "C": with no
// language among them, the list is "en-US", as browsers give under such a locale.
std::vector<std::string> page_languages(std::span<const std::string_view> locale_names);

}  // namespace corvan::host_rules
