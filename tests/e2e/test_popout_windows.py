"""Pop-out windows as the user handles them through the window manager: moved,
resized, minimised, closed, kept on top, and brought back at the next start."""
import json
import os
import time
import unittest

from e2e_site import STYLED_RGB
from harness import CONFIG, E2ETestCase, read_bytes, wait_until

CHART = "/terminal/popout/chart"


def above(x, window):
    return "_NET_WM_STATE_ABOVE" in x.atoms(window.id, "_NET_WM_STATE")


class PopoutWindows(E2ETestCase):
    def open_popout(self, page, key, title, **extra):
        args = {"key": key, "path": f"{CHART}?key={key}", "title": title, **extra}
        self.assert_invoke(page, "open_popout", args, ("ok", None))

    def saved_geometry(self, app, key):
        record = (app.popouts() or {}).get(key, {})
        return tuple(record.get(k) for k in ("x", "y", "w", "h"))

    def test_moved_and_resized_popout_comes_back_in_place_without_creep(self):
        app = self.start_app()
        _, page = app.wait_main()
        self.open_popout(page, "geo", "Geo", w=600, h=400)
        window = app.wait_window("Geo")
        start = app.wait_stable_geometry(window)
        self.assertEqual(start[2:], (600, 400))

        self.x.move(window.id, 400, 300)
        wait_until(lambda: self.x.outer_geometry(window.id)[:2] != start[:2], 60, "the move")
        self.x.resize(window.id, 700, 450)
        wait_until(lambda: self.x.geometry(window.id)[2:] == (700, 450), 60, "the resize")
        placed = app.wait_stable_geometry(window)
        # Scale 1: logical pixels are physical pixels; x and y are the frame's corner.
        wait_until(lambda: self.saved_geometry(app, "geo") == placed, 30,
                   f"popouts.json to hold {placed}")

        for restart in range(1, 6):
            with self.subTest(restart=restart):
                app = self.restart(app)
                window = app.wait_window("Geo")
                self.assertEqual(app.wait_stable_geometry(window), placed)
                app.wait_main()
                self.assertEqual(self.saved_geometry(app, "geo"), placed)

    def test_closed_by_its_button_it_stays_closed_while_one_left_open_comes_back(self):
        app = self.start_app()
        _, page = app.wait_main()
        self.open_popout(page, "keep", "Keep")
        self.open_popout(page, "shut", "Shut")
        keep, shut = app.wait_window("Keep"), app.wait_window("Shut")

        self.x.close(shut.id)
        app.wait_window_gone(shut)
        wait_until(lambda: "shut" not in app.popouts(), 30, "the closed pop-out's record to go")
        self.assertEqual([item["key"] for item in page.invoke("list_popouts", {}).value], ["keep"])
        self.assertTrue(app.running())

        app = self.restart(app)
        _, page = app.wait_main()
        app.wait_window("Keep")
        self.assertEqual(sorted(w.title for w in app.windows()), ["Corvan Rizarodu", "Keep"])
        self.assert_invoke(page, "list_popouts", {}, ("ok", [
            {"key": "keep", "onTop": None, "open": True, "path": f"{CHART}?key=keep", "title": "Keep"}]))

    def test_on_top_state_is_shown_and_kept_across_restarts(self):
        app = self.start_app()
        _, page = app.wait_main()
        self.open_popout(page, "pin", "Pinned", onTop=True)
        window = app.wait_window("Pinned")
        wait_until(lambda: above(self.x, window), 30, "the pop-out to be above")
        self.assertIs(app.popouts()["pin"]["onTop"], True)

        app = self.restart(app)
        _, page = app.wait_main()
        window = app.wait_window("Pinned")
        wait_until(lambda: above(self.x, window), 30, "the restored pop-out to be above")

        self.assert_invoke(page, "set_popout_on_top", {"key": "pin", "onTop": False}, ("ok", None))
        wait_until(lambda: not above(self.x, window), 30, "the pop-out to be no longer above")
        app = self.restart(app)
        window = app.wait_window("Pinned")
        app.wait_main()
        app.wait_stable_geometry(window)
        self.assertFalse(above(self.x, window))
        self.assertIs(app.popouts()["pin"]["onTop"], False)

    def test_opening_a_minimised_popout_brings_it_back(self):
        app = self.start_app()
        _, page = app.wait_main()
        self.open_popout(page, "mini", "Mini")
        window = app.wait_window("Mini")
        app.wait_stable_geometry(window)
        self.x.minimize(window.id)
        wait_until(lambda: "_NET_WM_STATE_HIDDEN" in self.x.atoms(window.id, "_NET_WM_STATE"), 30,
                   "the pop-out to be minimised")
        self.open_popout(page, "mini", "Mini")
        wait_until(lambda: "_NET_WM_STATE_HIDDEN" not in self.x.atoms(window.id, "_NET_WM_STATE"), 30,
                   "the pop-out to be shown again")
        self.assertEqual([w.id for w in app.windows() if w.title == "Mini"], [window.id])

    def test_a_new_popout_draws_its_page_as_soon_as_the_page_has_painted(self):
        # A new pop-out's view draws nothing until its page has painted (drawn before, it
        # would make every window wait for the page); the page here can paint only once
        # its stylesheet has come, 6 s late. It is drawn then, not at the program's
        # fallback 5 s after the page has loaded. Times count from what the site did, so
        # that a loaded machine, slow to show and settle the window, cannot fail it.
        delay = 6
        app = self.start_app()
        _, page = app.wait_main()
        since = time.monotonic()
        self.assert_invoke(page, "open_popout", {"key": "styled", "title": "Styled",
                                                 "path": f"/terminal/popout/styled?delay={delay}"},
                           ("ok", None))
        window = app.wait_window("Styled")
        app.wait_stable_geometry(window)
        looked = time.monotonic()
        first_look = self.x.rgb_at(window.id, 0.5, 0.5)
        style = wait_until(lambda: self.site.requests("/e2e/style.css", since=since), 60,
                           "the page to ask for its stylesheet")[0]
        sent = style.time + delay
        if looked < sent:  # a look taken later tells nothing
            self.assertNotEqual(first_look, STYLED_RGB, "the stylesheet came before the first look")
        wait_until(lambda: self.x.rgb_at(window.id, 0.5, 0.5) == STYLED_RGB, 30, "the page's colour")
        self.assertLess(time.monotonic() - sent, 5,
                        "the page was drawn at the fallback after its load, not once it had painted")

    def test_a_popout_whose_page_never_answers_is_shown_in_place_and_closes(self):
        # Its view draws nothing until its page has painted; the window is still shown
        # at once, at the record's place and size.
        state_dir = os.path.join(self.home, "config", CONFIG["bundle_id"])
        os.makedirs(state_dir)
        record = {"h": 400, "path": f"{CHART}?key=hang&code=never-answers", "title": "Hang",
                  "w": 600, "x": 300, "y": 200}
        for closed_after in (0, 4):  # seconds after it showed
            with self.subTest(closed_after=closed_after):
                with open(os.path.join(state_dir, "popouts.json"), "w") as f:
                    json.dump({"hang": record}, f)
                app = self.start_app()
                _, page = app.wait_main()
                window = app.wait_window("Hang")
                self.assertEqual(app.wait_stable_geometry(window), (300, 200, 600, 400))
                time.sleep(closed_after)
                self.assertEqual(app.wait_stable_geometry(window), (300, 200, 600, 400))
                self.assertEqual(self.saved_geometry(app, "hang"), (300, 200, 600, 400))

                self.x.close(window.id)
                app.wait_window_gone(window)
                wait_until(lambda: "hang" not in app.popouts(), 30, "the closed pop-out's record to go")
                self.assert_invoke(page, "list_popouts", {}, ("ok", []))
                self.assertTrue(app.running())
                app.quit()

    def test_saved_records_are_restored_at_start(self):
        state_dir = os.path.join(self.home, "config", CONFIG["bundle_id"])
        os.makedirs(state_dir)
        seeded = {
            "a": {"extra": {"keep": 1}, "h": 400, "path": f"{CHART}?key=a", "title": "Seeded",
                  "w": 600, "x": 300, "y": 200},
            "bad key": {"path": f"{CHART}?key=bad", "title": "Bad key"},
            "z": {"path": "/elsewhere", "title": "Elsewhere"},
        }
        with open(os.path.join(state_dir, "popouts.json"), "w") as f:
            json.dump(seeded, f, separators=(",", ":"))

        app = self.start_app()
        self.assertEqual(app.state_dir, state_dir)
        _, page = app.wait_main()
        window = app.wait_window("Seeded")
        self.assertEqual(app.wait_stable_geometry(window), (300, 200, 600, 400))
        self.assertEqual(sorted(w.title for w in app.windows()), ["Corvan Rizarodu", "Seeded"])
        self.assert_invoke(page, "list_popouts", {}, ("ok", [
            {"key": "a", "onTop": None, "open": True, "path": f"{CHART}?key=a", "title": "Seeded"},
            {"key": "bad key", "onTop": None, "open": False, "path": f"{CHART}?key=bad", "title": "Bad key"},
            {"key": "z", "onTop": None, "open": False, "path": "/elsewhere", "title": "Elsewhere"}]))
        self.assert_invoke(page, "restore_popouts", {}, ("ok", 1))

        # A move rewrites the record's place and keeps what the program does not know;
        # the records it never opened stay as they were, integers included.
        self.x.move(window.id, 500, 260)
        wait_until(lambda: app.popouts()["a"]["x"] != 300, 60, "the move to be saved")
        data = read_bytes(app.popouts_path)
        self.assertEqual(app.popouts()["a"]["extra"], {"keep": 1})
        self.assertIn(b'"bad key":{"path":"/terminal/popout/chart?key=bad","title":"Bad key"}', data)
        self.assertIn(b'"z":{"path":"/elsewhere","title":"Elsewhere"}', data)
        self.assertIn(b'"extra":{"keep":1}', data)


if __name__ == "__main__":
    unittest.main()
