/*
 * Runs PortalColorScheme against a settings portal played by the test itself on a private message
 * bus. Portal and client have separate connections, and method calls, replies and signals are
 * dispatched by the main context, so a test must iterate it before either side sees them. The
 * portal's answers are set before it takes its name, and recorder() collects what the client is
 * told in chosen_. Where silence is expected, a test iterates for a fixed time, as there is no
 * condition to wait for. The table for color_scheme_in needs no bus.
 */
#include "platform/gtk/appearance/portal_color_scheme.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "platform/gtk/glib/gobject_ptr.h"
#include "support/main_context.h"

namespace corvan::gtk {
namespace {

using corvan::test::iterate_for;
using corvan::test::iterate_until;

// The forms a portal's "color-scheme" arrives in, and others it must not be read from.
TEST(ColorSchemeIn, ReadsTheNumberInEveryFormThePortalSendsIt) {
  struct Case {
    std::string what;
    GVariant* value;  // floating, sunk below
    std::optional<std::int64_t> color_scheme;
  };
  // Wrapping is peeled off at more than one depth, so 2 inside two variants still gives 2. The
  // integer's width and sign do not matter as long as the value fits 64 bits signed; strings,
  // booleans, tuples and doubles are refused even when they hold a 1.
  const std::vector<Case> cases{
      {"ReadOne's value", g_variant_new_uint32(1), 1},
      {"a signal's value", g_variant_new_uint32(2), 2},
      {"no preference", g_variant_new_uint32(0), 0},
      {"old Read: a variant in the variant", g_variant_new_variant(g_variant_new_uint32(1)), 1},
      {"twice wrapped", g_variant_new_variant(g_variant_new_variant(g_variant_new_uint32(2))), 2},
      {"a signed number", g_variant_new_int32(2), 2},
      {"a byte", g_variant_new_byte(1), 1},
      {"a 64-bit number", g_variant_new_int64(-1), -1},
      {"beyond 64-bit signed", g_variant_new_uint64(UINT64_MAX), std::nullopt},
      {"the largest 32-bit", g_variant_new_uint32(UINT32_MAX), INT64_C(4294967295)},
      {"text", g_variant_new_string("1"), std::nullopt},
      {"a truth value", g_variant_new_boolean(TRUE), std::nullopt},
      {"a tuple", g_variant_new("(u)", 1u), std::nullopt},
      {"a double", g_variant_new_double(1.0), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The constructors return floating references; owning them here lets the unref below free the
    // value together with what it wraps.
    g_variant_ref_sink(c.value);
    EXPECT_EQ(color_scheme_in(c.value), c.color_scheme);
    g_variant_unref(c.value);
  }
  EXPECT_EQ(color_scheme_in(nullptr), std::nullopt);
}

using namespace std::chrono_literals;
// Generous: these machines are shared and slow at times.
constexpr auto kPatience = 30s;
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";

// Opens a new connection instead of the process's shared session connection, so that portal and
// client are two peers on the bus. MESSAGE_BUS_CONNECTION makes GIO say Hello to the daemon,
// without which the connection has no unique name. On failure the test is marked failed and the
// returned pointer is empty.
GObjectPtr<GDBusConnection> connect(GTestDBus* bus) {
  GError* error = nullptr;
  auto connection = adopt(g_dbus_connection_new_for_address_sync(
      g_test_dbus_get_bus_address(bus),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error));
  EXPECT_TRUE(connection) << (error != nullptr ? error->message : "");
  g_clear_error(&error);
  return connection;
}

// A settings portal on the test's bus, on a connection of its own in this process:
// "color-scheme" is `value` (none: the portal has no such setting); version 1 has no
// ReadOne and wraps Read's value once more; a silent one holds every read.
struct TestPortal {
  std::optional<guint32> value;
  guint32 version = 2;
  bool silent = false;
  std::vector<std::string> calls;
  // Reads left unanswered by a silent portal, kept until answer_held() replies to them.
  std::vector<GObjectPtr<GDBusMethodInvocation>> held;
  GObjectPtr<GDBusConnection> connection;
  // Owned; null until start() has parsed kXml, hence the check in the destructor.
  GDBusNodeInfo* node = nullptr;

  // GIO itself rejects methods that are not declared here. ReadOne is declared for version 1 too,
  // and on_call refuses it there, so the attempt still shows up in calls.
  static constexpr const char* kXml = R"(<node><interface name="org.freedesktop.portal.Settings">
      <method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/>
        <arg type="v" direction="out"/></method>
      <method name="ReadOne"><arg type="s" direction="in"/><arg type="s" direction="in"/>
        <arg type="v" direction="out"/></method>
      <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
    </interface></node>)";

  ~TestPortal() {
    if (node != nullptr) g_dbus_node_info_unref(node);
  }

  // The object is registered before the name is requested, so whoever finds the name owned also
  // finds the methods in place.
  void start(GTestDBus* bus) {
    connection = connect(bus);
    node = g_dbus_node_info_new_for_xml(kXml, nullptr);
    static const GDBusInterfaceVTable vtable = {&TestPortal::on_call, nullptr, nullptr, {}};
    // GIO keeps `this` as the handler's data, so the portal must not move once started;
    // start_portal holds it on the heap.
    g_dbus_connection_register_object(connection.get(), kPath, node->interfaces[0], &vtable, this, nullptr,
                                      nullptr);
    GVariant* owned = g_dbus_connection_call_sync(
        connection.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.freedesktop.portal.Desktop", 0u), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    ASSERT_NE(owned, nullptr);
    g_variant_unref(owned);
  }

  // Replies once, and the reply uses up a reference to the invocation.
  void answer(GDBusMethodInvocation* invocation) {
    if (!value) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound",
                                                 "Requested setting not found");
      return;
    }
    // With the value 2, version 2 sends a variant holding the number 2, and version 1 sends a
    // variant holding a variant holding 2.
    GVariant* answer = g_variant_new_uint32(*value);
    if (version < 2) answer = g_variant_new_variant(answer);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", answer));
  }

  void answer_held() {
    // The exchange leaves held empty, so a second call answers nothing twice. The extra reference
    // is for the reply to use up, as the GObjectPtr drops its own.
    for (auto& invocation : std::exchange(held, {})) answer(static_cast<GDBusMethodInvocation*>(g_object_ref(invocation.get())));
  }

  // The null destination broadcasts the signal, so it reaches the client only through a matching
  // subscription.
  void emit(const char* name_space, const char* key, guint32 changed) {
    g_dbus_connection_emit_signal(connection.get(), nullptr, kPath, kSettings, "SettingChanged",
                                  g_variant_new("(ssv)", name_space, key, g_variant_new_uint32(changed)),
                                  nullptr);
  }

  static void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant*,
                      GDBusMethodInvocation* invocation, gpointer data) {
    auto& self = *static_cast<TestPortal*>(data);
    self.calls.emplace_back(method);
    // Checked before silent, so an old portal refuses ReadOne at once even when it would hold a
    // Read.
    if (std::strcmp(method, "ReadOne") == 0 && self.version < 2) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                                 "No such method");
    } else if (self.silent) {
      self.held.push_back(retain(invocation));
    } else {
      self.answer(invocation);
    }
  }
};

class PortalOnTestBus : public ::testing::Test {
 protected:
  void SetUp() override {
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);
    client_ = connect(bus_);
  }
  // Both connections are let go while the daemon still runs; stopping it first would close them
  // from the other end.
  void TearDown() override {
    portal_.reset();
    client_.reset();
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
  }

  // The defaults describe a current portal that answers at once. The fields are set before
  // start(), since the answers depend on them.
  TestPortal& start_portal(std::optional<guint32> value, guint32 version = 2, bool silent = false) {
    portal_ = std::make_unique<TestPortal>();
    portal_->value = value;
    portal_->version = version;
    portal_->silent = silent;
    portal_->start(bus_);
    return *portal_;
  }

  // What the program would be told, in order.
  PortalColorScheme::StyleChosen recorder() {
    return [this](std::optional<bool> dark) { chosen_.push_back(dark); };
  }

  GTestDBus* bus_ = nullptr;
  GObjectPtr<GDBusConnection> client_;
  std::unique_ptr<TestPortal> portal_;
  // One entry for each time the client is told: true for scheme 1, false for 2, nullopt for 0.
  std::vector<std::optional<bool>> chosen_;
};

using Chosen = std::vector<std::optional<bool>>;

TEST_F(PortalOnTestBus, TheSchemeAtStartAndEachChangeOfItAreTold) {
  auto& portal = start_portal(1);
  PortalColorScheme scheme(client_.get(), recorder());
  // The first answer has to be in before the signals go out, since a change that overtakes it
  // would take its place and shorten the list.
  ASSERT_TRUE(iterate_until([&] { return chosen_.size() == 1; }, kPatience));
  EXPECT_EQ(chosen_, Chosen{true});
  portal.emit("org.freedesktop.appearance", "color-scheme", 2);
  portal.emit("org.freedesktop.appearance", "color-scheme", 0);
  // Other settings, and the same key of another namespace, are not the scheme.
  portal.emit("org.freedesktop.appearance", "accent-color", 1);
  portal.emit("org.gnome.desktop.interface", "color-scheme", 1);
  portal.emit("org.freedesktop.appearance", "color-scheme", 1);
  // The four are the 1 read at start and the changes 2, 0 and 1. The two foreign signals went out
  // before the last change, so had they been told, they would stand in the list ahead of it.
  ASSERT_TRUE(iterate_until([&] { return chosen_.size() == 4; }, kPatience));
  iterate_for(200ms);
  EXPECT_EQ(chosen_, (Chosen{true, false, std::nullopt, true}));
  // A change is taken from its signal, without another read.
  EXPECT_EQ(portal.calls, std::vector<std::string>{"ReadOne"});
}

TEST_F(PortalOnTestBus, APortalOlderThanReadOneIsAskedWithRead) {
  auto& portal = start_portal(2, 1);
  PortalColorScheme scheme(client_.get(), recorder());
  ASSERT_TRUE(iterate_until([&] { return chosen_.size() == 1; }, kPatience));
  EXPECT_EQ(chosen_, Chosen{false});
  // ReadOne fails with UnknownMethod, then Read returns the 2 wrapped twice, which must still come
  // out as false.
  EXPECT_EQ(portal.calls, (std::vector<std::string>{"ReadOne", "Read"}));
}

TEST_F(PortalOnTestBus, WithoutAPortalOrItsSettingNothingIsChosen) {
  {
    PortalColorScheme scheme(client_.get(), recorder());
    iterate_for(500ms);  // the bus says at once that no one has the name
  }
  auto& portal = start_portal(std::nullopt);
  {
    PortalColorScheme scheme(client_.get(), recorder());
    // The call being recorded does not mean its NotFound error has reached the client, so the loop
    // runs on before the scope ends.
    ASSERT_TRUE(iterate_until([&] { return portal.calls.size() == 1; }, kPatience));
    iterate_for(300ms);
  }
  EXPECT_TRUE(chosen_.empty());
  // Without a connection nothing is asked.
  PortalColorScheme unconnected(nullptr, recorder());
  iterate_for(300ms);
  // Still the one read from the scope above: the unconnected object added none.
  EXPECT_EQ(portal.calls.size(), 1u);
  EXPECT_TRUE(chosen_.empty());
}

// The user switched while the first read was on its way: the switch is newer.
TEST_F(PortalOnTestBus, AChangeBeforeTheAnswerIsNewerThanTheAnswer) {
  auto& portal = start_portal(1, 2, true);
  PortalColorScheme scheme(client_.get(), recorder());
  ASSERT_TRUE(iterate_until([&] { return portal.held.size() == 1; }, kPatience));
  portal.emit("org.freedesktop.appearance", "color-scheme", 2);
  ASSERT_TRUE(iterate_until([&] { return chosen_.size() == 1; }, kPatience));
  // The held read now answers 1, which would append true after the false from the signal if it
  // were not dropped.
  portal.answer_held();
  iterate_for(300ms);
  EXPECT_EQ(chosen_, Chosen{false});
}

TEST_F(PortalOnTestBus, NothingIsToldOnceItHasGone) {
  auto& portal = start_portal(1, 2, true);
  {
    PortalColorScheme scheme(client_.get(), recorder());
    ASSERT_TRUE(iterate_until([&] { return portal.held.size() == 1; }, kPatience));
  }
  // The reply and the signal come after the object is destroyed. chosen_ belongs to the fixture
  // and is still there, so a late callback would show up in it.
  portal.answer_held();
  portal.emit("org.freedesktop.appearance", "color-scheme", 2);
  iterate_for(300ms);
  EXPECT_TRUE(chosen_.empty());
}

}  // namespace
}  // namespace corvan::gtk
