"""State files that users keep their own way: popouts.json as a symbolic link into
a dotfiles directory stays a link while the file it points to gets every change,
and a popouts.json the user made read-only (0444) keeps its bytes, also when the
program runs as root."""
import json
import os
import stat
import time
import unittest

from harness import CONFIG, E2ETestCase, read_bytes, read_json, wait_until

CHART = "/terminal/popout/chart"


def saved_geometry(records, key):
    record = (records or {}).get(key, {})
    return tuple(record.get(k) for k in ("x", "y", "w", "h"))


def stays(condition, seconds, message, interval=0.2):
    """Checks condition() again and again for `seconds`; fails at the first false."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if not condition():
            raise AssertionError(f"{message} changed")
        time.sleep(interval)


class KeptStateFiles(E2ETestCase):
    def state_dir(self):
        path = os.path.join(self.home, "config", CONFIG["bundle_id"])
        os.makedirs(path, exist_ok=True)
        return path

    def move_and_settle(self, window, x, y):
        before = self.x.outer_geometry(window.id)
        self.x.move(window.id, x, y)
        wait_until(lambda: self.x.outer_geometry(window.id)[:2] != before[:2], 60, "the move")

    def test_symlinked_popouts_file_stays_a_link_and_its_target_gets_the_move(self):
        state_dir = self.state_dir()
        dotfiles = os.path.join(self.home, "dotfiles", "corvan")
        os.makedirs(dotfiles)
        target = os.path.join(dotfiles, "popouts.json")
        with open(target, "wb") as f:
            f.write(b"{}")
        link = os.path.join(state_dir, "popouts.json")
        link_text = os.path.relpath(target, state_dir)
        os.symlink(link_text, link)

        app = self.start_app()
        self.assertEqual(app.popouts_path, link)
        _, page = app.wait_main()
        self.assert_invoke(page, "open_popout", {"key": "geo", "path": f"{CHART}?key=geo", "title": "Geo",
                                                 "w": 600, "h": 400}, ("ok", None))
        window = app.wait_window("Geo")
        app.wait_stable_geometry(window)
        self.move_and_settle(window, 420, 310)
        placed = app.wait_stable_geometry(window)
        wait_until(lambda: saved_geometry(read_json(target), "geo") == placed, 30,
                   f"the link's target to hold {placed}")

        self.assertTrue(os.path.islink(link), "popouts.json is no longer a symbolic link")
        self.assertEqual(os.readlink(link), link_text)
        self.assertEqual(os.listdir(state_dir), ["popouts.json"])
        self.assertEqual(os.listdir(dotfiles), ["popouts.json"])

        # The next start reads the saved place through the link.
        app = self.restart(app)
        window = app.wait_window("Geo")
        self.assertEqual(app.wait_stable_geometry(window), placed)
        self.assertTrue(os.path.islink(link))
        self.assertEqual(saved_geometry(read_json(target), "geo"), placed)

    def test_read_only_popouts_file_keeps_its_bytes(self):
        path = os.path.join(self.state_dir(), "popouts.json")
        original = json.dumps({"ro": {"h": 400, "path": f"{CHART}?key=ro", "title": "Read-only", "w": 600,
                                    "x": 300, "y": 200}}, separators=(",", ":")).encode()
        with open(path, "wb") as f:
            f.write(original)
        os.chmod(path, 0o444)
        inode = os.stat(path).st_ino

        def untouched():
            status = os.stat(path)
            return (read_bytes(path) == original and status.st_ino == inode
                    and stat.S_IMODE(status.st_mode) == 0o444)

        app = self.start_app()
        _, page = app.wait_main()
        window = app.wait_window("Read-only")
        self.assertEqual(app.wait_stable_geometry(window), (300, 200, 600, 400))

        # A move, a kept-on-top change and a new pop-out each try to save.
        self.move_and_settle(window, 520, 260)
        app.wait_stable_geometry(window)
        self.assert_invoke(page, "set_popout_on_top", {"key": "ro", "onTop": True}, ("ok", None))
        self.assert_invoke(page, "open_popout", {"key": "new", "path": f"{CHART}?key=new", "title": "New"},
                           ("ok", None))
        app.wait_window("New")
        stays(untouched, 3, "the read-only popouts.json")
        self.assertTrue(app.running())
        wait_until(lambda: [item["key"] for item in page.invoke("list_popouts", {}).value] == ["ro"], 30,
                   "list_popouts to give what the file holds")
        self.assertTrue(untouched())

        # Made writable again, the next move is saved and the file keeps its new bits:
        # the program was saving all along, and only the file's bits stopped it.
        os.chmod(path, 0o640)
        self.move_and_settle(window, 700, 420)
        placed = app.wait_stable_geometry(window)
        wait_until(lambda: saved_geometry(read_json(path), "ro") == placed, 30, f"popouts.json to hold {placed}")
        self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o640)


if __name__ == "__main__":
    unittest.main()
