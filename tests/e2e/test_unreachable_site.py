"""A page that could not be reached loads again by itself: the program started while
nothing answers at the site's origin shows the terminal page soon after the site
comes up, keeps to its back-off meanwhile, loads at once when the network changes,
and a sign-in hand-off replaces the address it was retrying."""
import json
import os
import socket
import struct
import subprocess
import threading
import time
import unittest
import urllib.parse

from harness import CONFIG, PRODUCT_NAME, E2ETestCase, wait_until

CHART = "/terminal/popout/chart"
# The back-off's first waits, in seconds.
BACK_OFF = [1, 2, 4, 8, 16]


class Refuser:
    """Takes each connection to the site's port, reads its request and resets it, as a
    server that is going down would: the program's attempts, seen from the site.
    Each connection has a thread of its own, and an attempt's time is when its request
    came: a connection that the engine opened ahead and left silent must not hold back
    the next one, which would then seem to come late."""

    def __init__(self, port):
        self.attempts = []  # (monotonic time, request target)
        self._lock = threading.Lock()
        self._closing = threading.Event()
        self._socket = socket.socket()
        self._socket.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self._socket.bind(("127.0.0.1", port))
        self._socket.listen(16)
        self._socket.settimeout(0.1)
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    def _serve(self):
        while not self._closing.is_set():
            try:
                connection, _ = self._socket.accept()
            except (socket.timeout, OSError):
                continue
            threading.Thread(target=self._refuse, args=(connection,), daemon=True).start()

    def _refuse(self, connection):
        with connection:
            connection.settimeout(5)
            head, arrived = b"", None
            try:
                while b"\r\n\r\n" not in head and len(head) < 65536:
                    chunk = connection.recv(4096)
                    if not chunk:
                        break
                    if arrived is None:
                        arrived = time.monotonic()
                    head += chunk
            except OSError:
                pass
            parts = head.split(b"\r\n", 1)[0].split(b" ")
            target = parts[1].decode("latin-1") if len(parts) == 3 else ""
            if target:  # a connection that sent no request loaded nothing
                with self._lock:
                    self.attempts.append((arrived, target))
                    self.attempts.sort()
            # A reset, not an orderly close: SO_LINGER with a zero time-out.
            try:
                connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            except OSError:
                pass

    def seen(self):
        with self._lock:
            return list(self.attempts)

    def close(self):
        self._closing.set()
        self._thread.join(timeout=10)
        self._socket.close()


class UnreachableSite(E2ETestCase):
    serve_site = False

    def setUp(self):
        super().setUp()
        self.addCleanup(self._close_site)

    def _close_site(self):
        if type(self).site is not None:
            type(self).site.close()
            type(self).site = None

    def refuse_connections(self):
        refuser = Refuser(urllib.parse.urlsplit(CONFIG["origin"]).port)
        self.addCleanup(refuser.close)
        return refuser

    def wait_attempts(self, refuser, count, timeout=120):
        return wait_until(lambda: len(refuser.seen()) >= count and refuser.seen(), timeout,
                          f"{count} attempts to load the page")

    def test_the_terminal_page_and_a_pop_out_load_by_themselves_once_the_site_comes_up(self):
        # A saved pop-out, restored at start: its window fails to load as the main one does.
        state_dir = os.path.join(self.home, "config", CONFIG["bundle_id"])
        os.makedirs(state_dir)
        with open(os.path.join(state_dir, "popouts.json"), "w") as f:
            json.dump({"one": {"path": f"{CHART}?key=one", "title": "Chart"}}, f)
        app = self.start_app()
        app.wait_window(PRODUCT_NAME)
        app.wait_window("Chart")
        # Nothing listens: each attempt is refused.
        time.sleep(4)
        site = self.start_site()
        page = site.wait_page("/terminal", timeout=60)
        popout = site.wait_page(CHART, query="key=one", timeout=60)
        # Pages like any other: the access check took their address when they committed.
        self.assert_invoke(page, "get_app_icon", {}, ("ok", "light"))
        self.assert_invoke(popout, "get_app_icon", {}, ("ok", "light"))
        # A page that loaded is not loaded again.
        time.sleep(3)
        self.assertEqual(len(site.requests("/terminal")), 1)
        self.assertEqual(len(site.requests(CHART)), 1)
        self.assertEqual(sorted(w.title for w in app.windows()), ["Chart", PRODUCT_NAME])

    def test_attempts_keep_to_the_back_off_and_a_network_change_loads_at_once(self):
        refuser = self.refuse_connections()
        self.start_app()
        attempts = self.wait_attempts(refuser, len(BACK_OFF))
        self.assertEqual({target for _, target in attempts}, {"/terminal"})
        times = [at for at, _ in attempts]
        for (earlier, later), wait in zip(zip(times, times[1:]), BACK_OFF):
            # Never sooner than the back-off (a small allowance for clock granularity).
            self.assertGreaterEqual(later - earlier, wait * 0.95, f"attempts at {times}")
        if not CONFIG["private_network"]:
            # A route can only be added in a network namespace of the run's own.
            return

        # The next attempt of the back-off is 16 s after the last. A default route
        # makes the desktop's network monitor report a network that is available.
        last = refuser.seen()[-1][0]
        refuser.close()
        site = self.start_site()
        subprocess.run(["ip", "route", "add", "default", "dev", "lo"], check=True, timeout=30)
        self.addCleanup(subprocess.run, ["ip", "route", "del", "default", "dev", "lo"], timeout=30)
        page = site.wait_page("/terminal", timeout=60)
        loaded = site.requests("/terminal")[0].time
        self.assertLess(loaded, last + BACK_OFF[-1] * 0.9,
                        "the page loaded on the back-off, not on the network change")
        self.assert_invoke(page, "get_app_icon", {}, ("ok", "light"))

    def test_a_sign_in_hand_off_replaces_the_address_being_retried(self):
        refuser = self.refuse_connections()
        app = self.start_app()
        self.wait_attempts(refuser, 2)
        status, _, stderr = app.second_launch("corvan://signin?code=c1")
        self.assertEqual(status, 0, stderr)
        hand_off = "/auth/desktop?code=c1"
        (first,) = wait_until(
            lambda: next(((i,) for i, (_, t) in enumerate(refuser.seen()) if t == hand_off), None),
            60, "the hand-off to be tried")
        # The hand-off failed too, and is what the window now retries: twice more.
        attempts = self.wait_attempts(refuser, first + 3)
        self.assertEqual([t for _, t in attempts[first:]], [hand_off] * (len(attempts) - first))

        refuser.close()
        site = self.start_site()
        page = site.wait_page("/auth/desktop", query="code=c1", timeout=60)
        self.assertEqual(page.run("return document.getElementById('params').textContent"), "codec1")
        time.sleep(3)
        self.assertEqual(site.requests("/terminal"), [])


if __name__ == "__main__":
    unittest.main()
