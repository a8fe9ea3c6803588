#pragma once
// The behaviours of the five pop-out commands, from decoded arguments to a result
// or an error text.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "json/json.h"
#include "popouts/popout_records.h"
#include "popouts/popout_windows.h"

namespace corvan::popouts {

inline constexpr std::string_view kBadKey = "bad key";
inline constexpr std::string_view kNoSuchWindow = "no such window";
inline constexpr std::string_view kWindowUnreachable = "the pop-out window could not be opened";

// open_popout, on any thread: checks the key and the path, records the request,
// then opens or brings forward the window on the main thread and waits for that.
// Nothing on success, else the error text.
std::optional<std::string> open_popout(PopoutContext& context, const OpenRequest& request);

// close_popout (main thread): removes the record of `key`, or every record for
// "*", and destroys the matching windows.
void close_popout(PopoutContext& context, std::string_view key);

// list_popouts (main thread): one {"key","onTop","open","path","title"} per record.
json::Json list_popouts(PopoutContext& context);

// restore_popouts (main thread): how many windows were opened or brought forward.
std::size_t restore_popouts(PopoutContext& context);

// set_popout_on_top (main thread): nothing on success, else the error text.
std::optional<std::string> set_popout_on_top(PopoutContext& context, std::string_view key, bool on_top);

}  // namespace corvan::popouts
