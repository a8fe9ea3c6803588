"""An upgrade while the program runs, and a downgrade, with two builds of the program
whose versions differ. The program is installed in a folder of the test's own and
replaced there as a package manager replaces it: each file written beside the old one
and renamed over it, while the old copy runs on from the files it opened.

- The running copy of one version keeps running, with its windows; a launch of the
  next version hands over to it and ends. After Ctrl+Q the next start is the new
  version, which reads every state file the old one wrote and brings the pop-outs
  back where they were.
- After a downgrade the older version reads what the newer one wrote, and its own
  changes keep the members it does not know."""
import json
import os
import shutil
import time
import unittest

from harness import CONFIG, PRODUCT_NAME, E2ETestCase, read_bytes, read_json, wait_until

CHART = "/terminal/popout/chart"
AUTH = "/auth/desktop"
FILES = ("corvan-exchange", "libcorvan-gtk.so")  # the launcher and its module, side by side


def compact(value):
    return json.dumps(value, separators=(",", ":"), sort_keys=True).encode()


def above(x, window):
    return "_NET_WM_STATE_ABOVE" in x.atoms(window.id, "_NET_WM_STATE")


class Upgrade(E2ETestCase):
    def setUp(self):
        super().setUp()
        if not CONFIG["next_program"] or not CONFIG["versions"]:
            self.fail("run_e2e.py needs --next-program and --versions for this module")
        self.old_version, self.new_version = CONFIG["versions"]
        self.prefix = os.path.join(self.home, "installed")
        os.makedirs(self.prefix)
        self.program = os.path.join(self.prefix, FILES[0])
        self.installed = {}  # (device, inode) of each installed launcher and module -> version

    def install(self, built_program, version):
        """Puts the build's launcher and module in place, each written beside the
        installed file and renamed over it."""
        for name in FILES:
            source = os.path.join(os.path.dirname(built_program), name)
            target = os.path.join(self.prefix, name)
            shutil.copy2(source, target + ".new")
            os.rename(target + ".new", target)
            status = os.stat(target)
            self.installed[(status.st_dev, status.st_ino)] = version

    def running_version(self, pid):
        """The version whose launcher the process runs and whose module it has loaded."""
        status = os.stat(f"/proc/{pid}/exe")
        launcher = self.installed.get((status.st_dev, status.st_ino))
        with open(f"/proc/{pid}/maps") as f:
            inodes = {int(line.split()[4]) for line in f if line.rstrip().endswith(FILES[1])
                      or line.rstrip().endswith(FILES[1] + " (deleted)")}
        modules = {version for (_, inode), version in self.installed.items() if inode in inodes}
        self.assertEqual(modules, {launcher}, f"process {pid} runs the launcher of {launcher}")
        return launcher

    def copies(self):
        """Every process that runs an installed launcher, old or new."""
        found = []
        for name in os.listdir("/proc"):
            if not name.isdigit():
                continue
            try:
                status = os.stat(f"/proc/{name}/exe")
            except OSError:
                continue
            if (status.st_dev, status.st_ino) in self.installed:
                found.append(int(name))
        return found

    def quit_with_ctrl_q(self, app, window):
        self.x.press(window.id, "ctrl+q")
        self.assertEqual(app.wait_exit(60), 0, app.output())

    def open_popout(self, app, page, key, title, **extra):
        self.assert_invoke(page, "open_popout", {"key": key, "path": f"{CHART}?key={key}", "title": title,
                                                 **extra}, ("ok", None))
        window = app.wait_window(title)
        popout_page = app.wait_popout_page(CHART, f"key={key}")
        return window, popout_page

    def move_and_save(self, app, window, key, x, y):
        """Moves a pop-out; gives its place once the record holds it."""
        before = self.x.outer_geometry(window.id)
        self.x.move(window.id, x, y)
        wait_until(lambda: self.x.outer_geometry(window.id)[:2] != before[:2], 60, "the move")
        placed = app.wait_stable_geometry(window)
        wait_until(lambda: self.saved_place(app, key) == placed, 30, f"the record of {key} to hold {placed}")
        return placed

    def saved_place(self, app, key):
        record = (app.popouts() or {}).get(key, {})
        return tuple(record.get(k) for k in ("x", "y", "w", "h"))

    def test_a_launch_of_the_next_version_hands_over_and_the_next_start_is_that_version(self):
        self.install(CONFIG["program"], self.old_version)
        app = self.start_app(program=self.program)
        main, page = app.wait_main()
        self.assertEqual(self.running_version(app.pid), self.old_version)
        chart, chart_page = self.open_popout(app, page, "chart", "Chart")
        chart_place = self.move_and_save(app, chart, "chart", 420, 300)
        pinned, _ = self.open_popout(app, page, "pinned", "Pinned", w=500, h=360, onTop=True)
        pinned_place = app.wait_stable_geometry(pinned)
        wait_until(lambda: self.saved_place(app, "pinned") == pinned_place, 30, "the pinned pop-out's record")
        self.assert_invoke(page, "set_app_icon", {"variant": "dark"}, ("ok", "dark"))
        self.wait_saved(app.prefs_path, b'{"appIcon":"dark"}')

        # The upgrade replaces the files under the running copy.
        self.install(CONFIG["next_program"], self.new_version)

        # A launch of the new version hands its sign-in URL to the old copy and ends.
        before = time.monotonic()
        status, out, err = app.second_launch("corvan://auth?code=upgraded&next=/terminal")
        self.assertEqual(status, 0, (out, err))
        self.site.wait_page(AUTH, since=before, query="code=upgraded&next=%2Fterminal")
        self.assertEqual(self.copies(), [app.pid], "one copy runs: the old one")
        self.assertEqual(self.running_version(app.pid), self.old_version)
        self.assertEqual([w.title for w in self.x.windows()].count(PRODUCT_NAME), 1)
        # And it goes on working from the files it opened: a new pop-out, whose page is
        # a new web process of the engine, opens and is saved.
        self.assertTrue(chart_page.invoke("open_popout", {"key": "late", "path": f"{CHART}?key=late",
                                                          "title": "Late"}).ok)
        late = app.wait_window("Late")
        late_place = app.wait_stable_geometry(late)
        wait_until(lambda: self.saved_place(app, "late") == late_place, 30, "the late pop-out's record")
        saved = app.popouts()
        self.assertEqual(sorted(saved), ["chart", "late", "pinned"])

        self.quit_with_ctrl_q(app, main)
        self.assertEqual(app.popouts(), saved)
        self.assertEqual(read_bytes(app.prefs_path), b'{"appIcon":"dark"}')

        # The next start is the new version, with all that the old one saved.
        app = self.start_app(program=self.program, home=app.home)
        main, page = app.wait_main()
        self.assertEqual(self.running_version(app.pid), self.new_version)
        for key, title, place in (("chart", "Chart", chart_place), ("pinned", "Pinned", pinned_place),
                                  ("late", "Late", late_place)):
            with self.subTest(popout=key):
                window = app.wait_window(title)
                self.assertEqual(app.wait_stable_geometry(window), place)
                self.assertEqual(above(self.x, window), key == "pinned")
        self.assert_invoke(page, "get_app_icon", {}, ("ok", "dark"))
        listed = page.invoke("list_popouts", {}).value
        self.assertEqual(sorted(item["key"] for item in listed), ["chart", "late", "pinned"])

    def test_a_downgrade_reads_what_the_newer_version_wrote_and_keeps_what_it_does_not_know(self):
        self.install(CONFIG["next_program"], self.new_version)
        app = self.start_app(program=self.program)
        main, page = app.wait_main()
        self.assertEqual(self.running_version(app.pid), self.new_version)
        chart, _ = self.open_popout(app, page, "chart", "Chart")
        chart_place = self.move_and_save(app, chart, "chart", 380, 260)
        self.assert_invoke(page, "set_app_icon", {"variant": "dark"}, ("ok", "dark"))
        self.wait_saved(app.prefs_path, b'{"appIcon":"dark"}')
        self.quit_with_ctrl_q(app, main)

        # Members that a newer version may keep beside the ones this one knows.
        records = app.popouts()
        records["chart"]["future"] = {"kept": [1, "two", None]}
        with open(app.popouts_path, "wb") as f:
            f.write(compact(records))
        with open(app.prefs_path, "wb") as f:
            f.write(compact({"appIcon": "dark", "future": {"theme": "blue"}}))

        self.install(CONFIG["program"], self.old_version)
        app = self.start_app(program=self.program, home=app.home)
        main, page = app.wait_main()
        self.assertEqual(self.running_version(app.pid), self.old_version)
        chart = app.wait_window("Chart")
        self.assertEqual(app.wait_stable_geometry(chart), chart_place)
        self.assert_invoke(page, "get_app_icon", {}, ("ok", "dark"))

        # The older version's own changes keep the newer one's members.
        moved = self.move_and_save(app, chart, "chart", 520, 340)
        self.assertEqual(app.popouts()["chart"]["future"], {"kept": [1, "two", None]})
        self.assertNotEqual(moved, chart_place)
        self.assert_invoke(page, "set_app_icon", {"variant": "light"}, ("ok", "light"))
        self.wait_saved(app.prefs_path, compact({"appIcon": "light", "future": {"theme": "blue"}}))
        self.quit_with_ctrl_q(app, main)
        self.assertEqual(read_json(app.popouts_path)["chart"]["future"], {"kept": [1, "two", None]})


if __name__ == "__main__":
    unittest.main()
