"""A display scale of 2 (GDK_SCALE=2): windows are twice as large on the screen,
and popouts.json stores logical pixels, so a pop-out comes back in place."""
import unittest

from harness import E2ETestCase, wait_until

SCALED = {"GDK_SCALE": "2"}


class ScaleFactorTwo(E2ETestCase):
    screen = "3840x2400x24"

    def test_sizes_are_doubled_on_screen_and_stored_in_logical_pixels(self):
        app = self.start_app(env=SCALED)
        main, page = app.wait_main()
        self.assertEqual(app.wait_stable_geometry(main)[2:], (2880, 1800))

        self.assert_invoke(page, "open_popout", {"key": "hd", "path": "/terminal/popout/chart?key=hd",
                                                 "title": "Scaled", "w": 600, "h": 400}, ("ok", None))
        window = app.wait_window("Scaled")
        start = app.wait_stable_geometry(window)
        self.assertEqual(start[2:], (1200, 800))

        # Move to an even place (odd physical pixels have no whole logical pixel).
        self.x.move(window.id, 800, 600)
        wait_until(lambda: self.x.outer_geometry(window.id)[:2] != start[:2], 60, "the move")
        x, y, _, _ = app.wait_stable_geometry(window)
        if x % 2 or y % 2:
            self.x.move(window.id, 800 + x % 2, 600 + y % 2)
            wait_until(lambda: self.x.outer_geometry(window.id)[:2] != (x, y), 60, "the second move")
        self.x.resize(window.id, 1400, 900)
        wait_until(lambda: self.x.geometry(window.id)[2:] == (1400, 900), 60, "the resize")
        placed = app.wait_stable_geometry(window)
        self.assertEqual((placed[0] % 2, placed[1] % 2), (0, 0), f"odd frame position {placed}")

        logical = tuple(v / 2 for v in placed)
        wait_until(lambda: tuple(app.popouts()["hd"][k] for k in ("x", "y", "w", "h")) == logical, 30,
                   f"popouts.json to hold {logical}")

        app = self.restart(app, env=SCALED)
        window = app.wait_window("Scaled")
        self.assertEqual(app.wait_stable_geometry(window), placed)
        app.wait_main()
        self.assertEqual(tuple(app.popouts()["hd"][k] for k in ("x", "y", "w", "h")), logical)


if __name__ == "__main__":
    unittest.main()
