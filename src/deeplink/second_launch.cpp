/*
 * Passes matching arguments on in order, then raises the main window even if none matched.
 */
#include "deeplink/second_launch.h"

#include <string_view>

#include "deeplink/deep_link.h"

namespace corvan::deeplink {

void on_second_launch(host::Host& host, const AppConfig& config, const std::vector<std::string>& args,
                      const std::string& /*working_directory*/) {
  for (const std::string& argument : args) {
    if (std::string_view(argument).starts_with("corvan://")) handle_deep_link(host, config, argument);
  }
  // Queued after the links' own tasks; the window is looked up only when this runs.
  host.run_on_main([&host] {
    if (!host.has_window(kMainLabel)) return;
    host.unminimize(kMainLabel);
    host.focus(kMainLabel);
  });
}

}  // namespace corvan::deeplink
