"""Where windows open: new pop-outs without a saved place cascade instead of
covering one another."""
import unittest

from harness import E2ETestCase, wait_until

CHART = "/terminal/popout/chart"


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
