#pragma once
// The page side of the command bridge: a user script injected at document start
// into the top frame, defining window.corvan.invoke(command, args) -> Promise, and
// the random per-process token that only this script holds.

#include <optional>
#include <string>
#include <string_view>

namespace corvan::gtk {

// The name of the script message handler the bridge script posts to.
inline constexpr std::string_view kBridgeHandlerName = "corvan";

// 128 random bits from the kernel's CSPRNG as 32 lower-case hex digits; nullopt when
// no random source can be read.
std::optional<std::string> random_token();

// The script text, with the token embedded. The token is assumed to be hex digits.
std::string bridge_script(std::string_view token);

}  // namespace corvan::gtk
