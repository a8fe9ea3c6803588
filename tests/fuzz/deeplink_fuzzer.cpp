// libFuzzer target for the sign-in hand-off address of "corvan" URLs.
//
// Built with -DCORVAN_FUZZ=ON (clang); ctest runs it briefly, tools/fuzz.sh longer:
//   tools/fuzz.sh 600 deeplink
//
// Input: one control byte, then the incoming URL. The control byte's low two bits
// pick the site origin: 0 the origin this build is configured with, 1 to 3 the
// other forms an origin may take (https with a domain, loopback with a port).
//
// Checks, besides "no crash, no sanitizer report": there is an address exactly when
// the input is an absolute URL of the scheme "corvan"; the address is the site
// origin followed by "/auth/desktop?", has no fragment, is already in the form the
// URL parser writes and has the site's origin; its query holds only "code" and
// "next" pairs whose decoded values pass their limits, and those are exactly the
// passing pairs of the incoming query, in their order.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "deeplink/deep_link.h"
#include "url/code_points.h"
#include "url/url.h"

namespace {

namespace url = corvan::url;
namespace deeplink = corvan::deeplink;

void check(bool condition) {
  if (!condition) std::abort();
}

bool passes(const std::pair<std::string, std::string>& pair) {
  const auto& [name, value] = pair;
  if (name == "code") return value.size() <= deeplink::kMaxCodeBytes;
  if (name == "next") {
    return value.size() <= deeplink::kMaxNextBytes && value.starts_with(deeplink::kNextPrefix) &&
           !value.starts_with("//");
  }
  return false;
}

// What the byte serializer writes, with the "&" and "=" between pairs.
bool is_serialized_query(std::string_view query) {
  for (const char c : query) {
    const auto byte = static_cast<unsigned char>(c);
    const bool allowed = url::is_ascii_alphanumeric(byte) || c == '*' || c == '-' || c == '.' ||
                         c == '_' || c == '+' || c == '%' || c == '&' || c == '=';
    if (!allowed) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static constexpr std::string_view kOrigins[] = {CORVAN_SITE_ORIGIN, "https://app.corvan.example",
                                                  "http://127.0.0.1:47615", "http://[::1]:8080"};
  const std::string_view origin = kOrigins[data[0] & 0x3];
  const std::string_view incoming_text(reinterpret_cast<const char*>(data + 1), size - 1);

  const std::optional<std::string> address = deeplink::auth_handoff_address(origin, incoming_text);
  const std::optional<url::Url> incoming = url::parse(incoming_text);
  const bool is_corvan_url = incoming && incoming->scheme() == deeplink::kScheme;
  check(address.has_value() == is_corvan_url);
  if (!address) return 0;

  const std::string start = std::string(origin) + "/auth/desktop?";
  check(address->starts_with(start));
  check(address->find('#') == std::string::npos);
  const std::string_view query = std::string_view(*address).substr(start.size());
  check(is_serialized_query(query));

  const url::QueryPairs copied = url::parse_form_urlencoded(query);
  for (const auto& pair : copied) check(passes(pair));
  url::QueryPairs expected;
  for (auto& pair : url::parse_form_urlencoded(incoming->query().value_or(""))) {
    if (passes(pair)) expected.push_back(std::move(pair));
  }
  check(copied == expected);

  const std::optional<url::Url> parsed = url::parse(*address);
  const std::optional<url::Url> site = url::parse(origin);
  check(parsed && site);
  check(parsed->href() == *address);
  check(parsed->pathname() == "/auth/desktop");
  check(parsed->query() == std::string(query));
  check(!parsed->fragment().has_value());
  check(url::same_origin(url::origin_of(*parsed), url::origin_of(*site)));
  check(parsed->origin() == origin);
  return 0;
}
