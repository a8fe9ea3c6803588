"""A site page's timers keep their rate while its window is minimized, in the main
window and in a pop-out, on either painting path (run_e2e.py --gpu runs this module
on the GPU path). The engine's default slows a hidden page's DOM timers to about one
run a second; a price alert kept by a timer would fire late. Animation frames may
still pause while hidden, as in every browser."""
import time
import unittest

from harness import E2ETestCase, wait_until

START_TICKING = """
window.__ticks = 0;
clearInterval(window.__ticker);
window.__ticker = setInterval(() => { window.__ticks += 1; }, 100);
return true;
"""

READ_TICKS = "return [window.__ticks, performance.now(), document.visibilityState];"

# Over this long a 100 ms interval runs about 40 times; a throttled one 4 (measured on 2.50).
MEASURE_S = 4.0
# Well below the ten a second of an unthrottled 100 ms interval on a loaded machine,
# and beyond what the engine's hidden-page throttling lets through (one a second).
LEAST_TICKS_PER_S = 6.0


def hidden(x, window):
    return "_NET_WM_STATE_HIDDEN" in x.atoms(window.id, "_NET_WM_STATE")


class HiddenTimers(E2ETestCase):
    def ticks_per_second(self, pages):
        """Each page's timer runs a second over the same span, by the page's own clock;
        and what each page said of its visibility at the start and at the end."""
        before = [page.run(READ_TICKS) for page in pages]
        time.sleep(MEASURE_S)
        after = [page.run(READ_TICKS) for page in pages]
        rates = [(a[0] - b[0]) / ((a[1] - b[1]) / 1000.0) for b, a in zip(before, after)]
        return rates, [(b[2], a[2]) for b, a in zip(before, after)]

    def test_a_minimized_windows_timers_keep_their_rate(self):
        app = self.start_app()
        main, page = app.wait_main()
        app.wait_stable_geometry(main)
        popout, popout_page = self.open_chart_popout(app, page, "alerts", "Alerts")
        pages = [page, popout_page]
        for each in pages:
            each.run(START_TICKING)

        # Shown: the machine keeps up with the timers at all.
        rates, visibility = self.ticks_per_second(pages)
        self.assertEqual(visibility, [("visible", "visible")] * 2)
        for name, rate in zip(("main", "pop-out"), rates):
            self.assertGreaterEqual(rate, LEAST_TICKS_PER_S, f"the shown {name} window's timer")

        for window in (main, popout):
            self.x.minimize(window.id)
            wait_until(lambda: hidden(self.x, window), 30, f"{window.title!r} to be minimised")
        # The pages know they are hidden (so the engine would throttle them).
        for each in pages:
            wait_until(lambda: each.run("return document.visibilityState") == "hidden", 30,
                       "the page to be hidden")
        time.sleep(1)  # the engine's throttling, where on, has set in by now
        rates, visibility = self.ticks_per_second(pages)
        self.assertEqual(visibility, [("hidden", "hidden")] * 2)
        for name, rate in zip(("main", "pop-out"), rates):
            self.assertGreaterEqual(rate, LEAST_TICKS_PER_S, f"the minimized {name} window's timer")
            self.assertLess(rate, 15, f"the minimized {name} window's timer runs faster than it asked")


if __name__ == "__main__":
    unittest.main()
