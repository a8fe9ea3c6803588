"""Reload and zoom keys, typed into the program's windows: F5 and Ctrl+R reload the
focused window's page, Ctrl+plus, Ctrl+minus, Ctrl+0 and Ctrl+wheel zoom it. The page
sees the keys first and keeps those it calls preventDefault on. Each window keeps its
zoom: the main window in prefs.json ("mainZoom"), a pop-out in its record ("zoom");
100% is no member at all."""
import os
import time
import unittest

from harness import E2ETestCase, read_bytes, read_json, wait_until

CHART = "/terminal/popout/chart"

# Records the keys and wheel turns the page receives; while keep is true it calls
# preventDefault on each key, as a page with shortcuts of its own does.
RECORD_INPUT = """
window.__e2eKeep = %s;
window.__e2eKeys = [];
if (window.__e2eWheels === undefined) {
  window.__e2eWheels = 0;
  window.addEventListener('keydown', (event) => {
    if (['Control', 'Shift', 'Alt', 'Meta'].includes(event.key)) return;
    if (window.__e2eKeep) event.preventDefault();
    window.__e2eKeys.push((event.ctrlKey ? 'Control+' : '') + (event.shiftKey ? 'Shift+' : '') + event.key);
  });
  window.addEventListener('wheel', () => { window.__e2eWheels += 1; });
}
return true;
"""


def record_input(page, keep):
    return page.run(RECORD_INPUT % ("true" if keep else "false"))


def inner_width(page):
    return page.run("return window.innerWidth")


class ReloadAndZoom(E2ETestCase):
    def ctrl_wheel(self, window, button, turns=1):
        """Turns the mouse wheel over the window with Ctrl held (button 4 up, 5 down)."""
        self.x.press(window.id, "Escape")  # the window has the focus
        self.x._run("xdotool", "mousemove", "--window", str(window.id), "200", "200")
        self.x._run("xdotool", "keydown", "ctrl")
        try:
            for _ in range(turns):
                self.x._run("xdotool", "click", str(button))
        finally:
            self.x._run("xdotool", "keyup", "ctrl")

    def reload_with(self, app, window, path, key, query=None):
        """Presses the key and gives the page that the reload loaded."""
        before = time.monotonic()
        self.x.press(window.id, key)
        wait_until(lambda: self.site.requests(path, since=before), 60, f"{key} to request {path} again")
        return self.site.wait_page(path, since=before, query=query)

    def test_f5_and_ctrl_r_reload_the_focused_windows_page(self):
        app = self.start_app()
        main, page = app.wait_main()
        popout, popout_page = self.open_chart_popout(app, page, "re", "Re")

        for key in ("F5", "ctrl+r", "shift+F5", "ctrl+shift+r"):
            with self.subTest(key=key):
                page = self.reload_with(app, main, "/terminal", key)
                self.assertTrue(page.run("return document.readyState !== 'loading'"))

        # In a pop-out, only the pop-out's page loads again.
        before = time.monotonic()
        popout_page = self.reload_with(app, popout, CHART, "F5", query="key=re")
        time.sleep(1)
        self.assertEqual(self.site.requests("/terminal", since=before), [])
        self.assertTrue(app.running())

    def test_a_page_that_keeps_the_keys_gets_them_and_the_program_does_nothing(self):
        app = self.start_app()
        main, page = app.wait_main()
        width = inner_width(page)
        self.assertTrue(record_input(page, keep=True))
        before = time.monotonic()

        keys = ["F5", "ctrl+r", "shift+F5", "ctrl+shift+r", "ctrl+plus", "ctrl+minus", "ctrl+0"]
        self.x.press(main.id, *keys)
        expected = ["F5", "Control+r", "Shift+F5", "Control+Shift+R", "Control+Shift++", "Control+-", "Control+0"]
        wait_until(lambda: page.run("return window.__e2eKeys") == expected, 30, "the page to get every key")
        time.sleep(1.5)  # time for a wrong reload or zoom to show
        self.assertEqual(self.site.requests("/terminal", since=before), [])
        self.assertEqual(inner_width(page), width)
        self.assertIsNone(read_bytes(app.prefs_path), "a kept key saved a zoom")

        # The page that leaves the keys: they reach the program.
        self.assertTrue(record_input(page, keep=False))
        self.x.press(main.id, "ctrl+plus")
        wait_until(lambda: inner_width(page) < width, 30, "the page to zoom in")
        self.assertEqual(page.run("return window.__e2eKeys"), ["Control+Shift++"])

    def test_ctrl_plus_twice_narrows_the_viewport_and_the_main_window_keeps_its_zoom(self):
        app = self.start_app()
        main, page = app.wait_main()
        width = inner_width(page)

        self.x.press(main.id, "ctrl+plus", "ctrl+plus")
        wait_until(lambda: abs(inner_width(page) - width / 1.25) <= 1, 30, "the viewport at 125%")
        self.wait_saved(app.prefs_path, b'{"mainZoom":1.25}')
        # A change of icon keeps the zoom.
        self.assert_invoke(page, "set_app_icon", {"variant": "dark"}, ("ok", "dark"))
        self.wait_saved(app.prefs_path, b'{"appIcon":"dark","mainZoom":1.25}')

        # A reload keeps the zoom, and so does the next start.
        page = self.reload_with(app, main, "/terminal", "F5")
        self.assertLessEqual(abs(inner_width(page) - width / 1.25), 1)
        app = self.restart(app)
        main, page = app.wait_main()
        self.assertLessEqual(abs(inner_width(page) - width / 1.25), 1)

        self.x.press(main.id, "ctrl+minus")
        wait_until(lambda: abs(inner_width(page) - width / 1.1) <= 1, 30, "the viewport at 110%")
        self.wait_saved(app.prefs_path, b'{"appIcon":"dark","mainZoom":1.1}')
        # Back to 100%: no member at all.
        self.x.press(main.id, "ctrl+0")
        wait_until(lambda: inner_width(page) == width, 30, "the viewport at 100%")
        self.wait_saved(app.prefs_path, b'{"appIcon":"dark"}')

    def test_zoom_stops_at_50_and_300_percent(self):
        app = self.start_app()
        main, page = app.wait_main()
        width = inner_width(page)
        self.x.press(main.id, *["ctrl+minus"] * 8)
        wait_until(lambda: abs(inner_width(page) - width / 0.5) <= 1, 30, "the viewport at 50%")
        self.wait_saved(app.prefs_path, b'{"mainZoom":0.5}')
        self.x.press(main.id, *["ctrl+equal"] * 14)
        wait_until(lambda: abs(inner_width(page) - width / 3) <= 1, 30, "the viewport at 300%")
        self.wait_saved(app.prefs_path, b'{"mainZoom":3.0}')

    def test_a_popouts_zoom_comes_back_with_it_and_ctrl_wheel_zooms(self):
        app = self.start_app()
        main, page = app.wait_main()
        popout, popout_page = self.open_chart_popout(app, page, "zz", "Zoomed")
        width = inner_width(popout_page)
        main_width = inner_width(page)
        self.assertTrue(record_input(popout_page, keep=False))
        listed = page.invoke("list_popouts").value

        self.ctrl_wheel(popout, 4, turns=2)
        wait_until(lambda: abs(inner_width(popout_page) - width / 1.25) <= 1, 30, "the pop-out at 125%")
        wait_until(lambda: app.popouts()["zz"].get("zoom") == 1.25, 30, "the zoom in the pop-out's record")
        self.assertEqual(popout_page.run("return window.__e2eWheels"), 0, "Ctrl+wheel reached the page")
        self.x.press(popout.id, "KP_Add")  # without Ctrl: the page's
        self.x.press(popout.id, "ctrl+KP_Add")
        wait_until(lambda: app.popouts()["zz"].get("zoom") == 1.5, 30, "the keypad's plus to zoom")
        self.ctrl_wheel(popout, 5)
        wait_until(lambda: app.popouts()["zz"].get("zoom") == 1.25, 30, "Ctrl+wheel down to zoom out")
        # Each window keeps its own zoom; the commands' view of the record is unchanged.
        self.assertEqual(inner_width(page), main_width)
        self.assertIsNone(read_bytes(app.prefs_path))
        self.assertEqual(page.invoke("list_popouts").value, listed)

        app = self.restart(app)
        app.wait_main()
        popout = app.wait_window("Zoomed")
        popout_page = app.wait_popout_page(CHART, "key=zz")
        self.assertLessEqual(abs(inner_width(popout_page) - width / 1.25), 1)
        record = app.popouts()["zz"]
        self.x.press(popout.id, "ctrl+0")
        wait_until(lambda: inner_width(popout_page) == width, 30, "the pop-out at 100%")
        del record["zoom"]
        wait_until(lambda: app.popouts()["zz"] == record, 30, "the zoom member to go")
        self.assertNotIn(b"zoom", read_bytes(app.popouts_path))

    def test_a_damaged_zoom_opens_at_100_percent(self):
        app = self.start_app()
        main, page = app.wait_main()
        width = inner_width(page)
        app.quit()
        os.makedirs(app.state_dir, exist_ok=True)
        for value in (b'"1.5"', b"-2", b"10", b"null", b'"NaN"'):
            with self.subTest(value=value):
                with open(app.prefs_path, "wb") as f:
                    f.write(b'{"mainZoom":' + value + b"}")
                app = self.start_app(home=app.home)
                _, page = app.wait_main()
                self.assertEqual(inner_width(page), width)
                app.quit()


if __name__ == "__main__":
    unittest.main()
