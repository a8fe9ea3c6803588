// A stand-in for the desktop's file manager on the session bus: it owns
// org.freedesktop.FileManager1 and answers ShowItems and ShowFolders as a file
// manager does, showing nothing. Prints "ready" once it owns the name, then one
// line per call: the method and each URI it was given.

#include <cstdio>

#include <gio/gio.h>

namespace {

constexpr const char* kInterface = R"(
<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowFolders">
      <arg type="as" name="URIs" direction="in"/>
      <arg type="s" name="StartupId" direction="in"/>
    </method>
    <method name="ShowItems">
      <arg type="as" name="URIs" direction="in"/>
      <arg type="s" name="StartupId" direction="in"/>
    </method>
    <method name="ShowItemProperties">
      <arg type="as" name="URIs" direction="in"/>
      <arg type="s" name="StartupId" direction="in"/>
    </method>
  </interface>
</node>)";

void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
  GVariantIter* uris = nullptr;
  const char* startup_id = nullptr;
  g_variant_get(parameters, "(as&s)", &uris, &startup_id);
  const char* uri = nullptr;
  while (g_variant_iter_next(uris, "&s", &uri)) std::printf("%s %s\n", method, uri);
  g_variant_iter_free(uris);
  std::fflush(stdout);
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

struct Service {
  GDBusNodeInfo* node;
  GMainLoop* loop;
};

void on_bus(GDBusConnection* bus, const char*, gpointer service) {
  static const GDBusInterfaceVTable vtable = {&on_call, nullptr, nullptr, {}};
  g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1",
                                    static_cast<Service*>(service)->node->interfaces[0], &vtable,
                                    nullptr, nullptr, nullptr);
}

void on_name(GDBusConnection*, const char*, gpointer) {
  std::puts("ready");
  std::fflush(stdout);
}

void on_name_lost(GDBusConnection*, const char*, gpointer service) {
  g_main_loop_quit(static_cast<Service*>(service)->loop);
}

}  // namespace

int main() {
  Service service{g_dbus_node_info_new_for_xml(kInterface, nullptr),
                  g_main_loop_new(nullptr, FALSE)};
  const guint owner = g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.FileManager1",
                                     G_BUS_NAME_OWNER_FLAGS_NONE, &on_bus, &on_name, &on_name_lost,
                                     &service, nullptr);
  g_main_loop_run(service.loop);  // until the name is lost (or the bus goes)
  g_bus_unown_name(owner);
  g_main_loop_unref(service.loop);
  g_dbus_node_info_unref(service.node);
  return 1;
}
