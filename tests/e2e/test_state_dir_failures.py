"""A full disk and a read-only state directory: the program runs on, every change
takes effect in the running program (window icon, pop-out windows), and the state
files keep their last good content byte for byte, with no temporary file left.

The config directory (XDG_CONFIG_HOME, which holds the state directory) is a small
tmpfs of its own, so that filling it or making it read-only touches nothing else of
the home (the logs and the web engine's data stay writable). Mounting needs root
(or CAP_SYS_ADMIN); without it the tests are skipped. Permission bits would not do:
root writes through them.
"""
import errno
import os
import subprocess
import unittest

import test_app_icon as icon
from harness import E2ETestCase, read_bytes, wait_until


def mount(*argv):
    return subprocess.run(["mount", *argv], capture_output=True, text=True)


class StateDirFailures(E2ETestCase):
    def setUp(self):
        super().setUp()
        self.config_dir = os.path.join(self.home, "config")
        os.makedirs(self.config_dir)
        result = mount("-t", "tmpfs", "-o", "size=256k,mode=0755", "corvan-e2e-state", self.config_dir)
        if result.returncode != 0:
            raise unittest.SkipTest(f"cannot mount a tmpfs here ({result.stderr.strip()}); "
                                    "these tests need root or CAP_SYS_ADMIN")
        # Lazy, because the program may still be running when cleanups start.
        self.addCleanup(subprocess.run, ["umount", "-l", self.config_dir], capture_output=True)

    # --- helpers -----------------------------------------------------------

    def tile(self, window):
        icons = self.x.icons(window.id)
        if not icons:
            return None
        return max(icons, key=lambda i: i.width * i.height).rgb_at(*icon.TILE_POINT)

    def wait_tile(self, window, colour, what):
        wait_until(lambda: (c := self.tile(window)) is not None and icon.close_to(c, colour), 60,
                   f"the {what} icon on {window.title!r}")

    def fill_up(self):
        """Fills the tmpfs to the last byte."""
        for index, chunk in enumerate((65536, 4096, 512, 1)):
            path = os.path.join(self.config_dir, f"filler{index}")
            with open(path, "wb", buffering=0) as f:
                try:
                    while True:
                        f.write(b"\0" * chunk)
                except OSError as error:
                    self.assertEqual(error.errno, errno.ENOSPC)
        with self.assertRaises(OSError):
            with open(os.path.join(self.config_dir, "probe"), "wb", buffering=0) as f:
                f.write(b"x" * 4096)

    def make_read_only(self):
        result = mount("-o", "remount,ro", self.config_dir)
        self.assertEqual(result.returncode, 0, result.stderr)
        with self.assertRaises(OSError):
            open(os.path.join(self.config_dir, "probe"), "wb").close()

    def saved_state(self, app):
        """Starts from a dark icon and one saved pop-out; gives the main window, page, files."""
        main, page = app.wait_main()
        self.assert_invoke(page, "set_app_icon", {"variant": "dark"}, ("ok", "dark"))
        self.assert_invoke(page, "open_popout", {"key": "kept", "path": "/terminal/popout/chart?key=kept",
                                                 "title": "Kept"}, ("ok", None))
        kept = app.wait_window("Kept")
        app.wait_stable_geometry(kept)
        self.wait_tile(main, icon.NAVY, "dark")
        before = {name: read_bytes(os.path.join(app.state_dir, name)) for name in os.listdir(app.state_dir)}
        self.assertEqual(sorted(before), ["popouts.json", "prefs.json"])
        return main, page, kept, before

    def run_on_after_failure(self, break_directory):
        app = self.start_app()
        main, page, kept, before = self.saved_state(app)
        break_directory()

        # The icon changes on screen; the saved choice stays what the file holds.
        self.assert_invoke(page, "set_app_icon", {"variant": "light"}, ("ok", "light"))
        self.wait_tile(main, icon.WHITE, "light")
        self.wait_tile(kept, icon.WHITE, "light")
        self.assert_invoke(page, "get_app_icon", {}, ("ok", "dark"))

        # Pop-outs open, move and close; the saved map stays as it was.
        self.assert_invoke(page, "open_popout", {"key": "new", "path": "/terminal/popout/chart?key=new",
                                                 "title": "New"}, ("ok", None))
        new = app.wait_window("New")
        self.x.move(kept.id, 700, 500)
        self.x.resize(kept.id, 640, 420)
        app.wait_stable_geometry(kept)
        self.assert_invoke(page, "set_popout_on_top", {"key": "kept", "onTop": True}, ("ok", None))
        self.assert_invoke(page, "list_popouts", {}, ("ok", [
            {"key": "kept", "onTop": None, "open": True, "path": "/terminal/popout/chart?key=kept",
             "title": "Kept"}]))
        self.assert_invoke(page, "close_popout", {"key": "new"}, ("ok", None))
        app.wait_window_gone(new)
        self.assert_invoke(page, "close_popout", {"key": "kept"}, ("ok", None))
        app.wait_window_gone(kept)

        # Still answering, still the same files, nothing left beside them.
        self.assert_invoke(page, "get_app_icon", {}, ("ok", "dark"))
        self.assertTrue(app.running())
        after = {name: read_bytes(os.path.join(app.state_dir, name)) for name in os.listdir(app.state_dir)}
        self.assertEqual(after, before)
        return app

    # --- tests -------------------------------------------------------------

    def test_full_disk_keeps_last_good_files(self):
        self.run_on_after_failure(self.fill_up)

    def test_read_only_state_directory_keeps_last_good_files(self):
        app = self.run_on_after_failure(self.make_read_only)
        # A restart over the read-only directory reads the saved state.
        app = self.restart(app)
        main, page = app.wait_main()
        self.wait_tile(main, icon.NAVY, "dark")
        self.assert_invoke(page, "get_app_icon", {}, ("ok", "dark"))

    def test_read_only_config_without_state_directory(self):
        self.make_read_only()
        app = self.start_app()
        main, page = app.wait_main()
        self.assert_invoke(page, "set_app_icon", {"variant": "dark"}, ("ok", "dark"))
        self.wait_tile(main, icon.NAVY, "dark")
        self.assert_invoke(page, "get_app_icon", {}, ("ok", "light"))
        self.assert_invoke(page, "open_popout", {"key": "p", "path": "/terminal/popout/chart?key=p",
                                                 "title": "P"}, ("ok", None))
        app.wait_window("P")
        self.assert_invoke(page, "list_popouts", {}, ("ok", []))
        self.assertEqual(os.listdir(self.config_dir), [])
