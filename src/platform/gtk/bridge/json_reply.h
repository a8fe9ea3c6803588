#pragma once
// The value a command's result travels back to the page as: its JSON text, as a
// JavaScript string that the bridge script parses on the page side. WebKit carries
// a reply object through its own representation, which does not keep the order of
// members (the program's results have a fixed member order), so the text itself is
// sent.

#include <string_view>

#include <jsc/jsc.h>

#include "platform/gtk/glib/gobject_ptr.h"

namespace corvan::gtk {

// nullptr when the text is not one JSON value, so that the page never receives
// something its JSON.parse would throw on.
GObjectPtr<JSCValue> reply_value_for_json(JSCContext* context, std::string_view json_text);

}  // namespace corvan::gtk
