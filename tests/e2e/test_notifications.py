"""Notifications of the site's pages on the desktop: the site origin may show them
from its first page, every other origin is denied, the desktop's service gets them
as the program's own, a click brings back the window whose page showed it, and one
that the desktop closes is closed for the page."""
import json
import time
import unittest
import urllib.parse

from harness import CONFIG, PRODUCT_NAME, E2ETestCase, wait_until
from notifications import NotificationService

CHART = "/terminal/popout/chart"

# Both permission readings of a page; a request that stays pending for 15 s counts
# as "pending" (the page would wait for ever).
PERMISSION = """
const pending = new Promise((resolve) => setTimeout(() => resolve("pending"), 15000));
let requested;
try { requested = await Promise.race([Notification.requestPermission(), pending]); }
catch (e) { requested = "threw: " + e; }
return [Notification.permission, requested];
"""


def notify(title, body, name="__notification"):
    """Script that shows a notification, keeps it as window[name] and counts its clicks."""
    return f"""
window.{name}Clicks = 0;
const shown = new Notification({title!r}, {{body: {body!r}}});
shown.onclick = () => {{ window.{name}Clicks += 1; }};
window.{name} = shown;
return true;
"""


# A button over the page's whole viewport whose click asks for the permission: a
# request with a user gesture, which the engine passes on to the program.
ASK_ON_CLICK = """
const button = document.createElement("button");
button.textContent = "ask";
button.style.cssText = "position:fixed;left:0;top:0;width:100vw;height:100vh;z-index:99999";
button.onclick = () => {
  Notification.requestPermission().then((answer) => { window.__asked = answer; },
                                        (e) => { window.__asked = "threw: " + e; });
};
document.body.append(button);
return true;
"""


def hidden(x, window):
    return "_NET_WM_STATE_HIDDEN" in x.atoms(window.id, "_NET_WM_STATE")


class Notifications(E2ETestCase):
    def minimise(self, window):
        self.x.minimize(window.id)
        wait_until(lambda: hidden(self.x, window), 30, f"{window.title!r} to be minimised")

    def open_popout(self, page, key, title):
        self.assert_invoke(page, "open_popout",
                           {"key": key, "path": f"{CHART}?key={key}", "title": title}, ("ok", None))

    def test_the_site_notifies_as_the_program_itself(self):
        app = self.start_app()
        service = NotificationService(app)
        window, page = app.wait_main()
        app.wait_stable_geometry(window)
        # Granted ahead: already on the first page, and a request does not ask, with
        # a user gesture or without.
        self.assertEqual(page.run(PERMISSION), ["granted", "granted"])
        page.run(ASK_ON_CLICK)
        self.x.click(window.id, 100, 100)
        self.assertEqual(wait_until(lambda: page.run("return window.__asked || null"), 60,
                                    "the answer to a request made by a click"), "granted")
        # The old callback form answers too.
        self.assertEqual(page.run("return await new Promise((resolve) => Notification.requestPermission(resolve))"),
                         "granted")

        page.run(notify("Order filled", "Bought 0.5 BTC at 42 000 USDT"))
        shown = service.wait_notified(1)[0]
        self.assertEqual(shown["summary"], "Order filled")
        self.assertEqual(shown["body"], "Bought 0.5 BTC at 42 000 USDT")
        self.assertEqual(shown["app_name"], PRODUCT_NAME)
        self.assertEqual(shown["hints"].get("desktop-entry"), CONFIG["bundle_id"])
        self.assertEqual(shown["actions"][:2], ["default", ""])

        # A notification the page closes is withdrawn from the desktop.
        page.run("window.__notification.close(); return true;")
        closed = wait_until(lambda: service.calls("CloseNotification"), 60, "the notification to be withdrawn")
        self.assertEqual([c["id"] for c in closed], [shown["id"]])

        # One of the same tag takes the place of the one before, also when it follows
        # at once (before the service has answered for the first).
        page.run("new Notification('BTC 41 000', {tag: 'price'});"
                 "new Notification('BTC 42 000', {tag: 'price'}); return true;")
        first, second = service.wait_notified(3)[1:3]
        self.assertEqual((first["summary"], second["summary"]), ("BTC 41 000", "BTC 42 000"))
        wait_until(lambda: first["id"] in [c["id"] for c in service.calls("CloseNotification")], 60,
                   "the replaced notification to be withdrawn")
        time.sleep(1)
        self.assertNotIn(second["id"], [c["id"] for c in service.calls("CloseNotification")])

        # A pop-out's page may notify as well.
        self.open_popout(page, "alerts", "Alerts")
        popout = app.wait_popout_page(CHART, "key=alerts")
        self.assertEqual(popout.run(PERMISSION), ["granted", "granted"])
        popout.run(notify("Price alert", "ETH above 3 000"))
        self.assertEqual(service.wait_notified(4)[3]["summary"], "Price alert")

    def test_other_origins_are_denied(self):
        app = self.start_app()
        service = NotificationService(app)
        window, page = app.wait_main()
        app.wait_stable_geometry(window)
        other = f"127.0.0.1:{self.site.other_port}"

        # A frame of another origin in a page of the site.
        frame_url = f"http://{other}/e2e/frame"
        since = time.monotonic()
        page.run_nowait("location.href = '/terminal/e2e/frame-host?src=' + encodeURIComponent(%r);" % frame_url)
        host_page = self.site.wait_page("/terminal/e2e/frame-host", since=since)
        frame = self.site.wait_page("/e2e/frame", host=other, top=False, since=since)
        self.assert_denied(frame, window)
        self.assertEqual(host_page.run(PERMISSION), ["granted", "granted"])
        page = host_page

        # Pages of other origins in the main window: same host on another port,
        # another host on the same port.
        for url in (f"http://{other}/terminal", f"http://localhost:{self.site.port}/terminal"):
            with self.subTest(url=url):
                since = time.monotonic()
                page.run_nowait(f"location.href = {url!r};")
                target = urllib.parse.urlsplit(url)
                page = self.site.wait_page(target.path, host=target.netloc, since=since)
                self.assert_denied(page, window)

        # Back on the site, a notification gets through, and it is the only one.
        since = time.monotonic()
        page.run_nowait(f"location.href = {CONFIG['origin'] + '/terminal'!r};")
        home = self.site.wait_page("/terminal", host=f"127.0.0.1:{self.site.port}", since=since)
        home.run(notify("From the site", ""))
        service.wait_notified(1)
        time.sleep(1)
        self.assertEqual([n["summary"] for n in service.notified()], ["From the site"])

    def assert_denied(self, page, window):
        permission, requested = page.run(PERMISSION)
        self.assertNotEqual(permission, "granted")
        self.assertEqual(requested, "denied")
        # Asked with a user gesture, the engine passes the request on: still denied.
        page.run(ASK_ON_CLICK)
        self.x.click(window.id, 100, 100)
        self.assertEqual(wait_until(lambda: page.run("return window.__asked || null"), 60,
                                    "the answer to a request made by a click"), "denied")
        self.assertNotEqual(page.run("return Notification.permission"), "granted")
        # Showing anyway neither throws nor reaches the desktop.
        page.run(notify("Not allowed", "from " + page.href))

    def test_a_click_brings_back_the_minimised_main_window_and_runs_the_page_handler(self):
        app = self.start_app()
        service = NotificationService(app)
        window, page = app.wait_main()
        app.wait_stable_geometry(window)
        page.run(notify("Order filled", "Click me"))
        shown = service.wait_notified(1)[0]
        self.minimise(window)

        service.click(shown["id"])
        wait_until(lambda: not hidden(self.x, window), 60, "the main window to be shown again")
        wait_until(lambda: self.x.active_window() == window.id, 60, "the main window to have the focus")
        wait_until(lambda: page.run("return window.__notificationClicks") == 1, 60,
                   "the page's click handler to run")

    def test_a_click_goes_to_the_popout_whose_page_showed_it(self):
        app = self.start_app()
        service = NotificationService(app)
        main, page = app.wait_main()
        self.open_popout(page, "alerts", "Alerts")
        window = app.wait_window("Alerts")
        app.wait_stable_geometry(window)
        popout = app.wait_popout_page(CHART, "key=alerts")
        popout.run(notify("Price alert", "from the pop-out"))
        page.run(notify("Order filled", "from the main window"))
        from_popout, from_main = service.wait_notified(2)
        self.assertEqual(from_popout["summary"], "Price alert")
        self.minimise(window)
        self.minimise(main)

        service.click(from_popout["id"])
        wait_until(lambda: not hidden(self.x, window), 60, "the pop-out to be shown again")
        wait_until(lambda: popout.run("return window.__notificationClicks") == 1, 60,
                   "the pop-out page's click handler to run")
        self.assertEqual(page.run("return window.__notificationClicks"), 0)
        self.assertTrue(hidden(self.x, main), "the main window came back for the pop-out's notification")

        # A window that is gone takes its page's notifications with it; a click that
        # comes late does nothing, and the program runs on.
        popout.run(notify("Second alert", "from the pop-out, again"))
        late = service.wait_notified(3)[2]
        self.x.close(window.id)
        app.wait_window_gone(window)
        wait_until(lambda: late["id"] in [c["id"] for c in service.calls("CloseNotification")], 60,
                   "the closed pop-out's notification to be withdrawn")
        self.assertTrue(app.running())
        self.assertEqual(page.run("return window.__notificationClicks"), 0)

    def test_a_notification_closed_on_the_desktop_is_closed_for_the_page(self):
        app = self.start_app()
        service = NotificationService(app)
        _, page = app.wait_main()
        titles = ["Dismissed", "Expired", "Clicked", "Open"]
        page.run("""
            window.__closes = [];
            window.__shown = {};
            for (const title of %s) {
              const shown = new Notification(title, {body: "BTC <b>42 000</b> & rising"});
              shown.onclose = () => window.__closes.push(title);
              window.__shown[title] = shown;
            }
            return true;
        """ % json.dumps(titles))
        dismissed, expired, clicked, still_open = service.wait_notified(4)
        self.assertEqual(dismissed["body"], "BTC <b>42 000</b> & rising")  # a server without markup
        service.dismiss(dismissed["id"])
        service.dismiss(expired["id"], reason=1)
        service.click(clicked["id"])
        wait_until(lambda: sorted(page.run("return window.__closes")) == ["Clicked", "Dismissed", "Expired"], 60,
                   "the page to see its notifications closed")
        # Once each, and the one still on the desktop stays open for the page.
        time.sleep(1)
        self.assertEqual(sorted(page.run("return window.__closes")), ["Clicked", "Dismissed", "Expired"])
        self.assertEqual(service.calls("CloseNotification"), [])
        # The page may still close what the desktop closed: nothing reaches the desktop.
        page.run("for (const shown of Object.values(window.__shown)) shown.close(); return true;")
        closed = wait_until(lambda: service.calls("CloseNotification"), 60, "the open one to be withdrawn")
        time.sleep(1)
        self.assertEqual([c["id"] for c in service.calls("CloseNotification")], [still_open["id"]])
        self.assertEqual([c["id"] for c in closed], [still_open["id"]])
        self.assertTrue(app.running())

    def test_a_restarted_service_takes_ours_with_it_and_its_new_numbers_reach_only_their_program(self):
        app = self.start_app()
        service = NotificationService(app)
        window, page = app.wait_main()
        app.wait_stable_geometry(window)
        page.run("""
            window.__closes = [];
            window.__clicks = [];
            window.__show = (title) => {
              const shown = new Notification(title, {body: "BTC above 42 000"});
              shown.onclose = () => window.__closes.push(title);
              shown.onclick = () => window.__clicks.push(title);
              window.__shown = shown;
            };
            window.__show("Price alert");
            return true;
        """)
        old = service.wait_notified(1)[0]
        time.sleep(1)  # the service's answer has reached the program
        self.minimise(window)

        # The desktop restarts its notification service: what it showed is gone.
        service.stop()
        wait_until(lambda: page.run("return window.__closes") == ["Price alert"], 60,
                   "the page to see its notification closed")
        restarted = NotificationService(app, name="restarted-service")
        # It numbers from 1 again: another program's notification takes our old number.
        other = restarted.notify_as_another_program("Backup finished")
        self.assertEqual(other, old["id"])
        restarted.click(other)
        time.sleep(2)
        self.assertEqual(page.run("return window.__clicks"), [])
        self.assertTrue(hidden(self.x, window), "another program's notification raised the window")
        # The page may still close the old one: nothing reaches the new service.
        page.run("window.__shown.close(); return true;")

        # Ours work as before: shown (in place of nothing), clicked, closed.
        page.run('window.__show("Order filled"); return true;')
        ours = restarted.wait_notified(2)[1]
        self.assertEqual((ours["summary"], ours["replaces_id"]), ("Order filled", 0))
        time.sleep(1)
        restarted.click(ours["id"])
        wait_until(lambda: not hidden(self.x, window), 60, "the main window to be shown again")
        wait_until(lambda: page.run("return window.__clicks") == ["Order filled"], 60,
                   "the page's click handler to run")
        wait_until(lambda: page.run("return window.__closes") == ["Price alert", "Order filled"], 60,
                   "the clicked notification to be closed for the page")
        self.assertEqual(restarted.calls("CloseNotification"), [])

    def test_without_a_working_service_pages_neither_wait_nor_fail(self):
        app = self.start_app()
        _, page = app.wait_main()
        # No service on the bus at all.
        self.assertEqual(page.run(PERMISSION), ["granted", "granted"])
        self.assertTrue(page.run(notify("Nobody listens", "")))
        self.assertEqual(page.run("window.__notification.close(); return Notification.permission"),
                         "granted")

        # A service that fails every notification.
        service = NotificationService(app, fail=True)
        self.assertTrue(page.run(notify("Refused", "")))
        self.assertEqual(service.wait_notified(1)[0]["id"], None)
        self.assertEqual(page.run("window.__notification.close(); return true"), True)
        self.assert_invoke(page, "get_app_icon", {}, ("ok", "light"))
        self.assertTrue(app.running())


if __name__ == "__main__":
    unittest.main()
