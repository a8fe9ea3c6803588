#pragma once
// The program's built-in configuration: read-only, from the start of the process
// to its end, compiled in from the build settings.

#include "host/app_config.h"

namespace corvan::shell {

const AppConfig& built_in_config();

}  // namespace corvan::shell
