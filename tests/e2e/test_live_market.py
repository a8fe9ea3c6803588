"""A live market for a couple of minutes: the main window and three chart pop-outs,
each page fed 20 messages a second over a WebSocket and drawing its chart at every
animation frame. No web process is lost meanwhile (none ends, none is replaced, no page
loads again), and every window keeps drawing: its page runs animation frames and draws
the messages it receives. Runs on both of the engine's painting paths (run_e2e.py
--gpu): on the GPU path the views composite through Mesa's software GL, where a shared
web process under such pages has been seen to trap."""
import json
import statistics
import time

from e2e_site import LIVE_CHART, LIVE_TERMINAL
from harness import E2ETestCase, wait_until
from processes import is_alive, web_processes

POPOUTS = ("chart-1", "chart-2", "chart-3")
LIVE_SECONDS = 120
SLICE_SECONDS = 10


OPEN_POPOUTS = """
await Promise.all(KEYS.map((key) => window.corvan.invoke("open_popout",
    {key, path: `PATH?key=${key}`, title: key})));
return null;
"""


class LiveMarket(E2ETestCase):
    def open_live_windows(self, app):
        """The three live chart pop-outs, then the live terminal page in the main window;
        gives the pages' addresses by window name, once each has reported. The pages are
        measured by what they report to the site, not through its agent, whose scripts
        wait behind the messages of a page that has fallen behind."""
        _, page = app.wait_main()
        since = time.monotonic()
        page.run(OPEN_POPOUTS.replace("KEYS", json.dumps(POPOUTS)).replace("PATH", LIVE_CHART))
        page.run_nowait(f"location.replace({LIVE_TERMINAL!r})")
        addresses = {"main": f"{self.site.origin}{LIVE_TERMINAL}",
                     **{key: f"{self.site.origin}{LIVE_CHART}?key={key}" for key in POPOUTS}}
        wait_until(lambda: set(addresses.values()) <= set(self.site.live_figures(since, time.monotonic())),
                   120, "a report from every live page")
        return addresses

    def test_main_window_and_three_chart_popouts_keep_drawing_and_lose_no_web_process(self):
        app = self.start_app()
        addresses = self.open_live_windows(app)
        processes = web_processes(app.pid)
        self.assertTrue(processes, "no web process")
        loaded_since = time.monotonic()

        figures = {name: [] for name in addresses}
        started = time.monotonic()
        while time.monotonic() - started < LIVE_SECONDS:
            slice_from = time.monotonic()
            time.sleep(SLICE_SECONDS)
            reported = self.site.live_figures(slice_from, time.monotonic())
            lost = [pid for pid in processes if not is_alive(pid)]
            self.assertEqual(lost, [], f"web processes ended after {time.monotonic() - started:.0f} s")
            for name, address in addresses.items():
                seen = reported.get(address)
                self.assertIsNotNone(seen, f"the {name} window's page reported nothing for {SLICE_SECONDS} s "
                                           f"(it runs no animation frame)")
                figures[name].append(seen)
                self.assertEqual(seen["errors"], [], f"the {name} window's page failed")
                self.assertGreater(seen["frames"], 0, f"the {name} window ran no animation frame")
                self.assertTrue(seen["lateness"], f"the {name} window drew no message")

        self.assertEqual(sorted(web_processes(app.pid)), sorted(processes), "the web processes changed")
        reloaded = [r.path for r in self.site.requests(since=loaded_since) if r.path in (LIVE_TERMINAL, LIVE_CHART)]
        self.assertEqual(reloaded, [], "pages loaded again")
        for name, seen in figures.items():
            self.assertEqual({s["connects"] for s in seen}, {1}, f"the {name} window's page connected again")
            fps = [round(s["fps"] or 0) for s in seen]
            late = [round(statistics.median(s["lateness"])) for s in seen]
            print(f"{name}: frames/s per {SLICE_SECONDS} s {fps}; message lateness, median per {SLICE_SECONDS} s "
                  f"{late} ms, worst {max(max(s['lateness']) for s in seen):.0f} ms")
