#include "platform/gtk/bridge/json_reply.h"

#include <string>

#include "json/json.h"

namespace corvan::gtk {

GObjectPtr<JSCValue> reply_value_for_json(JSCContext* context, std::string_view json_text) {
  if (!json::parse_strict(json_text)) return nullptr;
  // Valid JSON holds no raw NUL byte, so the terminated copy is the whole text.
  const std::string text(json_text);
  return adopt(jsc_value_new_string(context, text.c_str()));
}

}  // namespace corvan::gtk
