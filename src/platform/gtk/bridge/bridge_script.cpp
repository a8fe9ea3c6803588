/*
 * Makes the token and the script text that carries it into a page. random_token asks getrandom
 * first, falls back to /dev/urandom, and writes the bytes as hex. bridge_script sets that token
 * between two fixed halves of JavaScript, inside a string literal that the first half opens and
 * the second closes. In the page, invoke packs the token, command and arguments into JSON text,
 * posts it, and parses the text that comes back.
 */
#include "platform/gtk/bridge/bridge_script.h"

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>

#include <sys/random.h>

namespace corvan::gtk {
namespace {

// getrandom may return fewer bytes than asked for, or be interrupted by a signal, so the loop goes
// on from done until the span is full. After a failure midway the caller fills the whole buffer
// again from the other source.
bool fill_from_getrandom(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const auto got = getrandom(out.data() + done, out.size() - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(got);
  }
  return true;
}

bool fill_from_urandom(std::span<std::uint8_t> out) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen("/dev/urandom", "rb"),
                                                             &std::fclose);
  // A short read counts as failure, so a partly filled buffer does not become a token.
  return file && std::fread(out.data(), 1, out.size(), file.get()) == out.size();
}

// The page API. Everything it needs is captured before any page script runs, so a
// page that later replaces JSON.stringify or the message handler cannot see the
// token. JSON.stringify throws at once for values it cannot serialise (cycles,
// BigInt), where posting such a value would leave the promise pending for ever.
constexpr std::string_view kScriptBefore = R"JS((() => {
  "use strict";
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.corvan;
  if (!handler) return;
  const post = handler.postMessage.bind(handler);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const PromiseType = Promise;
  const reject = (reason) => PromiseType.reject(reason);
  const token = ")JS";
constexpr std::string_view kScriptAfter = R"JS(";
  const errorText = (error) =>
    error !== null && typeof error === "object" && typeof error.message === "string"
      ? error.message
      : String(error);
  const invoke = (command, args) => {
    if (typeof command !== "string") return reject("command name must be a string");
    if (args !== undefined && args !== null && (typeof args !== "object" || Array.isArray(args))) {
      return reject("command arguments must be an object");
    }
    let message;
    try {
      message = stringify({ token, command, args: args === undefined ? null : args });
    } catch (error) {
      return reject(errorText(error));
    }
    let sent;
    try {
      sent = post(message);
    } catch (error) {
      return reject(errorText(error));
    }
    // Results come as JSON text, so that their members keep the program's order.
    return PromiseType.resolve(sent).then(
      (text) => {
        try {
          return parse(text);
        } catch (error) {
          throw errorText(error);
        }
      },
      (error) => { throw errorText(error); });
  };
  Object.defineProperty(window, "corvan", {
    value: Object.freeze({ invoke }),
    writable: false,
    enumerable: false,
    configurable: false,
  });
})();
)JS";

}  // namespace

std::optional<std::string> random_token() {
  std::array<std::uint8_t, 16> bytes{};
  if (!fill_from_getrandom(bytes) && !fill_from_urandom(bytes)) return std::nullopt;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  token.reserve(bytes.size() * 2);
  for (const auto byte : bytes) {
    // The high half comes first: the byte 0x3a becomes "3a", and 16 bytes give 32 digits.
    token.push_back(kHex[byte >> 4]);
    token.push_back(kHex[byte & 0x0f]);
  }
  return token;
}

std::string bridge_script(std::string_view token) {
  std::string script;
  script.reserve(kScriptBefore.size() + token.size() + kScriptAfter.size());
  // The token goes in unescaped; a quote or a backslash in it would break the literal, which hex
  // digits cannot do.
  script.append(kScriptBefore).append(token).append(kScriptAfter);
  return script;
}

}  // namespace corvan::gtk
