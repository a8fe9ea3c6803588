"""Who may call the commands: only the program's windows, and only while they show
a page of the site's origin. Every refused call must leave the state untouched."""
import os
import time
import unittest
import urllib.parse

from harness import CONFIG, E2ETestCase, wait_until

# One valid call of each command; each would change or read state if it ran.
EVERY_COMMAND = [
    ("open_popout", {"key": "x", "path": "/terminal/popout/chart?key=x", "title": "Refused"}),
    ("close_popout", {"key": "*"}),
    ("list_popouts", {}),
    ("restore_popouts", {}),
    ("set_popout_on_top", {"key": "x", "onTop": True}),
    ("get_app_icon", {}),
    ("set_app_icon", {"variant": "dark"}),
]

# A frame's own attempts to reach the program: the page API is not in the frame, the
# top window's is out of reach, and messages posted to the handler directly lack the
# token that only the top frame's script holds.
FRAME_ATTEMPTS = r"""
const outcome = {corvanType: typeof window.corvan};
try { outcome.topCorvan = typeof window.top.corvan; } catch (e) { outcome.topCorvan = "blocked"; }
const handlers = window.webkit && window.webkit.messageHandlers;
const handler = handlers && handlers.corvan;
outcome.posts = [];
if (handler) {
  for (const token of [undefined, "", "0".repeat(32)]) {
    const message = {command: "set_app_icon", args: {variant: "dark"}};
    if (token !== undefined) message.token = token;
    for (const body of [JSON.stringify(message), message]) {
      try { outcome.posts.push(["resolved", await handler.postMessage(body)]); }
      catch (e) { outcome.posts.push(["rejected", String(e && e.message !== undefined ? e.message : e)]); }
    }
  }
}
return outcome;
"""


class AccessCheck(E2ETestCase):
    def assert_nothing_saved(self, app):
        self.assertFalse(os.path.exists(app.state_dir), "a refused call changed the state")

    def test_pages_of_other_origins_in_the_main_window_are_refused(self):
        port = self.site.port
        for url in (f"http://localhost:{port}/terminal",              # another host, same port
                    f"http://127.0.0.1:{self.site.other_port}/terminal"):  # same host, another port
            with self.subTest(url=url):
                app = self.start_app()
                try:
                    self.check_refused_after_navigation(app, url)
                finally:
                    app.stop()

    def check_refused_after_navigation(self, app, url):
        _, page = app.wait_main()
        page.run_nowait(f"location.href = {url!r};")
        target = urllib.parse.urlsplit(url)
        foreign = self.site.wait_page(target.path, host=target.netloc, since=app.started_at)
        # The page API is there (the program's script runs in every top page), so
        # each refusal below comes from the access check.
        self.assertEqual(foreign.run("return typeof window.corvan.invoke"), "function")
        for command, args in EVERY_COMMAND:
            self.assert_refused(foreign, command, args)
        self.assertEqual(len(app.windows()), 1, "a refused open_popout opened a window")
        self.assert_nothing_saved(app)

        # Back on the site's origin the same window may call again.
        back = time.monotonic()
        foreign.run_nowait(f"location.href = {CONFIG['origin'] + '/terminal'!r};")
        home = self.site.wait_page("/terminal", since=back)
        self.assert_invoke(home, "get_app_icon", {}, ("ok", "light"))

    def test_a_cross_origin_frame_is_refused(self):
        app = self.start_app()
        _, page = app.wait_main()
        frame_url = f"http://127.0.0.1:{self.site.other_port}/e2e/frame"
        page.run_nowait("location.href = '/terminal/e2e/frame-host?src=' + encodeURIComponent(%r);" % frame_url)
        host_page = self.site.wait_page("/terminal/e2e/frame-host", since=app.started_at)
        frame = self.site.wait_page("/e2e/frame", host=f"127.0.0.1:{self.site.other_port}", top=False,
                                    since=app.started_at)

        outcome = frame.run(FRAME_ATTEMPTS)
        self.assertEqual(outcome["corvanType"], "undefined")
        self.assertEqual(outcome["topCorvan"], "blocked")
        for result, value in outcome["posts"]:
            self.assertEqual(result, "rejected", f"a frame's message was answered: {value!r}")
        self.assert_nothing_saved(app)
        # The top page of the site in the same window still may call.
        self.assert_invoke(host_page, "get_app_icon", {}, ("ok", "light"))

    def test_pages_cannot_open_windows_of_their_own(self):
        """Only the main window and pop-outs may call. The program never builds any
        other window: a page's window.open (here after a real click, so that no
        pop-up blocker is involved) gives no window, so no third kind of window
        exists from which a call could be tried."""
        app = self.start_app()
        window, page = app.wait_main()
        app.wait_stable_geometry(window)
        page.run("""
            const button = document.createElement("button");
            button.id = "e2e-open";
            button.textContent = "open";
            button.style.cssText = "position:fixed;left:0;top:0;width:300px;height:200px;z-index:99999";
            button.onclick = () => {
              window.__opened = window.open("/terminal/popout/chart?key=wo", "_blank");
              window.__clicked = true;
            };
            document.body.append(button);
        """)
        self.x.click(window.id, 100, 100)
        wait_until(lambda: page.run("return window.__clicked === true"), 60, "the click on the page")
        if page.run("return window.__opened === null"):
            self.assertEqual(len(app.windows()), 1)
            self.assertIsNone(self.site.find_page("/terminal/popout/chart", query="key=wo"))
        else:
            opened = self.site.wait_page("/terminal/popout/chart", query="key=wo", since=app.started_at)
            for command, args in EVERY_COMMAND:
                self.assert_refused(opened, command, args)
            self.assert_nothing_saved(app)


if __name__ == "__main__":
    unittest.main()
