/*
 * Carries a page's command call from WebKit to the program's handler and the answer back.
 * make_bridge_environment builds what the bridges share; each PageBridge puts the shared script
 * and a message handler on its own content manager, and attach later starts following the view's
 * address. A message then passes through decoding, the access check and the handler, and a stage
 * that stops it answers through the ReplyChannel made at the start.
 */
#include "platform/gtk/bridge/page_bridge.h"

#include <utility>
#include <variant>

#include "platform/gtk/bridge/access_check.h"
#include "platform/gtk/bridge/bridge_message.h"
#include "platform/gtk/bridge/bridge_script.h"
#include "platform/gtk/bridge/local_scheme.h"
#include "platform/gtk/bridge/reply_channel.h"

namespace corvan::gtk {

std::unique_ptr<BridgeEnvironment> make_bridge_environment(const AppConfig& config,
                                                           MainDispatcher& dispatcher) {
  auto token = random_token();
  if (!token) return nullptr;
  auto environment = std::make_unique<BridgeEnvironment>();
  // The config and the dispatcher are kept as plain pointers, so both must outlive the
  // environment. The command handler is left empty here; until one is set, a call that passes the
  // access check is answered with "not found".
  environment->config = &config;
  environment->token = std::move(*token);
  const std::string script = bridge_script(environment->token);
  environment->script.reset(webkit_user_script_new(script.c_str(),
                                                   WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                   nullptr, nullptr));
  environment->dispatcher = &dispatcher;
  return environment;
}

PageBridge::PageBridge(const BridgeEnvironment& environment, std::string window_label)
    : environment_(environment),
      label_(std::move(window_label)),
      manager_(adopt(webkit_user_content_manager_new())) {
  // The script looks this handler up by name when it runs and defines no window.corvan without it,
  // so the constant and the name written in the script must agree.
  const std::string name(kBridgeHandlerName);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager_.get(),
                                                                         name.c_str(), nullptr);
  // The view's manager carries only this handler, so no detail is needed.
  message_ = SignalConnection(manager_.get(),
                              g_signal_connect(manager_.get(), "script-message-with-reply-received",
                                               G_CALLBACK(&PageBridge::on_message), this));
  webkit_user_content_manager_add_script(manager_.get(), environment_.script.get());
}

PageBridge::~PageBridge() = default;

void PageBridge::attach(WebKitWebView* view) { address_ = std::make_unique<CommittedAddress>(view); }

gboolean PageBridge::on_message(WebKitUserContentManager*, JSCValue* value,
                                WebKitScriptMessageReply* reply, gpointer self) {
  static_cast<PageBridge*>(self)->handle(value, reply);
  // TRUE tells WebKit that the message is taken care of, so the reply may still be sent after this
  // returns.
  return TRUE;
}

void PageBridge::handle(JSCValue* value, WebKitScriptMessageReply* reply) {
  auto& dispatcher = *environment_.dispatcher;
  auto channel = std::make_shared<ReplyChannel>(reply, jsc_value_get_context(value), dispatcher);
  if (!jsc_value_is_string(value)) {
    channel->answer({false, std::string(kRefusedCall)});
    return;
  }
  const GCharPtr text(jsc_value_to_string(value));
  auto decoded = decode_bridge_message(text.get(), environment_.token);
  if (auto* refusal = std::get_if<BridgeRefusal>(&decoded)) {
    channel->answer({false, std::move(refusal->text)});
    return;
  }
  auto& call = std::get<BridgeCall>(decoded);
  const auto& config = *environment_.config;
  // Before attach there is no address to ask for, and the check gets an empty one.
  const std::string page_address = address_ ? address_->get() : std::string();
  switch (check_access(config.policy, {call.command, label_, page_address}, config.site_origin,
                       kLocalScheme)) {
    case AccessVerdict::allowed:
      break;
    case AccessVerdict::unknown_command:
      channel->answer({false, "command " + call.command + " not found"});
      return;
    case AccessVerdict::window_not_allowed:
    case AccessVerdict::page_not_allowed:
      channel->answer({false, "command " + call.command + " not allowed"});
      return;
  }
  // Copied because the command is moved into the CommandCall below, while the last refusal still
  // needs its name.
  const std::string name = call.command;
  bool handled = false;
  if (environment_.handler) {
    handled = environment_.handler(
        host::CommandCall{std::move(call.command), std::move(call.args_json), label_},
        make_reply(channel, dispatcher));
  }
  // Covers both a missing handler and one that returns false. The channel keeps only the first
  // answer, so this does nothing if another has already reached it.
  if (!handled) channel->answer({false, "command " + name + " not found"});
}

}  // namespace corvan::gtk
