#pragma once
// A later launch's hand-over to the running copy, through GApplication's own remote
// command line: the arguments (argument 0 included) and the working directory go
// over as raw bytes. GIO only: the launcher calls it before anything of GTK loads.

#include <optional>
#include <span>
#include <string_view>

namespace corvan::gtk {

// Forwards the command line to the copy that owns application_id and gives its
// answer; nullopt when no copy owns the name any more (this launch then registered
// as primary for a moment and has let go again).
std::optional<int> hand_over_command_line(std::string_view application_id, std::span<char*> argv);

}  // namespace corvan::gtk
