// A stand-in for the desktop's settings portal on the session bus: it owns
// org.freedesktop.portal.Desktop and serves org.freedesktop.portal.Settings with one
// setting, org.freedesktop.appearance color-scheme, as GNOME and KDE Plasma publish
// the user's dark or light choice. Appends each call it takes to LOG-FILE, one line
// ("ReadOne org.freedesktop.appearance color-scheme"). The tests start it as the bus
// starts the real one: through a service file on first use.
//
//   --color-scheme N  the setting's value at start (without it, the portal has no such
//                     setting and answers org.freedesktop.portal.Error.NotFound)
//   --version 1       an old portal: no ReadOne, and Read wraps the value in a second
//                     variant (version 2 by default)
//   --silent          takes every call and never answers
//
// local.corvantest.SettingsPortal.SetColorScheme(u) on the same object changes the
// value and signals SettingChanged, as the portal does when the user switches.
// Prints "ready" once it owns the name; ends when the name is lost or the bus goes away.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gio/gio.h>

namespace {

constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";

constexpr const char* kInterfaces = R"(
<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="ReadAll">
      <arg type="as" name="namespaces" direction="in"/>
      <arg type="a{sa{sv}}" name="value" direction="out"/>
    </method>
    <method name="Read">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="ReadOne">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <signal name="SettingChanged">
      <arg type="s" name="namespace"/>
      <arg type="s" name="key"/>
      <arg type="v" name="value"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="local.corvantest.SettingsPortal">
    <method name="SetColorScheme">
      <arg type="u" name="value" direction="in"/>
    </method>
  </interface>
</node>)";

struct Portal {
  GDBusNodeInfo* node = nullptr;
  GMainLoop* loop = nullptr;
  std::FILE* log = nullptr;
  std::optional<guint32> color_scheme;
  guint32 version = 2;
  bool silent = false;
  std::vector<GDBusMethodInvocation*> held;  // a silent portal's calls, never answered
};

void note(Portal& portal, const char* method, const char* name_space, const char* key) {
  std::fprintf(portal.log, "%s %s %s\n", method, name_space, key);
  std::fflush(portal.log);
}

void on_call(GDBusConnection* bus, const char*, const char* path, const char* interface,
             const char* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto& portal = *static_cast<Portal*>(data);
  if (std::strcmp(interface, "local.corvantest.SettingsPortal") == 0) {
    guint32 value = 0;
    g_variant_get(parameters, "(u)", &value);
    portal.color_scheme = value;
    g_dbus_connection_emit_signal(bus, nullptr, path, kSettings, "SettingChanged",
                                  g_variant_new("(ssv)", kNamespace, kKey, g_variant_new_uint32(value)),
                                  nullptr);
    g_dbus_method_invocation_return_value(invocation, nullptr);
    return;
  }
  if (std::strcmp(method, "ReadAll") == 0) {
    note(portal, method, "", "");
    if (portal.silent) {
      portal.held.push_back(static_cast<GDBusMethodInvocation*>(g_object_ref(invocation)));
      return;
    }
    GVariantBuilder all;
    g_variant_builder_init(&all, G_VARIANT_TYPE("a{sa{sv}}"));
    if (portal.color_scheme) {
      GVariantBuilder appearance;
      g_variant_builder_init(&appearance, G_VARIANT_TYPE_VARDICT);
      g_variant_builder_add(&appearance, "{sv}", kKey, g_variant_new_uint32(*portal.color_scheme));
      g_variant_builder_add(&all, "{sa{sv}}", kNamespace, &appearance);
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(a{sa{sv}})", &all));
    return;
  }
  const char* name_space = nullptr;
  const char* key = nullptr;
  g_variant_get(parameters, "(&s&s)", &name_space, &key);
  note(portal, method, name_space, key);
  if (std::strcmp(method, "ReadOne") == 0 && portal.version < 2) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                               "No such method \"ReadOne\"");
    return;
  }
  if (portal.silent) {
    portal.held.push_back(static_cast<GDBusMethodInvocation*>(g_object_ref(invocation)));
    return;
  }
  if (!portal.color_scheme || std::strcmp(name_space, kNamespace) != 0 || std::strcmp(key, kKey) != 0) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound",
                                               "Requested setting not found");
    return;
  }
  GVariant* value = g_variant_new_uint32(*portal.color_scheme);
  // Read of an old portal wraps the value once more.
  if (std::strcmp(method, "Read") == 0 && portal.version < 2) value = g_variant_new_variant(value);
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
}

GVariant* on_get_property(GDBusConnection*, const char*, const char*, const char*, const char*,
                          GError**, gpointer data) {
  return g_variant_new_uint32(static_cast<Portal*>(data)->version);
}

void on_bus(GDBusConnection* bus, const char*, gpointer data) {
  static const GDBusInterfaceVTable vtable = {&on_call, &on_get_property, nullptr, {}};
  auto& portal = *static_cast<Portal*>(data);
  for (GDBusInterfaceInfo** interface = portal.node->interfaces; *interface != nullptr; ++interface) {
    g_dbus_connection_register_object(bus, kPath, *interface, &vtable, &portal, nullptr, nullptr);
  }
}

void on_name(GDBusConnection*, const char*, gpointer) {
  std::puts("ready");
  std::fflush(stdout);
}

void on_name_lost(GDBusConnection*, const char*, gpointer data) {
  g_main_loop_quit(static_cast<Portal*>(data)->loop);
}

}  // namespace

int main(int argc, char** argv) {
  Portal portal;
  const char* log_path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--color-scheme") == 0 && i + 1 < argc) {
      portal.color_scheme = static_cast<guint32>(std::strtoul(argv[++i], nullptr, 10));
    } else if (std::strcmp(argv[i], "--version") == 0 && i + 1 < argc) {
      portal.version = static_cast<guint32>(std::strtoul(argv[++i], nullptr, 10));
    } else if (std::strcmp(argv[i], "--silent") == 0) {
      portal.silent = true;
    } else {
      log_path = argv[i];
    }
  }
  if (log_path == nullptr) {
    std::fprintf(stderr, "usage: %s [--color-scheme N] [--version 1|2] [--silent] LOG-FILE\n", argv[0]);
    return 2;
  }
  portal.log = std::fopen(log_path, "a");
  if (portal.log == nullptr) {
    std::perror(log_path);
    return 1;
  }
  portal.node = g_dbus_node_info_new_for_xml(kInterfaces, nullptr);
  portal.loop = g_main_loop_new(nullptr, FALSE);
  const guint owner = g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.portal.Desktop",
                                     G_BUS_NAME_OWNER_FLAGS_NONE, &on_bus, &on_name, &on_name_lost,
                                     &portal, nullptr);
  g_main_loop_run(portal.loop);  // until the name is lost (or the bus goes)
  g_bus_unown_name(owner);
  for (GDBusMethodInvocation* invocation : portal.held) g_object_unref(invocation);
  g_main_loop_unref(portal.loop);
  g_dbus_node_info_unref(portal.node);
  std::fclose(portal.log);
  return 1;
}
