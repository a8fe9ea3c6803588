#pragma once
// The command bridge between one web view's pages and the program: the view's own
// user content manager carries the bridge script and the script message handler,
// so every message is known to come from that view. Each call is decoded, checked
// against the access policy, and only then handed to the program's command handler.

#include <memory>
#include <string>

#include <webkit2/webkit2.h>

#include "host/app_config.h"
#include "host/host.h"
#include "platform/gtk/bridge/committed_address.h"
#include "platform/gtk/glib/gobject_ptr.h"
#include "platform/gtk/glib/main_dispatch.h"

namespace corvan::gtk {

struct UserScriptUnref {
  void operator()(WebKitUserScript* script) const { webkit_user_script_unref(script); }
};

// What every bridge of the process shares; lives as long as the host.
struct BridgeEnvironment {
  const AppConfig* config = nullptr;
  std::string token;
  std::unique_ptr<WebKitUserScript, UserScriptUnref> script;
  MainDispatcher* dispatcher = nullptr;
  host::CommandHandler handler;
};

// The environment with a fresh token; nullptr when no random token can be made.
std::unique_ptr<BridgeEnvironment> make_bridge_environment(const AppConfig& config,
                                                           MainDispatcher& dispatcher);

class PageBridge {
 public:
  PageBridge(const BridgeEnvironment& environment, std::string window_label);
  PageBridge(const PageBridge&) = delete;
  PageBridge& operator=(const PageBridge&) = delete;
  ~PageBridge();

  // The manager to build the view with.
  WebKitUserContentManager* content_manager() const { return manager_.get(); }
  // Starts following the view's committed address; once, after the view is made.
  void attach(WebKitWebView* view);

 private:
  static gboolean on_message(WebKitUserContentManager* manager, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer self);
  void handle(JSCValue* value, WebKitScriptMessageReply* reply);

  const BridgeEnvironment& environment_;
  std::string label_;
  GObjectPtr<WebKitUserContentManager> manager_;
  SignalConnection message_;
  std::unique_ptr<CommittedAddress> address_;
};

}  // namespace corvan::gtk
