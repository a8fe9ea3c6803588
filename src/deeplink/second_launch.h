#pragma once
// What the running copy does when another launch hands its arguments over.

#include <string>
#include <vector>

#include "host/app_config.h"
#include "host/host.h"

namespace corvan::deeplink {

// Called on a background thread, one hand-over at a time. Every argument that
// starts with "corvan://" goes to handle_deep_link; then the main window is
// un-minimised and focused. The working directory is not used.
void on_second_launch(host::Host& host, const AppConfig& config, const std::vector<std::string>& args,
                      const std::string& working_directory);

}  // namespace corvan::deeplink
