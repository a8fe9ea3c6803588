"""A web engine sandbox that cannot start, as on Ubuntu 24.04 without the program's
AppArmor profile: the program runs in a private mount namespace where /usr/bin/bwrap
fails the way bubblewrap does there. It must end at once with a clear message, not
with the engine's SIGTRAP and a core dump, and show no window; a user who turned
the sandbox off keeps that choice."""
import os
import shutil
import subprocess
import time
import unittest

from harness import CONFIG, PRODUCT_NAME, E2ETestCase, wait_until
from processes import REGISTRY

BWRAP = "/usr/bin/bwrap"
FATAL_PREFIX = f"error while running {PRODUCT_NAME}: "
REFUSED = "bwrap: setting up uid map: Permission denied"

# Binds the failing stand-in over bubblewrap in a mount namespace of the program's
# own, then runs the program there under its own session bus.
IN_NAMESPACE = 'mount --bind "$1" ' + BWRAP + ' && shift && exec dbus-run-session -- "$@"'


def namespace_refusal(fake_bwrap):
    """Why a private mount namespace with a bound bubblewrap cannot be had, or None."""
    if shutil.which("unshare") is None:
        return "unshare is not installed"
    if not os.path.exists(BWRAP):
        return f"{BWRAP} is not installed"
    try:
        probe = subprocess.run(["unshare", "-m", "--propagation", "private", "sh", "-c",
                                f'mount --bind "$1" {BWRAP} && {BWRAP} --version', "sh", fake_bwrap],
                               capture_output=True, text=True, timeout=60)
    except (OSError, subprocess.TimeoutExpired) as error:
        return f"unshare -m failed: {error}"
    # The stand-in answers every call with the refusal: the bind took.
    if REFUSED not in probe.stderr:
        return f"no private mount namespace here (unshare -m as root): {probe.stderr.strip()}"
    return None


class SandboxStart(E2ETestCase):
    def setUp(self):
        super().setUp()
        self.fake_bwrap = os.path.join(self.home, "bwrap")
        with open(self.fake_bwrap, "w", encoding="utf-8") as f:
            f.write(f"#!/bin/sh\necho '{REFUSED}' >&2\nexit 1\n")
        os.chmod(self.fake_bwrap, 0o755)
        refusal = namespace_refusal(self.fake_bwrap)
        if refusal:
            self.skipTest(refusal)

    def start_refused(self, name, extra_env=None):
        runtime = os.path.join(self.home, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env = dict(self.session.env, HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, "config"),
                   XDG_DATA_HOME=os.path.join(self.home, "data"),
                   XDG_CACHE_HOME=os.path.join(self.home, "cache"), XDG_RUNTIME_DIR=runtime,
                   **(extra_env or {}))
        started = REGISTRY.start(name, ["unshare", "-m", "--propagation", "private", "sh", "-c", IN_NAMESPACE,
                                        "sh", self.fake_bwrap, CONFIG["program"]],
                                 env, os.path.join(self.home, "logs"), cwd=self.home)
        self.addCleanup(REGISTRY.stop, started)
        return started

    def program_windows(self):
        return [w for w in self.x.windows() if w.title == PRODUCT_NAME]

    def test_a_sandbox_that_cannot_start_ends_the_program_with_the_cause_and_the_fix(self):
        started = self.start_refused("refused")
        began = time.monotonic()
        # Watched while it runs: a window that came and went would be gone by its end.
        windows_seen = []
        status = None
        while status is None and time.monotonic() - began < 120:
            windows_seen += self.program_windows()
            status = started.wait(0.05)
        took = time.monotonic() - began
        _, stderr = started.output()
        self.assertIsNotNone(status, f"the program did not end: {stderr!r}")
        # 1 is a plain failure; a signal would show as 128 + its number (SIGTRAP 133).
        self.assertEqual(status, 1, f"stderr: {stderr!r}")
        lines = [line for line in stderr.splitlines() if line.startswith(FATAL_PREFIX)]
        self.assertEqual(len(lines), 1, f"stderr: {stderr!r}")
        description = lines[0][len(FATAL_PREFIX):]
        # Named after the program's path, as the installation names it.
        profile = "/etc/apparmor.d/" + os.path.realpath(CONFIG["program"]).lstrip("/").replace("/", ".")
        for named in ("sandbox", "user namespaces", "AppArmor", profile, f"apparmor_parser -r {profile}", REFUSED):
            self.assertIn(named, description)
        # The engine never got as far as its own failure.
        self.assertNotIn("dbus-proxy", stderr)
        self.assertEqual(windows_seen, [])
        self.assertFalse([name for name in os.listdir(self.home) if name.startswith("core")])
        self.assertFalse(os.path.exists(os.path.join(self.home, "config")), "a state file was written")
        print(f"\n  the program ended {took:.2f} s after its start (with dbus-run-session)")

    def test_a_sandbox_that_the_user_turned_off_is_not_checked(self):
        # The user's choice, not the program's: the main window comes up.
        started = self.start_refused("turned-off", {"WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS": "1"})

        def main_window():
            if started.returncode() is not None:
                raise AssertionError(f"the program ended ({started.returncode()}): {started.output()}")
            return self.program_windows()
        wait_until(main_window, 120, "the main window")
        self.assertNotIn(FATAL_PREFIX, started.output()[1])


if __name__ == "__main__":
    unittest.main()
