"""Where windows open: the main window comes back as it was left (size, place,
maximized), a saved place that no monitor shows is brought back, and new pop-outs
without a saved place cascade instead of covering one another."""
import os
import unittest

from harness import CONFIG, E2ETestCase, read_json, wait_until

CHART = "/terminal/popout/chart"


class MainWindowPlaces(E2ETestCase):
    def write_prefs(self, text):
        """prefs.json in the state directory of the test's home, before the program starts."""
        state_dir = os.path.join(self.home, "config", CONFIG["bundle_id"])
        os.makedirs(state_dir, exist_ok=True)
        with open(os.path.join(state_dir, "prefs.json"), "w") as f:
            f.write(text)

    def main_member(self, app):
        return (read_json(app.prefs_path) or {}).get("mainWindow")

    def quit_with_ctrl_q(self, app, window):
        self.x.press(window.id, "ctrl+q")
        self.assertEqual(app.wait_exit(), 0)
        app.stop()

    def assert_centred(self, geometry):
        x, y, width, height = geometry
        screen_w, screen_h = self.x.screen_size()
        # GTK centres the window by its inner size; the frame's corner lies there.
        self.assertLessEqual(abs(x - (screen_w - width) // 2), 2, geometry)
        self.assertLessEqual(abs(y - (screen_h - height) // 2), 2, geometry)

    def test_size_and_place_then_maximized_are_kept_over_a_restart(self):
        self.write_prefs('{"appIcon":"dark","mainZoom":1.25}')
        app = self.start_app()
        window, _ = app.wait_main()
        start = app.wait_stable_geometry(window)
        self.x.move(window.id, 300, 200)
        wait_until(lambda: self.x.outer_geometry(window.id)[:2] != start[:2], 60, "the move")
        self.x.resize(window.id, 1210, 770)
        wait_until(lambda: self.x.geometry(window.id)[2:] == (1210, 770), 60, "the resize")
        placed = app.wait_stable_geometry(window)
        wait_until(lambda: self.main_member(app) == dict(zip("xywh", map(float, placed))), 30,
                   f"prefs.json to hold the main window at {placed}")
        prefs = read_json(app.prefs_path)
        self.assertEqual((prefs["appIcon"], prefs["mainZoom"]), ("dark", 1.25), "other members survive")

        self.quit_with_ctrl_q(app, window)
        app = self.start_app()
        window, _ = app.wait_main()
        self.assertEqual(app.wait_stable_geometry(window), placed)
        self.assertFalse(self.x.maximized(window.id))

        # Maximized: the size and place before it stay in the file.
        self.x.maximize(window.id)
        wait_until(lambda: (self.main_member(app) or {}).get("maximized") is True, 30,
                   "prefs.json to say maximized")
        self.assertEqual(self.main_member(app), dict(zip("xywh", map(float, placed)), maximized=True))

        self.quit_with_ctrl_q(app, window)
        app = self.start_app()
        window, _ = app.wait_main()
        wait_until(lambda: self.x.maximized(window.id), 60, "the main window to come back maximized")
        screen_w, _ = self.x.screen_size()
        wait_until(lambda: self.x.geometry(window.id)[2] == screen_w, 60, "the maximized width")
        # Un-maximized, it takes the size and place it had before.
        self.x.maximize(window.id, on=False)
        wait_until(lambda: self.x.outer_geometry(window.id) == placed, 60,
                   f"the window to return to {placed}")
        wait_until(lambda: self.main_member(app) == dict(zip("xywh", map(float, placed))), 30,
                   "prefs.json to say not maximized")

    def test_full_screen_is_not_kept(self):
        app = self.start_app()
        window, _ = app.wait_main()
        start = app.wait_stable_geometry(window)
        self.x.move(window.id, 300, 200)
        wait_until(lambda: self.x.outer_geometry(window.id)[:2] != start[:2], 60, "the move")
        placed = app.wait_stable_geometry(window)
        wait_until(lambda: self.main_member(app) == dict(zip("xywh", map(float, placed))), 30,
                   "prefs.json to hold the main window")

        self.x.press(window.id, "F11")
        wait_until(lambda: "_NET_WM_STATE_FULLSCREEN" in self.x.atoms(window.id, "_NET_WM_STATE"), 30,
                   "full screen")
        self.quit_with_ctrl_q(app, window)
        self.assertEqual(self.main_member(app), dict(zip("xywh", map(float, placed))))
        app = self.start_app()
        window, _ = app.wait_main()
        self.assertEqual(app.wait_stable_geometry(window), placed)
        self.assertNotIn("_NET_WM_STATE_FULLSCREEN", self.x.atoms(window.id, "_NET_WM_STATE"))

    def test_a_place_off_every_monitor_is_brought_back(self):
        self.write_prefs('{"mainWindow":{"h":770,"w":1210,"x":9000,"y":-5000}}')
        app = self.start_app()
        window, _ = app.wait_main()
        geometry = app.wait_stable_geometry(window)
        self.assertEqual(geometry[2:], (1210, 770))
        self.assert_centred(geometry)

    def test_garbage_in_the_member_gives_the_first_start_window(self):
        for garbage in ('"garbage"', '[1210,770]', '{"w":"1210","h":770,"x":5,"y":5,"maximized":true}'):
            with self.subTest(member=garbage):
                text = '{"appIcon":"dark","mainWindow":' + garbage + '}'
                self.write_prefs(text)
                app = self.start_app()
                window, page = app.wait_main()
                geometry = app.wait_stable_geometry(window)
                self.assertEqual(geometry[2:], (1440, 900))
                self.assert_centred(geometry)
                self.assertFalse(self.x.maximized(window.id))
                self.assert_invoke(page, "get_app_icon", {}, ("ok", "dark"))
                app.quit()
                # Nobody moved it: the file is as it was.
                with open(app.prefs_path) as f:
                    self.assertEqual(f.read(), text)


class PopoutCascade(E2ETestCase):
    def test_three_new_popouts_are_cascaded_not_stacked(self):
        app = self.start_app()
        _, page = app.wait_main()
        keys = ["one", "two", "three"]
        for key in keys:
            self.assert_invoke(page, "open_popout",
                               {"key": key, "path": f"{CHART}?key={key}", "title": key.title()}, ("ok", None))
        windows = [app.wait_window(key.title()) for key in keys]
        places = [app.wait_stable_geometry(w) for w in windows]
        # The first opens centred; each next one a title bar down and right of the one before.
        x, y, width, height = places[0]
        screen_w, screen_h = self.x.screen_size()
        self.assertLessEqual(abs(x - (screen_w - width) // 2), 2, places)
        self.assertLessEqual(abs(y - (screen_h - height) // 2), 2, places)
        for before, after in zip(places, places[1:]):
            self.assertEqual(after[2:], (520, 380))
            self.assertTrue(20 <= after[0] - before[0] <= 64 and 20 <= after[1] - before[1] <= 64,
                            f"not cascaded: {places}")

        # Their places are saved as any pop-out's: they come back there, untouched.
        saved = lambda: [tuple(app.popouts()[k].get(m) for m in "xywh") for k in keys]
        try:
            wait_until(lambda: saved() == places, 30, "popouts.json to hold the places")
        except AssertionError:
            self.fail(f"popouts.json holds {saved()}, the windows stand at {places}")
        app = self.restart(app)
        app.wait_main()
        for key, place in zip(keys, places):
            self.assertEqual(app.wait_stable_geometry(app.wait_window(key.title())), place)


if __name__ == "__main__":
    unittest.main()
