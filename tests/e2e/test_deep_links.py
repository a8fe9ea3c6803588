"""Sign-in hand-off: a corvan:// URL given at start or by a later launch makes the
main window load the site's /auth/desktop page with the vetted parameters only."""
import time
import unittest

from harness import PRODUCT_NAME, USER_AGENT, E2ETestCase, wait_until


class DeepLinks(E2ETestCase):
    def auth_requests(self, since):
        return [r.query for r in self.site.requests("/auth/desktop", since=since)]

    def test_a_start_up_url_loads_the_hand_off_page(self):
        started = time.monotonic()
        app = self.start_app("corvan://signin?code=abc&next=/terminal/markets&x=1#frag")
        page = self.site.wait_page("/auth/desktop", since=started)
        self.assertEqual(page.url.query, "code=abc&next=%2Fterminal%2Fmarkets")
        self.assertEqual(self.auth_requests(started), ["code=abc&next=%2Fterminal%2Fmarkets"])
        self.assertEqual({r.user_agent for r in self.site.requests("/auth/desktop")}, {USER_AGENT})
        # It is the main window that went there, and the hand-off page shows what came.
        self.assertEqual([w.title for w in app.windows()], [PRODUCT_NAME])
        shown = page.run("return document.getElementById('params').textContent")
        self.assertEqual(shown, "codeabcnext/terminal/markets")
        # The page keeps the main window's right to call the program.
        self.assert_invoke(page, "get_app_icon", {}, ("ok", "light"))

    def test_a_start_up_url_is_handed_off_after_the_saved_pop_outs_are_open(self):
        app = self.start_app()
        _, page = app.wait_main()
        titles = ["Saved one", "Saved two"]
        for key, title in zip(("one", "two"), titles):
            self.assert_invoke(page, "open_popout", {"key": key, "path": f"/terminal/popout/chart?key={key}",
                                                     "title": title}, ("ok", None))
            app.wait_window(title)

        started = time.monotonic()
        app = self.restart(app, "corvan://signin?code=after")
        page = self.site.wait_page("/auth/desktop", since=started)
        self.assertEqual(page.url.query, "code=after")
        main = app.wait_window(PRODUCT_NAME)
        for title in titles:
            app.wait_window(title)
        # The hand-off ends by focusing the main window. Had it come before the saved
        # pop-outs opened, the window manager would have given the focus to the last
        # of them, which it does for every new window.
        wait_until(lambda: self.x.active_window() == main.id, 30, "the main window to have the focus")
        time.sleep(1)
        self.assertEqual(self.x.active_window(), main.id)
        self.assertEqual(self.auth_requests(started), ["code=after"])

    def test_a_later_launch_hands_its_url_to_the_running_copy(self):
        app = self.start_app()
        _, page = app.wait_main()
        before = time.monotonic()

        status, _, stderr = app.second_launch()
        self.assertEqual(status, 0, stderr)
        status, _, stderr = app.second_launch("corvan://x?next=/terminal/popout&code=zz&code=" + "y" * 81)
        self.assertEqual(status, 0, stderr)

        page = self.site.wait_page("/auth/desktop", since=before)
        self.assertEqual(page.url.query, "next=%2Fterminal%2Fpopout&code=zz")
        # Only the launch with a URL navigated; no launch opened a window.
        self.assertEqual(self.auth_requests(before), ["next=%2Fterminal%2Fpopout&code=zz"])
        self.assertEqual([w.title for w in app.windows()], [PRODUCT_NAME])
        self.assertTrue(app.running())

    def test_a_hand_off_to_a_page_that_never_answers_does_not_hold_back_the_next(self):
        app = self.start_app()
        _, page = app.wait_main()
        before = time.monotonic()

        status, _, stderr = app.second_launch("corvan://x?code=never-answers")
        self.assertEqual(status, 0, stderr)
        wait_until(lambda: self.auth_requests(before) == ["code=never-answers"], 60,
                   "the first hand-off to reach the site")
        status, _, stderr = app.second_launch("corvan://x?code=after")
        self.assertEqual(status, 0, stderr)

        # The first page never commits; after about 10 s the next hand-off replaces it.
        # (Within 40 s: WebKit itself would wait for ever.)
        page = self.site.wait_page("/auth/desktop", since=before, query="code=after", timeout=40)
        self.assertEqual(self.auth_requests(before), ["code=never-answers", "code=after"])
        self.assertEqual(page.run("return document.getElementById('params').textContent"), "codeafter")
        self.assert_invoke(page, "get_app_icon", {}, ("ok", "light"))


if __name__ == "__main__":
    unittest.main()
