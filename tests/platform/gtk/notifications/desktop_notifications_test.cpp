#include "platform/gtk/notifications/desktop_notifications.h"

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "platform/gtk/glib/gobject_ptr.h"
#include "support/notification_service.h"
#include "support/main_context.h"

namespace corvan::gtk {
namespace {

using corvan::test::iterate_for;
using corvan::test::iterate_until;

using namespace std::chrono_literals;
using stand_in::NotificationService;
using stand_in::NotifyAnswer;
using stand_in::ServiceBehaviour;

constexpr const char* kAppId = "local.corvantest.Notices";
constexpr const char* kAppName = "Corvan Rizarodu";
// Generous: these machines are shared and slow at times.
constexpr auto kPatience = 30s;


std::vector<nlohmann::json> calls_named(const NotificationService& service, const std::string& method) {
  std::vector<nlohmann::json> found;
  for (const auto& call : service.calls()) {
    if (call.at("method") == method) found.push_back(call);
  }
  return found;
}

// A private session bus with the application registered on it, as the program's is.
class DesktopNotificationsOnTestBus : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // GLib sends the application's name, which the host sets once per process.
    static const bool named = (g_set_application_name(kAppName), true);
    (void)named;
  }

  void SetUp() override {
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);
  }

  // Registered on the bus at first use.
  GApplication* application() {
    if (!application_) {
      application_ = adopt(g_application_new(kAppId, G_APPLICATION_DEFAULT_FLAGS));
      GError* error = nullptr;
      EXPECT_TRUE(g_application_register(application_.get(), nullptr, &error))
          << (error != nullptr ? error->message : "");
      g_clear_error(&error);
    }
    return application_.get();
  }

  void TearDown() override {
    service_.reset();
    application_.reset();
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
  }

  // In place of the one running, if any: it leaves the bus first.
  NotificationService& start_service(ServiceBehaviour behaviour = {}) {
    service_.reset();
    std::string error;
    service_ = NotificationService::start(g_test_dbus_get_bus_address(bus_), behaviour, {}, &error);
    EXPECT_TRUE(service_) << error;
    return *service_;
  }

  // Returns once the application's connection has seen every change of name owner
  // made so far: the bus sends those signals before its answer to a later call.
  void catch_up_with_bus() {
    bool answered = false;
    g_dbus_connection_call(
        g_application_get_dbus_connection(application()), "org.freedesktop.DBus", "/org/freedesktop/DBus",
        "org.freedesktop.DBus", "GetId", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        [](GObject* connection, GAsyncResult* result, gpointer done) {
          GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(connection), result, nullptr);
          if (reply != nullptr) g_variant_unref(reply);
          *static_cast<bool*>(done) = true;
        },
        &answered);
    ASSERT_TRUE(iterate_until([&] { return answered; }, kPatience));
  }

  // The Notify calls once there are `count` of them (the main context runs meanwhile).
  std::vector<nlohmann::json> wait_notified(std::size_t count) {
    iterate_until([&] { return calls_named(*service_, "Notify").size() >= count; }, kPatience);
    return calls_named(*service_, "Notify");
  }

  GTestDBus* bus_ = nullptr;
  GObjectPtr<GApplication> application_;
  std::unique_ptr<NotificationService> service_;
};

TEST_F(DesktopNotificationsOnTestBus, TheServiceReceivesTheTextAsTheApplicationsOwn) {
  auto& service = start_service();
  DesktopNotifications notifications(application());
  notifications.show("page-1", "Order filled", "Bought 0.5 BTC at 42 000 USDT", [] {});
  notifications.show("download-1", "Download finished", "trades.csv was saved in Exports.", [] {},
                     "transfer.complete");
  const auto notified = wait_notified(2);
  ASSERT_EQ(notified.size(), 2u);
  for (const auto& call : notified) {
    EXPECT_EQ(call.at("app_name"), kAppName);
    EXPECT_EQ(call.at("hints").at("desktop-entry"), kAppId);
    // A click on the notification itself is its default action.
    EXPECT_EQ(call.at("actions"), nlohmann::json({"default", ""}));
    EXPECT_EQ(call.at("replaces_id"), 0);
  }
  EXPECT_EQ(notified[0].at("summary"), "Order filled");
  EXPECT_EQ(notified[0].at("body"), "Bought 0.5 BTC at 42 000 USDT");
  EXPECT_FALSE(notified[0].at("hints").contains("category"));
  EXPECT_EQ(notified[1].at("hints").at("category"), "transfer.complete");
  EXPECT_TRUE(calls_named(service, "CloseNotification").empty());
}

// The page's text and the program's (file names the page chose) are plain text. A
// server that reads the body as markup gets it escaped; the summary is plain text to
// every server. Bytes that are not UTF-8 never reach the bus.
TEST_F(DesktopNotificationsOnTestBus, TextArrivesAsPlainTextWhetherOrNotTheServerReadsMarkup) {
  const std::string fffd = "\xEF\xBF\xBD";  // U+FFFD
  struct Case {
    std::string title;
    std::string body;
    std::string sent_title;
    std::string plain_body;   // at a server without body-markup
    std::string markup_body;  // at one with it
  };
  const std::vector<Case> cases = {
      {"Order filled", "Bought 0.5 BTC at 42 000 USDT", "Order filled", "Bought 0.5 BTC at 42 000 USDT",
       "Bought 0.5 BTC at 42 000 USDT"},
      {"Price alert", "", "Price alert", "", ""},
      {"Kauf ausgef\xc3\xbchrt \xe2\x82\xac", "\xe2\x9c\x93 <b>1</b> & 2", "Kauf ausgef\xc3\xbchrt \xe2\x82\xac",
       "\xe2\x9c\x93 <b>1</b> & 2", "\xe2\x9c\x93 &lt;b&gt;1&lt;/b&gt; &amp; 2"},
      {"Download finished", "P&L.csv was saved in Exports.", "Download finished", "P&L.csv was saved in Exports.",
       "P&amp;L.csv was saved in Exports."},
      {"<i>P&L</i>", "already &amp; escaped, it's \"quoted\"", "<i>P&L</i>",
       "already &amp; escaped, it's \"quoted\"", "already &amp;amp; escaped, it's \"quoted\""},
      {"<a href=\"https://phish.example\">Verify</a>", "<img src=\"file:///etc/passwd\"/>",
       "<a href=\"https://phish.example\">Verify</a>", "<img src=\"file:///etc/passwd\"/>",
       "&lt;img src=\"file:///etc/passwd\"/&gt;"},
      {"Kauf\xff", "bad \xc3( bytes \xed\xa0\x80 <", "Kauf" + fffd, "bad " + fffd + "( bytes " + fffd + fffd + fffd + " <",
       "bad " + fffd + "( bytes " + fffd + fffd + fffd + " &lt;"},
  };
  for (const bool body_markup : {false, true}) {
    SCOPED_TRACE(body_markup ? "a server that reads markup" : "a server that does not");
    auto& service = start_service({NotifyAnswer::id, body_markup});
    DesktopNotifications notifications(application());
    for (std::size_t i = 0; i < cases.size(); ++i) {
      notifications.show("page-" + std::to_string(i), cases[i].title, cases[i].body, [] {});
    }
    const auto notified = wait_notified(cases.size());
    ASSERT_EQ(notified.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
      SCOPED_TRACE(cases[i].sent_title);
      EXPECT_EQ(notified[i].at("summary"), cases[i].sent_title);
      EXPECT_EQ(notified[i].at("body"), body_markup ? cases[i].markup_body : cases[i].plain_body);
    }
    // Asked once, for all of them.
    EXPECT_EQ(calls_named(service, "GetCapabilities").size(), 1u);
  }
}

TEST_F(DesktopNotificationsOnTestBus, TheServerIsAskedAgainOnlyWhenAnotherTakesTheName) {
  start_service();
  DesktopNotifications notifications(application());
  notifications.show("page-1", "One", "a & b", [] {});
  ASSERT_EQ(wait_notified(1).size(), 1u);
  notifications.show("page-2", "Two", "a & b", [] {});
  notifications.show("page-3", "Three", "a & b", [] {});
  const auto plain = wait_notified(3);
  ASSERT_EQ(plain.size(), 3u);
  EXPECT_EQ(plain[2].at("body"), "a & b");
  EXPECT_EQ(calls_named(*service_, "GetCapabilities").size(), 1u);

  // A desktop that restarts with another server, which reads markup.
  auto& markup = start_service({NotifyAnswer::id, true});
  catch_up_with_bus();
  notifications.show("page-4", "Four", "a & b", [] {});
  notifications.show("page-5", "Five", "a & b", [] {});
  const auto escaped = wait_notified(2);
  ASSERT_EQ(escaped.size(), 2u);
  EXPECT_EQ(escaped[0].at("body"), "a &amp; b");
  EXPECT_EQ(escaped[1].at("body"), "a &amp; b");
  EXPECT_EQ(calls_named(markup, "GetCapabilities").size(), 1u);
}

// Another program's notification at the service: its id.
std::uint32_t notify_as_another_program(GTestDBus* bus, const char* summary) {
  GError* error = nullptr;
  const auto connection = adopt(g_dbus_connection_new_for_address_sync(
      g_test_dbus_get_bus_address(bus),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error));
  EXPECT_TRUE(connection) << (error != nullptr ? error->message : "");
  g_clear_error(&error);
  if (!connection) return 0;
  GVariant* reply = g_dbus_connection_call_sync(
      connection.get(), "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
      "org.freedesktop.Notifications", "Notify",
      g_variant_new("(susssasa{sv}i)", "Other program", 0u, "", summary, "", nullptr, nullptr, -1),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  EXPECT_NE(reply, nullptr) << (error != nullptr ? error->message : "");
  g_clear_error(&error);
  std::uint32_t id = 0;
  if (reply != nullptr) {
    g_variant_get(reply, "(u)", &id);
    g_variant_unref(reply);
  }
  return id;
}

// A service that restarts numbers its notifications from 1 again: what the old one
// showed is closed for its owners, and no old id names one of ours any more.
TEST_F(DesktopNotificationsOnTestBus, AServiceThatRestartsTakesItsIdsWithIt) {
  start_service();
  DesktopNotifications notifications(application());
  std::vector<std::string> clicked;
  std::vector<std::string> closed;
  const auto show = [&](const std::string& id) {
    notifications.show(id, id, "", [&clicked, id] { clicked.push_back(id); }, {},
                       [&closed, id] { closed.push_back(id); });
  };
  show("alert-1");
  show("alert-2");
  const auto before = wait_notified(2);
  ASSERT_EQ(before.size(), 2u);
  iterate_for(300ms);  // the service's answers arrive

  auto& restarted = start_service();
  catch_up_with_bus();
  ASSERT_TRUE(iterate_until([&] { return closed.size() == 2; }, kPatience));
  EXPECT_EQ(closed, (std::vector<std::string>{"alert-1", "alert-2"}));

  // Another program's notification takes the number of our first.
  const std::uint32_t other = notify_as_another_program(bus_, "Not ours");
  ASSERT_EQ(other, before[0].at("id").get<std::uint32_t>());
  ASSERT_TRUE(restarted.invoke_action(other, "default"));  // then NotificationClosed
  // Withdrawing what the old service showed asks the new one for nothing.
  notifications.withdraw("alert-2");
  iterate_for(500ms);
  EXPECT_TRUE(clicked.empty());
  EXPECT_EQ(closed.size(), 2u);
  EXPECT_TRUE(calls_named(restarted, "CloseNotification").empty());

  // Shown again: a new notification, taking the place of none, clicked and closed as before.
  show("alert-1");
  const auto after = wait_notified(2);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[1].at("replaces_id"), 0);
  EXPECT_NE(after[1].at("id"), other);
  iterate_for(300ms);
  ASSERT_TRUE(restarted.invoke_action(after[1].at("id"), "default"));
  ASSERT_TRUE(iterate_until([&] { return closed.size() == 3; }, kPatience));
  EXPECT_EQ(clicked, std::vector<std::string>{"alert-1"});
  EXPECT_EQ(closed.back(), "alert-1");
}

TEST_F(DesktopNotificationsOnTestBus, AClickReachesTheNotificationClickedOnlyOnce) {
  auto& service = start_service();
  DesktopNotifications notifications(application());
  std::vector<std::string> clicked;
  notifications.show("page-1", "First", "", [&] { clicked.push_back("page-1"); });
  notifications.show("page-2", "Second", "", [&] { clicked.push_back("page-2"); });
  const auto notified = wait_notified(2);
  ASSERT_EQ(notified.size(), 2u);

  ASSERT_TRUE(service.invoke_action(notified[1].at("id"), "default"));
  ASSERT_TRUE(iterate_until([&] { return !clicked.empty(); }, kPatience));
  iterate_for(300ms);  // a second delivery would come now
  EXPECT_EQ(clicked, std::vector<std::string>{"page-2"});

  ASSERT_TRUE(service.invoke_action(notified[0].at("id"), "default"));
  ASSERT_TRUE(iterate_until([&] { return clicked.size() == 2; }, kPatience));
  EXPECT_EQ(clicked, (std::vector<std::string>{"page-2", "page-1"}));
}

TEST_F(DesktopNotificationsOnTestBus, AWithdrawnNotificationLeavesTheDesktopEvenBeforeItIsShown) {
  auto& service = start_service();
  DesktopNotifications notifications(application());
  int clicks = 0;
  int closes = 0;
  // Withdrawn while the server's capabilities are still being asked: never sent.
  notifications.show("page-0", "Gone before it went", "", [&] { ++clicks; }, {}, [&] { ++closes; });
  notifications.withdraw("page-0");
  notifications.show("page-1", "Stays", "", [&] { ++clicks; });
  ASSERT_EQ(wait_notified(1).size(), 1u);
  // Withdrawn before the service has answered: closed once it has.
  notifications.show("page-2", "Gone at once", "", [&] { ++clicks; }, {}, [&] { ++closes; });
  notifications.withdraw("page-2");
  // Withdrawn once shown.
  notifications.show("page-3", "Gone later", "", [&] { ++clicks; }, {}, [&] { ++closes; });
  const auto notified = wait_notified(3);
  ASSERT_EQ(notified.size(), 3u);
  EXPECT_EQ(notified[0].at("summary"), "Stays");
  iterate_until([&] { return calls_named(service, "CloseNotification").size() == 1; }, kPatience);
  iterate_for(300ms);  // the answer to the third call has arrived by now
  notifications.withdraw("page-3");
  ASSERT_TRUE(iterate_until([&] { return service.shown().size() == 1; }, kPatience))
      << "still shown: " << service.shown().size();
  const auto closed = calls_named(service, "CloseNotification");
  ASSERT_EQ(closed.size(), 2u);
  EXPECT_EQ(closed[0].at("id"), notified[1].at("id"));
  EXPECT_EQ(closed[1].at("id"), notified[2].at("id"));

  notifications.withdraw("page-3");  // twice, or never shown: nothing happens
  notifications.withdraw("page-9");
  iterate_for(300ms);
  EXPECT_EQ(calls_named(service, "CloseNotification").size(), 2u);
  EXPECT_EQ(clicks, 0);
  // Its owner took them away: nothing to tell it.
  EXPECT_EQ(closes, 0);
}

TEST_F(DesktopNotificationsOnTestBus, OneThatTheDesktopClosesIsForgottenAndItsOwnerTold) {
  auto& service = start_service();
  DesktopNotifications notifications(application());
  std::vector<std::string> closed;
  int clicks = 0;
  for (const std::string id : {"dismissed", "expired", "clicked", "withdrawn"}) {
    notifications.show(id, id, "", [&] { ++clicks; }, {}, [&closed, id] { closed.push_back(id); });
  }
  const auto notified = wait_notified(4);
  ASSERT_EQ(notified.size(), 4u);
  iterate_for(300ms);  // the service's answers arrive

  ASSERT_TRUE(service.close(notified[0].at("id"), stand_in::kDismissedByUser));
  ASSERT_TRUE(service.close(notified[1].at("id"), stand_in::kExpired));
  // A click closes it too.
  ASSERT_TRUE(service.invoke_action(notified[2].at("id"), "default"));
  notifications.withdraw("withdrawn");
  ASSERT_TRUE(iterate_until([&] { return closed.size() == 3; }, kPatience));
  iterate_for(300ms);
  EXPECT_EQ(closed, (std::vector<std::string>{"dismissed", "expired", "clicked"}));
  EXPECT_EQ(clicks, 1);
  // Forgotten: withdrawing it later sends nothing.
  notifications.withdraw("dismissed");
  iterate_for(300ms);
  const auto close_calls = calls_named(service, "CloseNotification");
  ASSERT_EQ(close_calls.size(), 1u);
  EXPECT_EQ(close_calls[0].at("id"), notified[3].at("id"));
}

TEST_F(DesktopNotificationsOnTestBus, AClickOnItsWayWhenTheNotificationIsWithdrawnIsDropped) {
  auto& service = start_service();
  DesktopNotifications notifications(application());
  int clicks = 0;
  notifications.show("page-1", "Clicked and closed", "", [&] { ++clicks; });
  const auto notified = wait_notified(1);
  ASSERT_EQ(notified.size(), 1u);
  iterate_for(300ms);  // the service's answer arrives
  // The click is sent now; this main context sees it only after the withdrawal.
  ASSERT_TRUE(service.invoke_action(notified[0].at("id"), "default"));
  notifications.withdraw("page-1");
  iterate_for(500ms);
  EXPECT_EQ(clicks, 0);
}

TEST_F(DesktopNotificationsOnTestBus, ShowingAnIdAgainReplacesWhatItShows) {
  auto& service = start_service();
  DesktopNotifications notifications(application());
  std::vector<std::string> clicked;
  // Again once shown: in place.
  notifications.show("page-1", "One", "", [&] { clicked.push_back("one"); });
  ASSERT_EQ(wait_notified(1).size(), 1u);
  iterate_for(300ms);
  notifications.show("page-1", "Two", "", [&] { clicked.push_back("two"); });
  // Again while the first is on its way: the first is closed when it arrives.
  notifications.show("page-2", "Three", "", [&] { clicked.push_back("three"); });
  notifications.show("page-2", "Four", "", [&] { clicked.push_back("four"); });
  const auto notified = wait_notified(4);
  ASSERT_EQ(notified.size(), 4u);
  EXPECT_EQ(notified[1].at("replaces_id"), notified[0].at("id"));
  EXPECT_EQ(notified[1].at("id"), notified[0].at("id"));
  ASSERT_TRUE(iterate_until([&] { return service.shown().size() == 2; }, kPatience));
  iterate_for(300ms);
  EXPECT_EQ(service.shown(), (std::set<std::uint32_t>{notified[0].at("id"), notified[3].at("id")}));

  for (const auto id : service.shown()) ASSERT_TRUE(service.invoke_action(id, "default"));
  ASSERT_TRUE(iterate_until([&] { return clicked.size() == 2; }, kPatience));
  EXPECT_EQ(clicked, (std::vector<std::string>{"two", "four"}));
}

TEST_F(DesktopNotificationsOnTestBus, AClickMayWithdrawTheNotificationItCameFrom) {
  auto& service = start_service();
  DesktopNotifications notifications(application());
  int clicks = 0;
  notifications.show("page-1", "Close me", "", [&] {
    ++clicks;
    notifications.withdraw("page-1");
  });
  const auto notified = wait_notified(1);
  ASSERT_EQ(notified.size(), 1u);
  ASSERT_TRUE(service.invoke_action(notified[0].at("id"), "default"));
  ASSERT_TRUE(iterate_until([&] { return clicks == 1; }, kPatience));
}

TEST_F(DesktopNotificationsOnTestBus, AFailingServiceLeavesLaterNotificationsWorking) {
  DesktopNotifications notifications(application());
  // No service on the bus: nothing waits, nothing is shown.
  notifications.show("page-1", "Into the void", "", [] {});
  iterate_for(500ms);

  // A service that fails every call: the notification is not shown, as if closed.
  start_service({NotifyAnswer::error});
  bool closed = false;
  notifications.show("page-2", "Refused", "", [] {}, {}, [&] { closed = true; });
  const auto refused = wait_notified(1);
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].at("summary"), "Refused");
  EXPECT_TRUE(refused[0].at("id").is_null());
  EXPECT_TRUE(iterate_until([&] { return closed; }, kPatience));

  // A working one.
  auto& service = start_service();
  notifications.show("page-3", "Shown", "", [] {});
  const auto shown = wait_notified(1);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].at("summary"), "Shown");
  int clicks = 0;
  notifications.show("page-4", "Clickable", "", [&] { ++clicks; });
  const auto both = wait_notified(2);
  ASSERT_EQ(both.size(), 2u);
  ASSERT_TRUE(service.invoke_action(both[1].at("id"), "default"));
  EXPECT_TRUE(iterate_until([&] { return clicks == 1; }, kPatience));
}

TEST_F(DesktopNotificationsOnTestBus, ACopyWithoutABusConnectionSendsNothing) {
  auto& service = start_service();
  // Registered as the host registers a copy whose bus did not answer: without ever
  // asking for the bus (the first in this process to register, so that no shared
  // connection exists yet). Asking now would block on such a bus.
  auto unconnected = adopt(g_application_new("local.corvantest.Unconnected", G_APPLICATION_NON_UNIQUE));
  const auto cancelled = adopt(g_cancellable_new());
  g_cancellable_cancel(cancelled.get());
  g_application_register(unconnected.get(), cancelled.get(), nullptr);
  ASSERT_TRUE(g_application_get_is_registered(unconnected.get()));
  ASSERT_EQ(g_application_get_dbus_connection(unconnected.get()), nullptr);
  {
    DesktopNotifications notifications(unconnected.get());
    notifications.show("page-1", "Unsent", "", [] {});
    notifications.withdraw("page-1");
  }

  // The connected application's notification arrives alone.
  DesktopNotifications notifications(application());
  notifications.show("page-1", "Sent", "", [] {});
  const auto notified = wait_notified(1);
  iterate_for(300ms);
  ASSERT_EQ(calls_named(service, "Notify").size(), 1u);
  EXPECT_EQ(notified[0].at("summary"), "Sent");
}

}  // namespace
}  // namespace corvan::gtk
