"""A new pop-out's first look: its page runs its animation frames and is drawn as soon
as it has painted, whichever of the web engine's painting paths the program is on
(run_e2e.py --gpu runs this module on the GPU path).

The test site's agent in every page notes the page's first two animation frames. The
second comes only once the engine has taken the first: on the GPU path, once the window
has drawn it. A view that kept from drawing until a fallback after the page's load would
give the page its second frame seconds after that load, or never for a page whose load
never ends."""
import json
import os
import unittest

from e2e_site import FRAMES_RGB
from harness import CONFIG, E2ETestCase, wait_until
from processes import thread_names, web_processes

FRAMES = "/terminal/popout/frames"
# Well inside the 5 s that a view waiting for a fallback after its page's load would
# take, and far beyond what a drawn page needs even on a loaded machine.
AFTER_LOAD_MS = 2500

OPEN_AND_NOTE_THE_TIME = """
const opened = Date.now();
await window.corvan.invoke("open_popout", ARGS);
return opened;
"""


def composites_with_gl(pid):
    """Whether the web process composites its pages with GL: measured on WebKitGTK 2.50
    and 2.52, it then runs its threaded compositor; painting in software it does not."""
    return any(name.endswith("Compositor") for name in thread_names(pid))


def runs_llvmpipe(pid):
    """Whether Mesa's software GL (llvmpipe) renders in the process."""
    return any(name.startswith("llvmpipe-") for name in thread_names(pid))


def has_render_node():
    """What the program looks for: a render node in /dev/dri (the run's own with --gpu)."""
    try:
        return any(name.startswith("renderD") for name in os.listdir("/dev/dri"))
    except OSError:
        return False


class FirstLook(E2ETestCase):
    def open_frames_popout(self, page, key, query=""):
        """Opens the frames page as pop-out `key`; gives the time of the open (Date.now()
        in the main page, the clock the pop-out's page notes its frames by)."""
        path = f"{FRAMES}?key={key}{query}"
        args = {"key": key, "path": path, "title": key}
        return page.run(OPEN_AND_NOTE_THE_TIME.replace("ARGS", json.dumps(args)))

    def second_frame(self, popout_page):
        return wait_until(lambda: popout_page.run("return window.__e2eFrames.length === 2 && window.__e2eFrames[1]"),
                          60, "the pop-out page's second animation frame")

    def test_each_new_popouts_page_runs_its_second_frame_soon_after_its_load(self):
        app = self.start_app()
        _, page = app.wait_main()
        for key in ("first", "second", "third"):
            with self.subTest(key=key):
                opened = self.open_frames_popout(page, key)
                window = app.wait_window(key)
                popout_page = app.wait_popout_page(FRAMES, f"key={key}")
                second = self.second_frame(popout_page)
                loaded = wait_until(lambda: popout_page.run("return performance.timing.loadEventEnd"), 60,
                                    "the pop-out page's load")
                self.assertLess(second - loaded, AFTER_LOAD_MS,
                                f"second frame {second - opened} ms after the open, "
                                f"the load ended {loaded - opened} ms after it")
                wait_until(lambda: self.x.rgb_at(window.id, 0.5, 0.5) == FRAMES_RGB, 30,
                           "the page's colour in the window")

    def test_a_popout_whose_load_never_ends_is_drawn_once_its_page_has_painted(self):
        app = self.start_app()
        _, page = app.wait_main()
        opened = self.open_frames_popout(page, "stalled", "&stalled=1")
        window = app.wait_window("stalled")
        popout_page = app.wait_popout_page(FRAMES, "key=stalled&stalled=1")
        second = self.second_frame(popout_page)
        self.assertNotEqual(popout_page.run("return document.readyState"), "complete",
                            f"the load ended (second frame {second - opened} ms after the open)")
        wait_until(lambda: self.x.rgb_at(window.id, 0.5, 0.5) == FRAMES_RGB, 30,
                   "the page's colour in the window")

    def test_the_engine_paints_on_the_path_of_the_run(self):
        # A run meant for the GPU path that silently painted in software would test nothing
        # of it. Without --gpu, a machine with a GPU of its own puts the program there too.
        gpu = has_render_node()
        if CONFIG["gpu"]:
            self.assertTrue(os.path.exists("/dev/dri/renderD128"), "no render node in the run's /dev")
        app = self.start_app()
        _, page = app.wait_main()
        processes = web_processes(app.pid)
        self.assertEqual(len(processes), 1, "one web process for the program's windows")
        if gpu:
            wait_until(lambda: composites_with_gl(processes[0]), 30, "compositing with GL")
            if CONFIG["gpu"]:  # a node without a device behind it: Mesa's software GL
                wait_until(lambda: runs_llvmpipe(processes[0]), 30, "Mesa's llvmpipe")
        else:
            # The page has been painting for a while: a compositor would run by now.
            page.run("await new Promise((done) => setTimeout(done, 1000)); return true;")
            self.assertFalse(composites_with_gl(processes[0]), thread_names(processes[0]))

if __name__ == "__main__":
    unittest.main()
