/*
 * Finds the Unix sockets on which a session bus may listen. The address variable takes precedence
 * over the runtime directory; its text is cut at semicolons into entries, each entry at commas
 * into key=value pairs, and each value is unescaped last. A bad entry drops out alone and leaves
 * its neighbours in the result.
 */
#include "launcher/bus_address.h"

#include "url/code_points.h"

namespace corvan::launcher {

namespace {

std::optional<std::string> unescape(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '%') {
      out.push_back(value[i]);
      continue;
    }
    // Unlike a URL's percent-decoding, a broken escape makes the value invalid.
    if (i + 2 >= value.size() || !url::is_ascii_hex_digit(static_cast<unsigned char>(value[i + 1])) ||
        !url::is_ascii_hex_digit(static_cast<unsigned char>(value[i + 2]))) {
      return std::nullopt;
    }
    // "%2F" becomes 2 * 16 + 15 = 47, a slash.
    out.push_back(static_cast<char>(url::hex_value(static_cast<unsigned char>(value[i + 1])) * 16 +
                                    url::hex_value(static_cast<unsigned char>(value[i + 2]))));
    // Skips the two hex digits; the loop's own increment steps past the percent sign.
    i += 2;
  }
  return out;
}

std::optional<UnixSocketAddress> unix_entry(std::string_view entry) {
  constexpr std::string_view transport = "unix:";
  if (!entry.starts_with(transport)) return std::nullopt;
  std::optional<UnixSocketAddress> found;
  std::string_view rest = entry.substr(transport.size());
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    const std::string_view pair = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    const auto equals = pair.find('=');
    // An empty pair between two commas fails here, but a single trailing comma passes, because
    // nothing is left to loop over.
    if (equals == std::string_view::npos) return std::nullopt;
    const std::string_view key = pair.substr(0, equals);
    // Unescaping after the splits keeps an escaped comma or semicolon inside the value.
    auto value = unescape(pair.substr(equals + 1));
    if (!value || value->empty()) return std::nullopt;
    if (key == "path" || key == "abstract") {
      if (found) return std::nullopt;  // one socket per entry
      found = UnixSocketAddress{std::move(*value), key == "abstract"};
    }
  }
  // Still empty when neither key occurred; other keys only have to be well formed.
  return found;
}

}  // namespace

std::vector<UnixSocketAddress> parse_bus_address(std::string_view address) {
  std::vector<UnixSocketAddress> sockets;
  while (!address.empty()) {
    const auto semicolon = address.find(';');
    if (auto socket = unix_entry(address.substr(0, semicolon))) sockets.push_back(std::move(*socket));
    address = semicolon == std::string_view::npos ? std::string_view() : address.substr(semicolon + 1);
  }
  return sockets;
}

std::vector<UnixSocketAddress> session_bus_sockets(const char* address_variable,
                                                   const char* runtime_dir) {
  if (address_variable != nullptr && *address_variable != '\0') {
    // A variable that is set but holds no usable entry gives an empty list, without falling back
    // to the runtime directory.
    return parse_bus_address(address_variable);
  }
  if (runtime_dir != nullptr && *runtime_dir == '/') {
    return {UnixSocketAddress{std::string(runtime_dir) + "/bus", false}};
  }
  return {};
}

}  // namespace corvan::launcher
