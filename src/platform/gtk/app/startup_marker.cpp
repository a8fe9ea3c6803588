/*
 * Exports one D-Bus object whose single method replies true, from a private thread, for as long as
 * the StartupMarker lives. The constructor registers the object against a main context of its own
 * and then starts a thread running a loop on that context. Calls are answered there by
 * on_method_call, which touches no member and so needs no lock. The destructor goes in reverse:
 * unregister, quit the loop, join.
 */
#include "platform/gtk/app/startup_marker.h"

#include <memory>

#include "host/running_copy_found.h"

namespace corvan::gtk {

namespace {

struct NodeInfoUnref {
  void operator()(GDBusNodeInfo* info) const { g_dbus_node_info_unref(info); }
};

std::unique_ptr<GDBusNodeInfo, NodeInfoUnref> marker_interface(const std::string& name) {
  const std::string xml = "<node><interface name='" + name + "'><method name='" +
                          host::kStartingMethod +
                          "'><arg type='b' direction='out'/></method></interface></node>";
  return std::unique_ptr<GDBusNodeInfo, NodeInfoUnref>(
      g_dbus_node_info_new_for_xml(xml.c_str(), nullptr));
}

}  // namespace

StartupMarker::StartupMarker(GDBusConnection* connection, std::string_view application_id) {
  if (connection == nullptr) return;
  const std::string interface_name =
      std::string(application_id) + host::kStartupInterfaceSuffix;
  const auto node = marker_interface(interface_name);
  // Leaving here keeps registration_ at 0 and thread_ not joinable, so the destructor has nothing
  // to undo.
  if (!node || !g_dbus_is_interface_name(interface_name.c_str())) return;
  connection_ = retain(connection);
  context_.reset(g_main_context_new());
  loop_.reset(g_main_loop_new(context_.get(), FALSE));
  static const GDBusInterfaceVTable vtable{&StartupMarker::on_method_call, nullptr, nullptr, {}};
  // Calls are dispatched to the context that is the thread's default when the object
  // is registered: the answering thread's.
  g_main_context_push_thread_default(context_.get());
  // A failed registration gives 0 and is not reported; the thread starts all the same, and the
  // destructor then skips only the unregistering.
  registration_ = g_dbus_connection_register_object(
      connection, host::application_object_path(application_id).c_str(),
      node->interfaces[0], &vtable, this, nullptr, nullptr);
  g_main_context_pop_thread_default(context_.get());
  thread_ = std::thread([loop = loop_.get()] { g_main_loop_run(loop); });
}

StartupMarker::~StartupMarker() {
  if (registration_ != 0) g_dbus_connection_unregister_object(connection_.get(), registration_);
  if (!thread_.joinable()) return;
  // From inside its loop: a quit before the thread has started the loop would be lost.
  g_main_context_invoke(
      context_.get(),
      [](gpointer loop) {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      loop_.get());
  thread_.join();
}

void StartupMarker::on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar*, GVariant*, GDBusMethodInvocation* invocation,
                                   gpointer) {
  // The reply is a tuple whose one boolean matches the out argument declared in marker_interface.
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", TRUE));
}

}  // namespace corvan::gtk
