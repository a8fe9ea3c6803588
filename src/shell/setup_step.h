#pragma once
// The set-up step: run once on the main thread when the event loop has started and
// the main window exists.

#include "shell/program.h"

namespace corvan::shell {

// In order: give the main window its saved zoom; apply the saved icon unless it is
// "light"; subscribe to new deep links; reopen the saved pop-outs; hand on the
// start-up deep links. Each step absorbs its
// own errors, so a failing step never keeps the later ones from running.
void run_setup_step(Program& program);

}  // namespace corvan::shell
