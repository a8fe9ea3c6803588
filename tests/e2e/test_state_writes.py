"""Where the state files are written: never on the main thread. A preloaded shim
(state_io_shim.c) logs the thread of every fsync, fdatasync and rename on the state
directory while pop-outs are opened, dragged, resized, kept on top and closed and
the icon is switched; a call whose thread id is the process id fails the test. The
shim also makes every fsync slower, as on a slow disk, so that saves pile up behind
writes. Nothing here depends on timing: each check holds however the writes fall."""
import json
import os

import state_io
from harness import E2ETestCase, read_bytes, wait_until

CHART = "/terminal/popout/chart"


class StateWrites(E2ETestCase):
    def start_with_shim(self, fsync_ms):
        env = state_io.shim_env_in_home(self.home, fsync_ms)
        app = self.start_app(env=env)
        self.assertEqual(os.path.realpath(app.state_dir), env["CORVAN_IO_SHIM_DIR"])
        return app, state_io.log_in_home(self.home)

    def open_popout(self, page, key, title):
        self.assert_invoke(page, "open_popout", {"key": key, "path": f"{CHART}?key={key}", "title": title},
                           ("ok", None))

    def saved_place(self, app, key):
        record = (app.popouts() or {}).get(key, {})
        return tuple(record.get(k) for k in ("x", "y", "w", "h"))

    def test_the_main_thread_never_syncs_or_renames_a_state_file(self):
        app, log = self.start_with_shim(fsync_ms=20)
        _, page = app.wait_main()
        self.open_popout(page, "drag", "Drag")
        self.open_popout(page, "shut", "Shut")
        self.open_popout(page, "gone", "Gone")
        drag, shut, gone = app.wait_window("Drag"), app.wait_window("Shut"), app.wait_window("Gone")
        app.wait_stable_geometry(drag)

        # A drag in many steps, with commands from the page in between.
        for step in range(60):
            self.x.move(drag.id, 200 + 7 * step, 150 + 4 * step)
            if step % 10 == 0:
                variant = "dark" if step % 20 == 0 else "light"
                self.assert_invoke(page, "set_app_icon", {"variant": variant}, ("ok", variant))
                self.assert_invoke(page, "get_app_icon", {}, ("ok", variant))
                self.assert_invoke(page, "set_popout_on_top", {"key": "drag", "onTop": step % 20 == 0},
                                   ("ok", None))
                listed = page.invoke("list_popouts", {}).value
                self.assertEqual([item["key"] for item in listed], ["drag", "gone", "shut"])
        self.x.resize(drag.id, 640, 420)
        wait_until(lambda: self.x.geometry(drag.id)[2:] == (640, 420), 60, "the resize")
        self.x.close(shut.id)  # a close request: the record goes on the main thread
        app.wait_window_gone(shut)
        self.assert_invoke(page, "close_popout", {"key": "gone"}, ("ok", None))
        app.wait_window_gone(gone)
        self.assert_invoke(page, "set_app_icon", {"variant": "dark"}, ("ok", "dark"))
        placed = app.wait_stable_geometry(drag)
        wait_until(lambda: self.saved_place(app, "drag") == placed, 30, f"popouts.json to hold {placed}")
        pid = app.pid
        self.assertEqual(app.quit(), 0)

        calls = [c for c in state_io.read_calls(log) if c.pid == pid]
        names = {os.path.basename(c.path) for c in calls if c.call == "rename"}
        # The shim saw the writes (else this test would prove nothing)...
        self.assertIn("popouts.json", names, f"no rename of popouts.json logged: {calls[:5]}")
        self.assertIn("prefs.json", names, f"no rename of prefs.json logged: {calls[:5]}")
        self.assertTrue(any(c.call in ("fsync", "fdatasync") for c in calls), "no fsync logged")
        # ...and none of them ran on the main thread.
        offending = state_io.on_main_thread(calls)
        self.assertEqual(offending, [], f"{len(offending)} of {len(calls)} calls on the main thread")

        # The files hold the last of everything.
        self.assertEqual(read_bytes(app.prefs_path), b'{"appIcon":"dark"}')
        saved = app.popouts()
        self.assertEqual(sorted(saved), ["drag"])
        self.assertEqual(self.saved_place(app, "drag"), placed)

    def test_a_normal_end_writes_what_is_pending(self):
        # Each write takes two slow fsyncs; the saves below are answered long before
        # they are on disk, and the end must write them all (within its bound).
        app, log = self.start_with_shim(fsync_ms=150)
        _, page = app.wait_main()
        self.open_popout(page, "a", "A")  # answered once its record is on disk
        self.assertEqual(sorted(app.popouts()), ["a"])
        app.wait_window("A")
        for variant in ("dark", "light", "dark"):
            self.assert_invoke(page, "set_app_icon", {"variant": variant}, ("ok", variant))
        self.assert_invoke(page, "close_popout", {"key": "a"}, ("ok", None))
        self.assert_invoke(page, "get_app_icon", {}, ("ok", "dark"))  # the pending content
        self.assertEqual(app.quit(), 0)  # SIGTERM
        self.assertEqual(read_bytes(app.prefs_path), b'{"appIcon":"dark"}')
        self.assertEqual(json.loads(read_bytes(app.popouts_path)), {})
        self.assertEqual(state_io.on_main_thread(state_io.read_calls(log)), [])


if __name__ == "__main__":
    import unittest
    unittest.main()
