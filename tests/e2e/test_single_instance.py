"""One running copy per user session: later launches hand their command line to it
and end; the guard gives way (each launch runs on alone) when it cannot work."""
import os
import signal
import tempfile
import time
import shutil
import subprocess

from harness import CONFIG, PRODUCT_NAME, E2ETestCase, wait_for_progress, wait_until
from processes import REGISTRY, descendants
from startup_notification import StartupMessages

AUTH = "/auth/desktop"


class SingleInstance(E2ETestCase):
    """Every launch here is the program itself (no dbus-run-session around it), on a
    session bus of the test's own that outlives the copies it kills."""

    def setUp(self):
        super().setUp()
        self.log_dir = os.path.join(self.home, "logs")
        runtime = tempfile.mkdtemp(prefix="corvan-si-")
        self.addCleanup(shutil.rmtree, runtime, True)
        self.env = dict(self.session.env, HOME=self.home,
                        XDG_CONFIG_HOME=os.path.join(self.home, "config"),
                        XDG_DATA_HOME=os.path.join(self.home, "data"),
                        XDG_CACHE_HOME=os.path.join(self.home, "cache"), XDG_RUNTIME_DIR=runtime)
        self.launches = 0
        bus = REGISTRY.start("bus", ["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                             self.env, self.log_dir)
        self.addCleanup(REGISTRY.stop, bus)
        address = wait_until(lambda: bus.output()[0].strip(), 60, "the session bus's address")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address.splitlines()[0]

    def launch(self, *args, env=None):
        """Starts the program; it is stopped at the end of the test in any case."""
        self.launches += 1
        started = REGISTRY.start(f"launch{self.launches}", [CONFIG["program"], *args],
                                 env or self.env, self.log_dir, cwd=self.home)
        # Resume a copy a test has frozen, so that it can be ended.
        self.addCleanup(REGISTRY.stop, started)
        self.addCleanup(lambda: started.returncode() is None and os.kill(started.pid, signal.SIGCONT))
        return started

    def finish(self, started, timeout=90):
        status = started.wait(timeout)
        self.assertEqual(status, 0, started.output())

    def main_windows(self):
        # By title: only one program runs in a test's display at a time, and GTK does
        # not always name the process on its windows.
        return [w for w in self.x.windows() if w.title == PRODUCT_NAME]

    def main_window(self, started, timeout=90):
        """The one main window on the display, while started runs."""
        def found():
            self.assertIsNone(started.returncode(), started.output())
            windows = self.main_windows()
            return windows[0] if len(windows) == 1 else None
        return wait_until(found, timeout, f"the main window of launch {started.name}")

    def auth_queries(self, since):
        return [r.query for r in self.site.requests(AUTH, since=since)]

    def has_module(self, started):
        with open(f"/proc/{started.pid}/maps") as f:
            return "libcorvan-gtk.so" in f.read()

    def test_a_later_launch_ends_and_brings_the_main_window_back(self):
        first = self.launch()
        window = self.main_window(first)
        self.site.wait_page("/terminal")
        self.x.minimize(window.id)
        wait_until(lambda: "_NET_WM_STATE_HIDDEN" in self.x.atoms(window.id, "_NET_WM_STATE"), 30,
                   "the main window to be minimised")

        second = self.launch()
        self.finish(second)
        wait_until(lambda: "_NET_WM_STATE_HIDDEN" not in self.x.atoms(window.id, "_NET_WM_STATE"),
                   30, "the main window to be shown again")
        wait_until(lambda: self.x.active_window() == window.id, 30, "the main window to have the focus")
        self.assertEqual([w.id for w in self.main_windows()], [window.id])
        self.assertIsNone(first.returncode())

    def test_urls_of_later_launches_are_handled_in_argument_order(self):
        first = self.launch()
        self.main_window(first)
        self.site.wait_page("/terminal")
        cases = [
            ([["corvan://auth?code=one&next=/terminal/a"]], ["code=one&next=%2Fterminal%2Fa"]),
            # Bytes that are not UTF-8 arrive as U+FFFD.
            ([[b"corvan://auth?code=a\xffb"]], ["code=a%EF%BF%BDb"]),
            # Two launches one after the other: their URLs in launch order.
            ([["corvan://auth?code=two&next=/terminal/b"], ["--flag", "corvan://auth?code=three"]],
             ["code=two&next=%2Fterminal%2Fb", "code=three"]),
        ]
        for launches, expected in cases:
            with self.subTest(launches=launches):
                before = time.monotonic()
                for args in launches:
                    seen = len(self.auth_queries(before))
                    self.finish(self.launch(*args))
                    wait_until(lambda: len(self.auth_queries(before)) > seen, 60, f"requests {expected}")
                time.sleep(1)  # nothing more may come
                self.assertEqual(self.auth_queries(before), expected)
        # Two URLs in one launch: both reach the site, in argument order, and the main
        # window ends at the last one.
        before = time.monotonic()
        self.finish(self.launch("corvan://auth?code=four", "corvan://auth?code=five"))
        page = self.site.wait_page(AUTH, since=before, query="code=five")
        self.assertEqual(page.url.query, "code=five")
        time.sleep(1)
        self.assertEqual(self.auth_queries(before), ["code=four", "code=five"])
        self.assertEqual(len(self.main_windows()), 1)

    def test_a_launch_after_the_running_copy_was_killed_becomes_the_running_copy(self):
        first = self.launch()
        self.main_window(first)
        first.remember_tree()
        os.kill(first.pid, signal.SIGKILL)
        first.wait(30)
        wait_until(lambda: not self.main_windows(), 60, "the killed copy's window to go")
        second = self.launch()
        self.main_window(second)
        self.assertIsNone(second.returncode())
        third = self.launch()
        self.finish(third)
        self.assertIsNone(second.returncode())

    def test_launches_started_together_leave_one_running_copy(self):
        before = time.monotonic()
        launches = [self.launch(f"corvan://auth?code=c{i}") for i in range(10)]
        # Ten programs starting at once take as long as the machine's load makes them:
        # the bounds are on progress, each launch that ends and each request that arrives.
        wait_for_progress(lambda: sum(s.returncode() is None for s in launches), lambda left: left == 1,
                          message="all but one launch to end")
        running = [s for s in launches if s.returncode() is None]
        for started in launches:
            if started is not running[0]:
                self.assertEqual(started.returncode(), 0, started.output())
        self.main_window(running[0])
        # The running copy's own URL is handled at start-up, the nine others as
        # hand-overs: each reaches the site once.
        expected = sorted(f"code=c{i}" for i in range(10))
        wait_for_progress(lambda: sorted(self.auth_queries(before)), lambda seen: seen == expected,
                          message=f"the requests {expected}")
        time.sleep(2)  # nothing more may come
        self.assertEqual(sorted(self.auth_queries(before)), expected)
        self.assertIsNone(running[0].returncode())
        self.assertEqual(len(self.main_windows()), 1)

    def test_without_a_session_bus_every_launch_runs(self):
        # A socket that is not there, in a folder of the test's own: the web engine's
        # D-Bus proxy binds the socket's folder into its sandbox.
        env = dict(self.env, DBUS_SESSION_BUS_ADDRESS=f"unix:path={self.env['XDG_RUNTIME_DIR']}/no-bus")
        first = self.launch(env=env)
        second = self.launch(env=env)
        wait_until(lambda: len([w for w in self.x.windows() if w.title == PRODUCT_NAME]) == 2, 90,
                   "two main windows")
        self.assertIsNone(first.returncode())
        self.assertIsNone(second.returncode())

    def test_without_a_bus_address_the_bus_in_the_runtime_directory_is_used(self):
        # GLib and the launcher both fall back to $XDG_RUNTIME_DIR/bus.
        path = os.path.join(self.env["XDG_RUNTIME_DIR"], "bus")
        bus = REGISTRY.start("runtime-bus", ["dbus-daemon", "--session", "--nofork",
                                             f"--address=unix:path={path}"], self.env, self.log_dir)
        self.addCleanup(REGISTRY.stop, bus)
        wait_until(lambda: os.path.exists(path), 60, "the bus in the runtime directory")
        env = {k: v for k, v in self.env.items() if k != "DBUS_SESSION_BUS_ADDRESS"}
        first = self.launch(env=env)
        self.main_window(first)
        self.site.wait_page("/terminal")
        before = time.monotonic()
        self.finish(self.launch("corvan://auth?code=runtime", env=env))
        self.site.wait_page(AUTH, since=before, query="code=runtime")
        self.assertEqual(len(self.main_windows()), 1)
        self.assertIsNone(first.returncode())

    def test_a_frozen_running_copy_does_not_hold_a_later_launch(self):
        first = self.launch()
        self.main_window(first)
        self.site.wait_page("/terminal")
        os.kill(first.pid, signal.SIGSTOP)
        before = time.monotonic()
        second = self.launch("corvan://auth?code=frozen")
        # The probe gives up after about 2 s; well within this the launch goes on alone
        # instead of waiting for the frozen copy.
        wait_until(lambda: self.has_module(second), 10, "the second launch to go on alone")
        wait_until(lambda: len(self.main_windows()) == 2, 90, "the second copy's main window")
        self.site.wait_page(AUTH, since=before, query="code=frozen")
        self.assertIsNone(second.returncode())
        # Once the frozen copy runs again, it must not get the URL as well: the launch
        # that went on alone handed nothing over, so the URL is loaded exactly once.
        os.kill(first.pid, signal.SIGCONT)
        time.sleep(3)
        self.assertEqual(self.auth_queries(before), ["code=frozen"])
        self.assertIsNone(first.returncode())

    def test_a_later_launch_ends_its_startup_notification(self):
        first = self.launch()
        self.main_window(first)
        self.site.wait_page("/terminal")
        startup_id = "corvan-e2e-launch-7_TIME1234"
        with StartupMessages(self.session.env["DISPLAY"]) as messages:
            before = time.monotonic()
            self.finish(self.launch("corvan://auth?code=feedback",
                                    env=dict(self.env, DESKTOP_STARTUP_ID=startup_id,
                                             XDG_ACTIVATION_TOKEN="corvan-e2e-token")))
            wait_until(lambda: f'remove: ID="{startup_id}"' in messages.received(), 30,
                       "the launch's startup notification to end")
        self.site.wait_page(AUTH, since=before, query="code=feedback")
        self.assertEqual(len(self.main_windows()), 1)

    def test_a_copy_that_takes_the_hand_over_and_never_answers_ends_the_launch(self):
        mute = REGISTRY.start("mute-copy", [os.path.join(CONFIG["build_dir"], "tests", "e2e",
                                                         "corvan_e2e_mute_copy"), CONFIG["bundle_id"]],
                              self.env, self.log_dir)
        self.addCleanup(REGISTRY.stop, mute)
        wait_until(lambda: "ready" in mute.output()[0], 60, "the stand-in to own the name")
        before = time.monotonic()
        launch = self.launch("corvan://auth?code=unanswered")
        # It waits about 10 s for the answer, then ends; it never goes on alone, since
        # the copy may have the URL already.
        status = launch.wait(90)
        self.assertIsNotNone(status, "the launch still waits")
        self.assertNotEqual(status, 0)
        self.assertIn("did not answer", launch.output()[1])
        self.assertIn("kept", mute.output()[0])
        time.sleep(2)
        self.assertEqual(self.main_windows(), [])
        self.assertEqual(self.auth_queries(before), [])

    def test_xdg_open_reaches_the_installed_program(self):
        # Installed into a prefix of the test's own, registered as the scheme's handler
        # the way a desktop does it, and reached through xdg-open only.
        prefix = os.path.join(self.home, "prefix")
        installed = subprocess.run(["cmake", "--install", CONFIG["build_dir"], "--prefix", prefix],
                                   capture_output=True, text=True, timeout=300)
        self.assertEqual(installed.returncode, 0, installed.stderr)
        program = os.path.join(prefix, "bin", "corvan-exchange")
        desktop_id = CONFIG["bundle_id"] + ".desktop"
        applications = os.path.join(prefix, "share", "applications")
        self.assertTrue(os.path.exists(os.path.join(applications, desktop_id)))
        env = dict(self.env, PATH=os.path.join(prefix, "bin") + os.pathsep + self.env["PATH"],
                   XDG_DATA_DIRS=os.path.join(prefix, "share") + os.pathsep + "/usr/share")
        for argv in (["update-desktop-database", applications],
                     ["xdg-mime", "default", desktop_id, "x-scheme-handler/corvan"]):
            done = subprocess.run(argv, env=env, capture_output=True, text=True, timeout=60)
            self.assertEqual(done.returncode, 0, done.stderr)
        query = subprocess.run(["xdg-mime", "query", "default", "x-scheme-handler/corvan"], env=env,
                               capture_output=True, text=True, timeout=60)
        self.assertEqual(query.stdout.strip(), desktop_id)

        before = time.monotonic()
        opener = self.launch_with(["xdg-open", "corvan://auth?code=first&next=/terminal/a"], env)
        self.site.wait_page(AUTH, since=before, query="code=first&next=%2Fterminal%2Fa")
        started = wait_until(lambda: [p for p in descendants(opener.pid)
                                      if os.path.realpath(f"/proc/{p}/exe") == program], 60,
                             "the installed program under xdg-open")
        self.assertEqual(len(started), 1)
        self.assertEqual(len(self.main_windows()), 1)

        before = time.monotonic()
        second = self.launch_with(["xdg-open", "corvan://auth?code=second"], env)
        self.finish(second)
        self.site.wait_page(AUTH, since=before, query="code=second")
        self.assertEqual(self.auth_queries(before), ["code=second"])
        self.assertEqual(len(self.main_windows()), 1)
        self.assertIsNone(opener.returncode())

    def launch_with(self, argv, env):
        self.launches += 1
        started = REGISTRY.start(f"launch{self.launches}", argv, env, self.log_dir, cwd=self.home)
        self.addCleanup(REGISTRY.stop, started)
        return started


if __name__ == "__main__":
    import unittest
    unittest.main()
