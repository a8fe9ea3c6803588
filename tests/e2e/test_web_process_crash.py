"""A web process that dies takes its pages with it: each window that showed one loads
its page again by itself and draws it, and a second crash soon after the first is
reloaded once 10 s have passed since the last reload, not dropped. The windows come
back in as many web processes as they had before (painting in software the views of
the main window and its pop-outs share one; on the GPU path each has its own), not
in one process each. Runs on both of the engine's
painting paths (run_e2e.py --gpu), whose views take a new process's frames in
different ways."""
import os
import signal
import time

from e2e_site import FRAMES_RGB
from harness import CONFIG, E2ETestCase, wait_until
from processes import web_processes

FRAMES = "/terminal/popout/frames"
# The least time between two reloads of one window after crashes.
RELOAD_INTERVAL_S = 10


class WebProcessCrash(E2ETestCase):
    def kill_web_processes(self, app):
        """SIGKILLs the program's web processes, as a crash would end them; gives the time
        just before."""
        processes = wait_until(lambda: web_processes(app.pid), 30, "the program's web process")
        killed = time.monotonic()
        for process in processes:
            os.kill(process, signal.SIGKILL)
        return killed

    def reloaded(self, path, since, query=None):
        """The page loaded again after `since`, and the time its request came."""
        page = self.site.wait_page(path, since=since, query=query, timeout=90)
        return page, self.site.requests(path, since=since)[0].time

    def wait_web_processes(self, app, expected, when):
        counts = []

        def settled():
            counts.append(len(web_processes(app.pid)))
            return counts[-1] == expected

        try:
            wait_until(settled, 30, f"{expected} web processes {when}")
        except AssertionError:
            self.fail(f"web processes {when}: {counts[-1]}, not {expected}")

    def test_every_window_loads_its_page_again_and_a_second_crash_waits_its_turn(self):
        app = self.start_app()
        _, page = app.wait_main()
        self.assert_invoke(page, "open_popout",
                           {"key": "frames", "path": f"{FRAMES}?key=frames", "title": "Frames"}, ("ok", None))
        window = app.wait_window("Frames")
        app.wait_popout_page(FRAMES, "key=frames")
        wait_until(lambda: self.x.rgb_at(window.id, 0.5, 0.5) == FRAMES_RGB, 30, "the pop-out's page drawn")
        processes = len(web_processes(app.pid))
        # Painting in software the windows share one web process; on the GPU path each
        # has its own.
        self.assertEqual(processes, 2 if CONFIG["gpu"] else 1, "web processes before the crash")

        killed = self.kill_web_processes(app)
        main_page, _ = self.reloaded("/terminal", killed)
        self.reloaded(FRAMES, killed, "key=frames")
        self.assert_invoke(main_page, "get_app_icon", {}, ("ok", "light"))
        wait_until(lambda: self.x.rgb_at(window.id, 0.5, 0.5) == FRAMES_RGB, 30,
                   "the pop-out's page drawn again")
        # Both pages have loaded and drawn, so each window's process is there; one more
        # may still be on its way out on a loaded machine, so the count is waited for.
        self.wait_web_processes(app, processes, "after the crash")

        # Each window reloaded at `killed` or later, so the next reload is due no sooner
        # than RELOAD_INTERVAL_S after it.
        killed_again = self.kill_web_processes(app)
        main_page, main_time = self.reloaded("/terminal", killed_again)
        _, popout_time = self.reloaded(FRAMES, killed_again, "key=frames")
        self.assert_invoke(main_page, "get_app_icon", {}, ("ok", "light"))
        wait_until(lambda: self.x.rgb_at(window.id, 0.5, 0.5) == FRAMES_RGB, 30,
                   "the pop-out's page drawn after the second crash")
        self.wait_web_processes(app, processes, "after the second crash")
        if killed_again < killed + RELOAD_INTERVAL_S - 1:  # else the reload was due at once
            for name, loaded in (("main window", main_time), ("pop-out", popout_time)):
                self.assertGreaterEqual(loaded - killed, RELOAD_INTERVAL_S,
                                        f"the {name} reloaded {loaded - killed:.1f} s after the first "
                                        f"crash, {loaded - killed_again:.1f} s after the second")
