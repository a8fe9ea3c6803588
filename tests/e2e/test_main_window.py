"""The main window: its address, identity towards the site, size and limits."""
import os
import unittest

from harness import CONFIG, PRODUCT_NAME, USER_AGENT, E2ETestCase, wait_until


class MainWindow(E2ETestCase):
    def test_opens_the_terminal_page_under_the_desktop_user_agent(self):
        app = self.start_app()
        window, page = app.wait_main()

        self.assertEqual(page.href, CONFIG["origin"] + "/terminal")
        self.assertEqual(page.run("return navigator.userAgent"), USER_AGENT)
        self.assertEqual(page.run("return typeof window.corvan.invoke"), "function")
        # The site sees the shell's user agent on the page and on everything it loads.
        requests = self.site.requests(since=app.started_at)
        page_requests = [r for r in requests if r.path == "/terminal"]
        self.assertTrue(page_requests)
        self.assertEqual({r.user_agent for r in requests}, {USER_AGENT})
        self.assertEqual(page_requests[0].host, "127.0.0.1:" + str(self.site.port))
        # One window, titled with the product name.
        self.assertEqual([w.title for w in app.windows()], [PRODUCT_NAME])
        self.assertEqual(window.title, PRODUCT_NAME)

    def test_pages_get_the_users_languages_as_language_tags(self):
        # The harness runs every program under LANG=C.UTF-8, as containers and minimal
        # installs do: the page must hear "en-US" there, never "C", or Intl throws.
        cases = [
            ({"LANG": "C.UTF-8"}, "en-US", "en-US"),
            ({"LANG": "de_DE.UTF-8"}, "de-DE", "de-DE,de;q=0.90"),
            ({"LANG": "C.UTF-8", "LANGUAGE": "fr_CH:de"}, "fr-CH",
             "fr-CH,fr;q=0.90,de;q=0.80"),
        ]
        for env, language, accept_language in cases:
            with self.subTest(env=env):
                app = self.start_app(env=env)
                _, page = app.wait_main()
                self.assertEqual(page.run("return navigator.language"), language)
                self.assertEqual(page.run("return navigator.languages[0]"), language)
                # A page formats dates and numbers for it without a RangeError.
                self.assertEqual(page.run("return new Intl.NumberFormat().resolvedOptions().locale"),
                                 language)
                requests = [r for r in self.site.requests(since=app.started_at) if r.path == "/terminal"]
                self.assertTrue(requests)
                self.assertEqual({r.accept_language for r in requests}, {accept_language})
                app.quit()

    def test_opens_centred_at_1440_by_900(self):
        app = self.start_app()
        window, _ = app.wait_main()
        x, y, width, height = app.wait_stable_geometry(window)
        self.assertEqual((width, height), (1440, 900))
        left, right, top, bottom = self.x.frame_extents(window.id)
        screen_w, screen_h = self.x.screen_size()
        frame_centre = (x + (left + width + right) / 2, y + (top + height + bottom) / 2)
        # Centred: the window's middle is the screen's, give or take the frame.
        self.assertLessEqual(abs(frame_centre[0] - screen_w / 2), max(left, right) + 2)
        self.assertLessEqual(abs(frame_centre[1] - screen_h / 2), max(top, bottom) + 2)

    def test_cannot_be_made_smaller_than_1100_by_700(self):
        app = self.start_app()
        window, _ = app.wait_main()
        app.wait_stable_geometry(window)
        self.assertEqual(self.x.min_size_hint(window.id), (1100, 700))

        self.x.resize(window.id, 800, 500)
        wait_until(lambda: self.x.geometry(window.id)[2:] != (1440, 900), 60, "the resize")
        self.assertEqual(app.wait_stable_geometry(window)[2:], (1100, 700))

        # Larger sizes are taken as asked; the maximum is not limited.
        self.x.resize(window.id, 1600, 1000)
        wait_until(lambda: self.x.geometry(window.id)[2:] == (1600, 1000), 60, "the resize to 1600x1000")

    def test_a_first_start_writes_no_state(self):
        app = self.start_app()
        _, page = app.wait_main()
        # A round trip through the program after start-up: get_app_icon only reads.
        self.assert_invoke(page, "get_app_icon", {}, ("ok", "light"))
        self.assertFalse(os.path.exists(app.state_dir), "start-up created the state directory")


if __name__ == "__main__":
    unittest.main()
