// libFuzzer target for the URL parser.
//
// Built with -DCORVAN_FUZZ=ON (clang); ctest runs it briefly, tools/fuzz.sh longer:
//   tools/fuzz.sh 600 url
//
// Input: one control byte, then the text. The control byte's low three bits pick a
// base URL (0: none), the next four bits a setter (9 and up: none). With a setter,
// the text up to its first "\n" is the URL and the rest the setter's value (the
// parser drops newlines, so the split loses nothing a URL could hold).
//
// Checks, besides "no crash, no sanitizer report": a parsed URL serialises to
// ASCII and parses back to the same URL and origin, also after any setter.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "url/url.h"

namespace {

using corvan::url::Url;

void check(bool condition) {
  if (!condition) std::abort();
}

bool is_ascii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) > 0x7F) return false;
  }
  return true;
}

// Serialisation is ASCII and stable: parsing the href gives the same URL again.
void check_round_trip(const Url& url) {
  const std::string href = url.href();
  check(is_ascii(href));
  const std::optional<Url> again = corvan::url::parse(href);
  check(again.has_value());
  check(again->href() == href);
  check(again->origin() == url.origin());
  check(again->protocol() == url.protocol() && again->username() == url.username() &&
        again->password() == url.password() && again->host() == url.host() &&
        again->hostname() == url.hostname() && again->port() == url.port() &&
        again->pathname() == url.pathname() && again->search() == url.search() &&
        again->hash() == url.hash());
  const corvan::url::Origin origin = corvan::url::origin_of(url);
  check(origin.is_opaque() || corvan::url::same_origin(origin, corvan::url::origin_of(*again)));
}

void apply_setter(Url& url, unsigned setter, std::string_view value) {
  switch (setter) {
    case 0: url.set_href(value); break;
    case 1: url.set_protocol(value); break;
    case 2: url.set_username(value); break;
    case 3: url.set_password(value); break;
    case 4: url.set_host(value); break;
    case 5: url.set_hostname(value); break;
    case 6: url.set_port(value); break;
    case 7: url.set_pathname(value); break;
    case 8: url.set_search(value); break;
    default: url.set_hash(value); break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const char* const kBases[] = {nullptr, "http://user:pass@example.org:81/a/b?c#d",
                                       "file:///C:/dir/file", "sc://host/p/q", "sc:opaque",
                                       "file://host/share/x", "https://[::1]/", "blob:https://h/u"};
  const unsigned control = data[0];
  const char* base_text = kBases[control & 0x7];
  const unsigned setter = (control >> 3) & 0xF;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string_view value;
  if (setter <= 9) {
    const std::size_t newline = text.find('\n');
    if (newline != std::string_view::npos) {
      value = text.substr(newline + 1);
      text = text.substr(0, newline);
    }
  }

  std::optional<Url> base;
  if (base_text != nullptr) base = corvan::url::parse(base_text);
  std::optional<Url> url = corvan::url::parse(text, base ? &*base : nullptr);
  if (!url) return 0;
  check_round_trip(*url);
  if (setter <= 9) {
    apply_setter(*url, setter, value);
    check_round_trip(*url);
  }
  return 0;
}
