/*
 * Assembles one compile-time AppConfig from string literals, build macros and embedded resources,
 * and gives callers a reference to it. Being constexpr, it is ready before any code runs, so no
 * initialization order matters. The constants it draws on have static storage too, so a view of
 * them that the configuration holds stays valid until the process ends.
 */
#include "shell/config.h"

#include <array>
#include <span>
#include <string_view>

#include "embedded_resources.h"

// The build passes these as string literals; CMake has already checked the origin's form
// (cmake/CorvanSettings.cmake), so addresses can be formed by literal concatenation.
#ifndef CORVAN_SITE_ORIGIN
#error "CORVAN_SITE_ORIGIN must be defined by the build"
#endif
#ifndef CORVAN_BUNDLE_ID
#error "CORVAN_BUNDLE_ID must be defined by the build"
#endif
#ifndef CORVAN_VERSION
#error "CORVAN_VERSION must be defined by the build"
#endif

namespace corvan::shell {
namespace {

using namespace std::string_view_literals;

constexpr std::string_view kProductName = "Corvan Rizarodu";

// A fixed string, not formed from the version: the site looks for "CorvanDesktop/0.5".
constexpr std::string_view kUserAgent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 "
    "(KHTML, like Gecko) Version/17.0 Safari/605.1.15 CorvanDesktop/0.5";
// An edit that changes the length stops the build, such as a space lost where the two literals
// join.
static_assert(kUserAgent.size() == 135);

// With the sv suffix the element type deduces as string_view, not const char*.
constexpr std::array kCommands{
    "open_popout"sv,       "close_popout"sv, "list_popouts"sv, "restore_popouts"sv,
    "set_popout_on_top"sv, "get_app_icon"sv, "set_app_icon"sv,
};
// The first pattern equals main_window.label below, so a change to one needs the other.
constexpr std::array kWindowPatterns{"main"sv, "popout-*"sv};

// Designated initializers must keep AppConfig's member order; a member left out silently takes its
// default.
constexpr AppConfig kConfig{
    .product_name = kProductName,
    .version = CORVAN_VERSION,
    .bundle_id = CORVAN_BUNDLE_ID,
    .package_name = "corvan-exchange",
    .package_description = "Corvan Rizarodu desktop app",
    .site_origin = CORVAN_SITE_ORIGIN,
    .user_agent = kUserAgent,
    .main_window =
        {
            .label = "main",
            .url = CORVAN_SITE_ORIGIN "/terminal",
            .title = kProductName,
            .user_agent = kUserAgent,
            .width = 1440,
            .height = 900,
            .min_width = 1100,
            .min_height = 700,
            .create_at_startup = true,
        },
    .policy =
        {
            .commands = kCommands,
            .window_patterns = kWindowPatterns,
            .local_pages = true,
        },
    .deep_link_scheme = "corvan",
    .local_page_path = "/index.html",
    .local_page_brotli = embedded::local_page_brotli,
    .window_icon_png = embedded::window_icon_png,
    .light_icon_png = embedded::light_icon_png,
    .dark_icon_png = embedded::dark_icon_png,
    .minimum_macos_version = "10.13",
};

}  // namespace

const AppConfig& built_in_config() { return kConfig; }

}  // namespace corvan::shell
