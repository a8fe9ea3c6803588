/*
 * Turns incoming URLs into addresses on the configured site and shows them in the main window. The
 * event listener and the startup function both normalise each URL by parsing it, then use
 * handle_deep_link, which builds the address on the calling thread and queues the window work for
 * the main thread. Scheme, host and path of the result never come from the incoming URL; only
 * filtered query pairs do.
 */
#include "deeplink/deep_link.h"

#include <vector>

#include "json/json.h"
#include "url/url.h"

namespace corvan::deeplink {

namespace {

// Limits are inclusive and count bytes of the decoded value: a code of 80 bytes passes, one of 81
// is dropped.
bool passes(std::string_view name, std::string_view value) {
  if (name == "code") return value.size() <= kMaxCodeBytes;
  if (name == "next") return value.starts_with(kNextPrefix) && value.size() <= kMaxNextBytes;
  return false;
}

// The main window's requests, made on the main thread in call order.
void bring_main_window_to(host::Host& host, std::string address) {
  // The task owns its address because it may run after the caller has returned; the host is held
  // by reference and must outlive it.
  host.run_on_main([&host, address = std::move(address)] {
    if (!host.has_window(kMainLabel)) return;
    host.navigate(kMainLabel, address);
    host.unminimize(kMainLabel);
    host.focus(kMainLabel);
  });
}

}  // namespace

std::optional<std::string> auth_handoff_address(std::string_view site_origin,
                                                std::string_view incoming_url) {
  auto incoming = url::parse(incoming_url);
  if (!incoming || incoming->scheme() != kScheme) return std::nullopt;
  auto site = url::parse(site_origin);
  if (!site) return std::nullopt;

  // The site origin with the path /auth/desktop and no fragment, then "?" and the
  // copied pairs.
  site->set_pathname("/auth/desktop");
  site->set_search("");
  site->set_hash("");
  std::string address = site->href() + "?";
  const std::size_t query_start = address.size();

  // The query as the URL holds it: what lies between "?" and "#".
  const std::string query = incoming->query().value_or(std::string());
  for (const auto& [name, value] : url::parse_form_urlencoded(query)) {
    if (!passes(name, value)) continue;
    // The address grows past query_start with the first kept pair, so "&" only separates pairs:
    // code=a+b&x=1&next=/terminal becomes code=a+b&next=%2Fterminal. With no pair kept, the
    // address ends in "?".
    if (address.size() > query_start) address += '&';
    address += url::serialize_form_urlencoded_bytes(name);
    address += '=';
    address += url::serialize_form_urlencoded_bytes(value);
  }
  return address;
}

void handle_deep_link(host::Host& host, const AppConfig& config, std::string_view incoming_url) {
  auto address = auth_handoff_address(config.site_origin, incoming_url);
  if (!address) return;
  bring_main_window_to(host, std::move(*address));
}

void on_deep_link_notification(host::Host& host, const AppConfig& config, std::string_view payload) {
  auto value = json::parse_strict(payload);
  if (!value || !value->is_array()) return;
  std::vector<std::string> urls;
  for (const json::Json& element : *value) {
    // Nothing is handled until the whole list has been checked, so a bad last element cannot
    // follow links already acted on.
    if (!element.is_string()) return;
    auto parsed = url::parse(element.get_ref<const std::string&>());
    if (!parsed) return;
    urls.emplace_back(parsed->href());
  }
  for (const std::string& incoming : urls) handle_deep_link(host, config, incoming);
}

void handle_startup_deep_links(host::Host& host, const AppConfig& config) {
  auto urls = host.current_deep_link_urls();
  if (!urls) return;
  for (const std::string& incoming : *urls) {
    auto parsed = url::parse(incoming);
    // Unlike in the listener, a bad entry here does not stop the others.
    if (!parsed) continue;
    handle_deep_link(host, config, parsed->href());
  }
}

}  // namespace corvan::deeplink
