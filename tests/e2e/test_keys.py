"""The program's own keys, typed into its windows: Ctrl+Q quits, Ctrl+W closes the
focused window as its close button does, F11 toggles that window's full screen.
They work before the page sees them, even on a page that keeps every key for itself,
and every other key reaches the page."""
import time
import unittest

from harness import PRODUCT_NAME, E2ETestCase, read_bytes, wait_until

CHART = "/terminal/popout/chart"
FULL_SCREEN = "_NET_WM_STATE_FULLSCREEN"

# Records the keys the page receives, and keeps each one from the browser's default
# handling, as a page with shortcuts of its own does. The program's keys must work
# all the same, because they never reach the page.
RECORD_KEYS = """
window.__e2eKeys = [];
window.addEventListener('keydown', (event) => {
  event.preventDefault();
  if (['Control', 'Shift', 'Alt', 'Meta'].includes(event.key)) return;
  window.__e2eKeys.push((event.ctrlKey ? 'Control+' : '') + event.key);
}, true);
return true;
"""


class Keys(E2ETestCase):
    def keys_seen(self, page):
        return page.run("return window.__e2eKeys")

    def full_screen(self, window):
        return FULL_SCREEN in self.x.atoms(window.id, "_NET_WM_STATE")

    def test_f11_toggles_the_focused_windows_full_screen_and_the_page_keeps_other_keys(self):
        app = self.start_app()
        main, page = app.wait_main()
        popout, popout_page = self.open_chart_popout(app, page, "full", "Full")
        for recorder in (page, popout_page):
            self.assertTrue(recorder.run(RECORD_KEYS))

        for window, recorder, other in ((popout, popout_page, main), (main, page, popout)):
            with self.subTest(window=window.title):
                self.x.press(window.id, "x", "ctrl+k", "F9")
                wait_until(lambda: self.keys_seen(recorder) == ["x", "Control+k", "F9"], 30,
                           "the page to receive the other keys")

                self.x.press(window.id, "F11")
                wait_until(lambda: self.full_screen(window), 30, "the window to be full screen")
                self.assertFalse(self.full_screen(other), "F11 acts on the focused window only")
                self.x.press(window.id, "F11")
                wait_until(lambda: not self.full_screen(window), 30, "the window to leave full screen")

                # A key typed after F11 has reached the page: F11 would be there before it.
                self.x.press(window.id, "z")
                wait_until(lambda: self.keys_seen(recorder)[-1:] == ["z"], 30, "the last key")
                self.assertEqual(self.keys_seen(recorder), ["x", "Control+k", "F9", "z"])
                self.assertTrue(app.running())

    def test_a_popout_quit_in_full_screen_comes_back_at_its_normal_place(self):
        app = self.start_app()
        main, page = app.wait_main()
        popout, _ = self.open_chart_popout(app, page, "full", "Full")
        normal = app.wait_stable_geometry(popout)
        saved = wait_until(lambda: (app.popouts() or {}).get("full", {}).get("x") is not None and
                           app.popouts()["full"], 30, "the pop-out's place in its record")

        self.x.press(popout.id, "F11")
        wait_until(lambda: self.full_screen(popout), 30, "the pop-out to be full screen")
        full = app.wait_stable_geometry(popout)
        self.assertNotEqual(full, normal)
        # Past the window's settle check: full screen is not saved as its place.
        time.sleep(1.5)
        self.assertEqual(app.popouts()["full"], saved)

        self.x.press(popout.id, "ctrl+q")
        self.assertEqual(app.wait_exit(60), 0)
        self.assertEqual(app.popouts()["full"], saved)
        app = self.start_app(home=app.home)
        app.wait_main()
        back = app.wait_window("Full")
        self.assertEqual(app.wait_stable_geometry(back), normal)
        self.assertFalse(self.full_screen(back))

    def test_ctrl_w_on_a_popout_closes_it_and_forgets_it(self):
        app = self.start_app()
        main, page = app.wait_main()
        shut, shut_page = self.open_chart_popout(app, page, "shut", "Shut")
        keep, _ = self.open_chart_popout(app, page, "keep", "Keep")
        self.assertTrue(shut_page.run(RECORD_KEYS))

        self.x.press(shut.id, "ctrl+w")
        app.wait_window_gone(shut)
        wait_until(lambda: "shut" not in app.popouts(), 30, "the closed pop-out's record to go")
        self.assertEqual(sorted(app.popouts()), ["keep"])
        self.assertTrue(app.running())
        self.assertEqual(sorted(w.title for w in app.windows()), sorted([PRODUCT_NAME, "Keep"]))
        self.assert_invoke(page, "list_popouts", {}, ("ok", [
            {"key": "keep", "onTop": None, "open": True, "path": f"{CHART}?key=keep", "title": "Keep"}]))

        # Closed by the user, it stays closed; the one left open comes back.
        app = self.restart(app)
        app.wait_main()
        app.wait_window("Keep")
        time.sleep(2)  # time for a wrongly restored window to appear
        self.assertEqual(sorted(w.title for w in app.windows()), sorted([PRODUCT_NAME, "Keep"]))

    def test_ctrl_w_on_the_main_window_acts_as_its_close_button(self):
        app = self.start_app()
        main, page = app.wait_main()
        popout, popout_page = self.open_chart_popout(app, page, "on", "Still here")
        self.assertTrue(page.run(RECORD_KEYS))
        app.wait_stable_geometry(main)
        before = read_bytes(app.popouts_path)

        # With a pop-out open, closing the main window leaves the program running.
        self.x.press(main.id, "ctrl+w")
        app.wait_window_gone(main)
        self.assertTrue(app.running())
        self.assertEqual([w.title for w in app.windows()], ["Still here"])
        self.assertEqual(read_bytes(app.popouts_path), before, "closing main changed popouts.json")

        # The pop-out is the last window now: closing it ends the program normally.
        self.x.press(popout.id, "ctrl+w")
        self.assertEqual(app.wait_exit(60), 0)
        self.assertEqual(read_bytes(app.popouts_path), b"{}")

    def test_ctrl_q_ends_the_program_with_status_0_and_keeps_the_popouts(self):
        app = self.start_app()
        main, page = app.wait_main()
        first, first_page = self.open_chart_popout(app, page, "one", "One")
        self.open_chart_popout(app, page, "two", "Two")
        self.assertTrue(first_page.run(RECORD_KEYS))
        wait_until(lambda: sorted(app.popouts() or {}) == ["one", "two"], 30, "both records")
        saved = app.popouts()

        self.x.press(first.id, "ctrl+q")
        self.assertEqual(app.wait_exit(60), 0)
        # No window got a close request: both records stay as they were.
        self.assertEqual(app.popouts(), saved)

        app = self.start_app(home=app.home)
        app.wait_main()
        app.wait_window("One")
        app.wait_window("Two")


if __name__ == "__main__":
    unittest.main()
