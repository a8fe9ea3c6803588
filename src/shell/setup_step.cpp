#include "shell/setup_step.h"

#include <string>

#include "deeplink/deep_link.h"
#include "popouts/popout_windows.h"
#include "prefs/app_icon.h"
#include "prefs/page_zoom.h"
#include "shell/guarded.h"

namespace corvan::shell {

void run_setup_step(Program& program) {
  const AppConfig& config = program.config;
  host::Host& host = program.host;

  // The main window exists: it takes its saved zoom before its page has drawn.
  guarded([&] { prefs::apply_main_zoom(host, program.state_writer, config); });

  guarded([&] {
    std::string_view variant = prefs::read_saved_variant(program.state_writer, config);
    if (variant != prefs::kLight) prefs::apply_app_icon(host, config, variant);
  });

  guarded([&] {
    // Config and host outlive the subscription; the listener needs nothing else.
    host.listen(deeplink::kNewUrlEvent, [&config, &host](const std::string& payload) {
      guarded([&] { deeplink::on_deep_link_notification(host, config, payload); });
    });
  });

  guarded([&] {
    auto context = program.popout_context();
    popouts::restore_saved_popouts(context);
  });

  guarded([&] { deeplink::handle_startup_deep_links(host, config); });
}

}  // namespace corvan::shell
