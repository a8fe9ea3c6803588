"""End-to-end harness: a virtual display with a window manager, the test site,
and the real program with its own home directory and session bus.

    Xvfb (-displayfd: a free display number) + openbox
    TestSite on the program's origin, 127.0.0.1:47615, and a foreign origin on :47616
    the program under dbus-run-session, with a temporary HOME and XDG directories

Tests derive from E2ETestCase. Everything started here is stopped in tearDown /
tearDownClass, and in any case at exit (see processes.py).
"""
import json
import os
import select
import shutil
import subprocess
import tempfile
import time
import unittest
import urllib.parse

from e2e_site import TestSite
from processes import REGISTRY, descendants, thread_waits
from xwindows import XTools

USER_AGENT = ("Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 "
              "(KHTML, like Gecko) Version/17.0 Safari/605.1.15 CorvanDesktop/0.5")
PRODUCT_NAME = "Corvan Rizarodu"

# Filled in by run_e2e.py from its command line.
CONFIG = {
    "program": None,      # path of corvan-exchange
    "build_dir": None,    # the build tree (cmake --install installs from it)
    "work_dir": None,     # where each run keeps its homes and logs
    "demo_dir": None,     # the demo site's pages
    "origin": "http://127.0.0.1:47615",
    "bundle_id": "local.corvandemo.desktop",
    "other_port": 47616,
    "private_network": False,  # in a network namespace of the run's own
    "gpu": False,         # a render node in /dev/dri: the web engine's GPU path (render_node.py)
    "next_program": None,  # the same program with a later version (test_upgrade)
    "versions": None,     # the versions of program and next_program
}


def wait_until(condition, timeout=60, message="condition", interval=0.1):
    """Polls condition() until it gives a truthy value, which it returns."""
    deadline = time.monotonic() + timeout
    last = None
    while True:
        try:
            last = condition()
        except (OSError, ValueError, RuntimeError) as error:
            last = error
        else:
            if last:
                return last
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout}s waiting for {message}; last: {last!r}")
        time.sleep(interval)


def wait_for_progress(measure, done, stall=90, message="progress", interval=0.2):
    """Polls measure() until done(value) holds, which it returns. Large pieces of work
    (a flood of calls, many launches at once) take as long as the machine's load makes
    them: the bound is on progress, so it fails only once the measured value has stayed
    the same for `stall` seconds."""
    value = measure()
    moved = time.monotonic()
    while not done(value):
        if time.monotonic() - moved > stall:
            raise AssertionError(f"no progress for {stall}s waiting for {message}; last: {value!r}")
        time.sleep(interval)
        latest = measure()
        if latest != value:
            value, moved = latest, time.monotonic()
    return value


def read_bytes(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def read_json(path):
    data = read_bytes(path)
    return None if data is None else json.loads(data)


def base_env():
    """The environment every started process gets: nothing of the caller's session."""
    return {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8", "NO_AT_BRIDGE": "1"}


class XSession:
    """Xvfb on a free display, with openbox managing its windows."""

    def __init__(self, work_dir, screen="2560x1600x24"):
        self.work_dir = work_dir
        self.log_dir = os.path.join(work_dir, "logs")
        read_end, write_end = os.pipe()
        try:
            self.xvfb = REGISTRY.start(
                "xvfb", ["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen,
                         "-nolisten", "tcp", "-noreset"],
                base_env(), self.log_dir, pass_fds=(write_end,))
            os.close(write_end)
            write_end = None
            self.display = ":" + self._read_display_number(read_end)
        finally:
            os.close(read_end)
            if write_end is not None:
                os.close(write_end)
        wm_home = os.path.join(work_dir, "wm-home")
        os.makedirs(wm_home, exist_ok=True)
        self.env = dict(base_env(), DISPLAY=self.display, HOME=wm_home)
        self.x = XTools(self.env)
        self.openbox = REGISTRY.start("openbox", ["openbox", "--sm-disable"], self.env, self.log_dir)
        wait_until(self._window_manager_ready, 60, "openbox to manage the display")

    def _read_display_number(self, fd, timeout=60):
        text, deadline = b"", time.monotonic() + timeout
        while not text.endswith(b"\n"):
            remaining = deadline - time.monotonic()
            if remaining <= 0 or self.xvfb.returncode() is not None:
                raise RuntimeError(f"Xvfb did not start: {self.xvfb.output()[1]}")
            ready, _, _ = select.select([fd], [], [], remaining)
            if ready:
                chunk = os.read(fd, 64)
                if not chunk:
                    raise RuntimeError(f"Xvfb did not start: {self.xvfb.output()[1]}")
                text += chunk
        return text.decode().strip()

    def _window_manager_ready(self):
        out = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env,
                             capture_output=True, text=True, timeout=30).stdout
        return "window id #" in out

    def close(self):
        REGISTRY.stop(self.openbox)
        REGISTRY.stop(self.xvfb)


class App:
    """One run of the program. Several runs may share a home (restarts)."""

    def __init__(self, session, site, home, args=(), env=None, name="app", program=None):
        self.program = program or CONFIG["program"]
        self.session = session
        self.site = site
        self.home = home
        self.x = session.x
        self.log_dir = os.path.join(home, "logs")
        self.env = dict(session.env)
        # Short, because sockets are made in it (a socket path has at most 107 bytes).
        self.runtime_dir = tempfile.mkdtemp(prefix="corvan-e2e-")
        runtime = self.runtime_dir
        self.env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                        XDG_DATA_HOME=os.path.join(home, "data"),
                        XDG_CACHE_HOME=os.path.join(home, "cache"), XDG_RUNTIME_DIR=runtime)
        for key, value in (env or {}).items():
            if value is None:
                self.env.pop(key, None)
            else:
                self.env[key] = value
        self.started_at = time.monotonic()
        self._on_bus = []
        # The home is also the working directory, so that a stray relative path stays in it.
        self.proc = REGISTRY.start(name, ["dbus-run-session", "--", self.program, *args],
                                   self.env, self.log_dir, cwd=home)
        self.pid = wait_until(self._find_program_pid, 60, "the program's process")

    # --- process -----------------------------------------------------------

    def _find_program_pid(self):
        if self.proc.returncode() is not None:
            raise AssertionError(f"the program ended at once ({self.proc.returncode()}): {self.proc.output()}")
        program = os.path.realpath(self.program)
        for pid in descendants(self.proc.pid):
            try:
                if os.path.realpath(f"/proc/{pid}/exe") == program:
                    return pid
            except OSError:
                continue
        return None

    def running(self):
        return self.proc.returncode() is None

    def wait_exit(self, timeout=60):
        """The exit status (that of dbus-run-session, which is the program's), or None."""
        return self.proc.wait(timeout)

    def quit(self, timeout=60):
        """Ends the program as a logout would (SIGTERM): no window gets a close request."""
        self.proc.remember_tree()
        try:
            os.kill(self.pid, 15)
        except ProcessLookupError:
            pass
        status = self.proc.wait(timeout)
        self.stop()
        return status

    def stop(self):
        try:
            REGISTRY.stop(self.proc)
            for started in self._on_bus:
                REGISTRY.stop(started)
        finally:
            shutil.rmtree(self.runtime_dir, ignore_errors=True)

    def output(self):
        return self.proc.output()

    def bus_address(self):
        with open(f"/proc/{self.pid}/environ", "rb") as f:
            for item in f.read().split(b"\0"):
                if item.startswith(b"DBUS_SESSION_BUS_ADDRESS="):
                    return item.split(b"=", 1)[1].decode()
        raise AssertionError("the program has no session bus address")

    def start_on_bus(self, name, argv):
        """Starts a process on the program's session bus, such as a stand-in for a
        desktop service; it is stopped with the program."""
        env = dict(self.env, DBUS_SESSION_BUS_ADDRESS=self.bus_address())
        started = REGISTRY.start(name, argv, env, self.log_dir, cwd=self.home)
        self._on_bus.append(started)
        return started

    def second_launch(self, *args, timeout=90):
        """Starts the program again in the same session; gives (status, stdout, stderr)."""
        env = dict(self.env, DBUS_SESSION_BUS_ADDRESS=self.bus_address())
        started = REGISTRY.start("second-launch", [self.program, *args], env, self.log_dir,
                                 cwd=self.home)
        try:
            status = started.wait(timeout)
            out, err = started.output()
            return status, out, err
        finally:
            REGISTRY.stop(started)

    # --- state files -------------------------------------------------------

    @property
    def state_dir(self):
        return os.path.join(self.env.get("XDG_CONFIG_HOME") or os.path.join(self.home, ".config"),
                            CONFIG["bundle_id"])

    @property
    def popouts_path(self):
        return os.path.join(self.state_dir, "popouts.json")

    @property
    def prefs_path(self):
        return os.path.join(self.state_dir, "prefs.json")

    def popouts(self):
        return read_json(self.popouts_path)

    # --- windows -----------------------------------------------------------

    def windows(self):
        return self.x.windows_of(self.pid)

    def window_titled(self, title):
        matching = [w for w in self.windows() if w.title == title]
        return matching[0] if len(matching) == 1 else None

    def wait_window(self, title, timeout=90):
        try:
            return wait_until(lambda: self.window_titled(title), timeout, f"one window titled {title!r}")
        except AssertionError as timed_out:
            # Say what there was instead, so that a rare failure can be told apart.
            state = "running" if self.running() else f"ended with {self.proc.returncode()}"
            shown = [(w.title, w.pid) for w in self.x.windows()]
            unmanaged = [(hex(w), self.x.map_state(w)) for w in self.x.search_title(title)]
            listing = subprocess.run(["wmctrl", "-lp"], env=self.session.env, capture_output=True,
                                     text=True, timeout=60)
            manager = self.session.openbox.returncode()
            raise AssertionError(f"{timed_out}; the program (pid {self.pid}) is {state}; "
                                 f"windows on the display (title, pid): {shown}; X windows titled so "
                                 f"(managed or not): {unmanaged}; wmctrl -lp ended with "
                                 f"{listing.returncode} ({listing.stderr.strip()!r}); the window manager "
                                 f"{'runs' if manager is None else f'ended with {manager}'}; "
                                 f"{FLATPAK_INFO} exists: {os.path.exists(FLATPAK_INFO)}; "
                                 f"the program's threads wait in: {thread_waits(self.pid)}; "
                                 f"the window manager's: {thread_waits(self.session.openbox.pid)}; "
                                 f"the program's output ends: {self.proc.output()[1][-1500:]!r}") from None

    def wait_window_gone(self, window, timeout=60):
        wait_until(lambda: all(w.id != window.id for w in self.windows()), timeout,
                   f"window {window.title!r} to close")

    def wait_main(self, timeout=90):
        """The main window and the terminal page in it."""
        window = self.wait_window(PRODUCT_NAME, timeout)
        try:
            page = self.site.wait_page("/terminal", since=self.started_at, timeout=timeout)
        except AssertionError as no_page:
            # Say where the program and its engine's processes wait.
            processes = "; ".join(f"[{pid}] {thread_waits(pid)}"
                                  for pid in [self.pid, *descendants(self.pid)])
            raise AssertionError(f"{no_page}; the program's processes: {processes}") from None
        return window, page

    def wait_popout_page(self, path, query, timeout=90):
        return self.site.wait_page(path, since=self.started_at, query=query, timeout=timeout)

    def wait_stable_geometry(self, window, timeout=60):
        """The window's outer geometry once it has stopped changing."""
        previous = [None]

        def settled():
            now = self.x.outer_geometry(window.id)
            same = now == previous[0]
            previous[0] = now
            return now if same else None
        return wait_until(settled, timeout, "the window to settle", interval=0.3)


# An empty /.flatpak-info makes every GTK program started while it exists believe it
# runs inside Flatpak: GDK puts no _NET_WM_PID on its windows (so no test finds them),
# and the web engine would spawn its processes through Flatpak's portal, which is not
# there. The engine makes one on the real root when the session bus address of a
# program run as root names a socket directly in "/" (its D-Bus proxy's sandbox binds
# the socket's folder writable and makes its own /.flatpak-info in it). Modules run side
# by side, so a test that made it would break the others' starts: each test checks
# that it left none.
FLATPAK_INFO = "/.flatpak-info"
FLATPAK_INFO_WAS_THERE = os.path.exists(FLATPAK_INFO)


class E2ETestCase(unittest.TestCase):
    """A display, window manager and test site per test class; a fresh home per test."""

    screen = "2560x1600x24"
    # False: the class starts the site itself (start_site), so that the program can
    # start while nothing answers at its origin.
    serve_site = True

    @classmethod
    def setUpClass(cls):
        cls.work_dir = os.path.join(CONFIG["work_dir"], cls.__name__)
        shutil.rmtree(cls.work_dir, ignore_errors=True)
        os.makedirs(cls.work_dir)
        cls.session = XSession(cls.work_dir, cls.screen)
        cls.site = None
        try:
            if cls.serve_site:
                cls.start_site()
        except BaseException:
            cls.session.close()
            raise
        cls.x = cls.session.x

    @classmethod
    def start_site(cls):
        port = urllib.parse.urlsplit(CONFIG["origin"]).port
        cls.site = TestSite(port, CONFIG["other_port"], CONFIG["demo_dir"])
        return cls.site

    @classmethod
    def tearDownClass(cls):
        try:
            if cls.site is not None:
                cls.site.close()
        finally:
            cls.session.close()

    def setUp(self):
        self.home = os.path.join(self.work_dir, self._testMethodName)
        shutil.rmtree(self.home, ignore_errors=True)
        os.makedirs(self.home)
        self._apps = []
        if not FLATPAK_INFO_WAS_THERE:
            self.addCleanup(self._assert_no_flatpak_info)
        self.addCleanup(self._stop_apps)

    def _assert_no_flatpak_info(self):
        """Runs after the test's programs have stopped (cleanups run last-added first)."""
        if os.path.exists(FLATPAK_INFO):
            os.remove(FLATPAK_INFO)  # the machine's other programs would believe they run in Flatpak
            self.fail(f"{FLATPAK_INFO} was made while this test ran (see harness.FLATPAK_INFO)")

    def _stop_apps(self):
        for app in reversed(self._apps):
            app.stop()

    def start_app(self, *args, env=None, home=None, program=None):
        app = App(self.session, self.site, home or self.home, args, env,
                  name=f"app{len(self._apps) + 1}", program=program)
        self._apps.append(app)
        return app

    def restart(self, app, *args, env=None):
        """Quits app (no close requests) and starts the program again with the same home."""
        app.quit()
        return self.start_app(*args, env=env, home=app.home)

    def assert_invoke(self, page, command, args, expected):
        """Calls a command; expected is ("ok", value) or ("error", text)."""
        outcome = page.invoke(command, args)
        if expected[0] == "ok":
            self.assertTrue(outcome.ok, f"{command} {args} was rejected: {outcome.error!r}")
            self.assertEqual(outcome.value, expected[1], f"{command} {args}")
        else:
            self.assertFalse(outcome.ok, f"{command} {args} resolved with {outcome.value!r}")
            self.assertEqual(outcome.error_type, "string", f"{command} {args}: rejection is not a string")
            self.assertEqual(outcome.error, expected[1], f"{command} {args}")
        return outcome

    def wait_saved(self, path, expected, timeout=30):
        """Waits until a state file holds exactly `expected` (bytes). The program's writer
        thread writes a change shortly after the command that made it has answered."""
        wait_until(lambda: read_bytes(path) == expected, timeout,
                   f"{os.path.basename(path)} to hold {expected!r}")

    def open_chart_popout(self, app, page, key, title):
        """Opens the chart page as pop-out `key` from `page`; gives its window, once it
        has settled, and its page."""
        path = "/terminal/popout/chart"
        self.assert_invoke(page, "open_popout", {"key": key, "path": f"{path}?key={key}", "title": title},
                           ("ok", None))
        window = app.wait_window(title)
        popout_page = app.wait_popout_page(path, f"key={key}")
        app.wait_stable_geometry(window)
        return window, popout_page

    def assert_refused(self, page, command, args):
        """The call is rejected with a text that is not one of the commands' own texts."""
        outcome = page.invoke(command, args)
        self.assertFalse(outcome.ok, f"{command} {args} resolved with {outcome.value!r}")
        self.assertEqual(outcome.error_type, "string", f"{command} {args}: rejection is not a string")
        self.assertTrue(outcome.error, f"{command} {args}: empty rejection")
        return outcome
