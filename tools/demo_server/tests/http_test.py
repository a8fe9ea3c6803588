#!/usr/bin/env python3
"""Runs corvan-demo-site on a free loopback port and checks what it serves.

usage: http_test.py SERVER_BINARY DEMO_DIR
"""
import http.client
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import unittest

SERVER = None
DEMO_DIR = None
SECRET = b"outside-the-root-7f3a"


def raw_get(port, target, method="GET"):
    """Sends one request with the target exactly as given; gives (status, headers, body)."""
    with socket.create_connection(("127.0.0.1", port), timeout=30) as sock:
        sock.sendall(f"{method} {target} HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n".encode())
        data = b""
        while chunk := sock.recv(65536):
            data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    status = int(lines[0].split()[1])
    headers = {}
    for line in lines[1:]:
        name, _, value = line.partition(":")
        headers[name.strip().lower()] = value.strip()
    return status, headers, body


class DemoSiteServer(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="demo-site-test-")
        cls.root = os.path.join(cls.tmp, "site")
        shutil.copytree(DEMO_DIR, cls.root)
        # Files next to the root that no request may reach.
        for name in ("secret.html", "secret.txt", "secret.css"):
            with open(os.path.join(cls.tmp, name), "wb") as f:
                f.write(SECRET)
        with open(os.path.join(cls.root, "assets", "secret.css"), "wb") as f:
            f.write(b"body{}")
        cls.proc = subprocess.Popen([SERVER, "--port", "0", "--root", cls.root],
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        first = cls.proc.stdout.readline()
        if "http://127.0.0.1:" not in first:
            cls.proc.kill()
            raise RuntimeError(f"server did not start: {first!r} {cls.proc.stderr.read()!r}")
        cls.port = int(first.rsplit(":", 1)[1])

    @classmethod
    def tearDownClass(cls):
        cls.proc.send_signal(signal.SIGTERM)
        try:
            cls.status_after_sigterm = cls.proc.wait(timeout=30)
        finally:
            if cls.proc.poll() is None:
                cls.proc.kill()
                cls.proc.wait()
            cls.proc.stdout.close()
            cls.proc.stderr.close()
            shutil.rmtree(cls.tmp, ignore_errors=True)
        assert cls.status_after_sigterm == 0, cls.status_after_sigterm

    def file_bytes(self, relative):
        with open(os.path.join(self.root, relative), "rb") as f:
            return f.read()

    def test_pages_and_assets_with_their_media_types(self):
        cases = [
            ("/terminal", "terminal.html", "text/html; charset=utf-8"),
            ("/terminal/", "terminal.html", "text/html; charset=utf-8"),
            ("/terminal/popout", "popout/index.html", "text/html; charset=utf-8"),
            ("/terminal/popout/chart?key=c&x=1", "popout/chart.html", "text/html; charset=utf-8"),
            ("/terminal/popout/orderbook", "popout/orderbook.html", "text/html; charset=utf-8"),
            ("/terminal/popout/trades#frag", "popout/trades.html", "text/html; charset=utf-8"),
            ("/auth/desktop?code=abc&next=%2Fterminal", "auth-desktop.html", "text/html; charset=utf-8"),
            ("/signin", "signin.html", "text/html; charset=utf-8"),
            ("/assets/site.css", "assets/site.css", "text/css; charset=utf-8"),
            ("/assets/bridge.js", "assets/bridge.js", "text/javascript; charset=utf-8"),
        ]
        for target, relative, media_type in cases:
            with self.subTest(target=target):
                status, headers, body = raw_get(self.port, target.split("#")[0])
                self.assertEqual(status, 200)
                self.assertEqual(headers["content-type"], media_type)
                self.assertEqual(headers["cache-control"], "no-store")
                self.assertEqual(body, self.file_bytes(relative))

    def test_root_redirects_to_the_terminal(self):
        status, headers, _ = raw_get(self.port, "/")
        self.assertEqual(status, 302)
        self.assertEqual(headers["location"], "/terminal")

    def test_head_answers_without_a_body(self):
        status, headers, body = raw_get(self.port, "/terminal", method="HEAD")
        self.assertEqual(status, 200)
        self.assertEqual(headers["content-type"], "text/html; charset=utf-8")
        self.assertEqual(body, b"")

    def test_unknown_paths_are_not_found(self):
        for target in ("/terminal/popout/nosuchpanel", "/terminal.html", "/popout/chart.html",
                       "/assets/missing.css", "/assets/", "/favicon.ico", "/auth"):
            with self.subTest(target=target):
                status, _, _ = raw_get(self.port, target)
                self.assertEqual(status, 404)

    def test_no_request_leaves_the_root(self):
        targets = [
            "/../secret.txt",
            "/%2e%2e/secret.txt",
            "/assets/../../secret.css",
            "/assets/..%2f..%2fsecret.css",
            "/assets/%2e%2e%2f%2e%2e%2fsecret.css",
            "/assets/..%5c..%5csecret.css",
            "/terminal/popout/../../secret",
            "/terminal/popout/..%2f..%2fsecret",
            "/terminal/popout/%2e%2e%2f%2e%2e%2fsecret",
            "/terminal/popout/%2E%2E/%2E%2E/secret",
            "/terminal/popout/..%00/secret",
            "/terminal/popout/%2fsecret",
            "//secret.txt",
            "/assets/%2e%2e/%2e%2e/secret.css",
        ]
        for target in targets:
            with self.subTest(target=target):
                status, _, body = raw_get(self.port, target)
                self.assertNotIn(SECRET, body)
                self.assertIn(status, (400, 404))
        # The control file inside the root is reachable, so the checks above are not vacuous.
        status, _, body = raw_get(self.port, "/assets/secret.css")
        self.assertEqual((status, body), (200, b"body{}"))

    def test_other_methods_get_no_page(self):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
        try:
            conn.request("POST", "/terminal", body=b"x")
            response = conn.getresponse()
            self.assertNotEqual(response.status, 200)
            self.assertNotIn(b"<html", response.read())
        finally:
            conn.close()


class DemoSiteCommandLine(unittest.TestCase):
    def run_server(self, *args):
        return subprocess.run([SERVER, *args], capture_output=True, text=True, timeout=60)

    def test_refuses_a_root_that_is_not_the_site(self):
        with tempfile.TemporaryDirectory() as empty:
            result = self.run_server("--port", "0", "--root", empty)
        self.assertEqual(result.returncode, 2)
        self.assertIn("not the demo site's directory", result.stderr)

    def test_refuses_bad_options(self):
        for args in (["--port", "70000"], ["--port", "x"], ["--bogus", "1"], ["--port"]):
            with self.subTest(args=args):
                self.assertEqual(self.run_server(*args).returncode, 2)

    def test_help(self):
        result = self.run_server("--help")
        self.assertEqual(result.returncode, 0)
        self.assertIn("--root", result.stdout)

    def test_reports_a_port_in_use(self):
        with socket.socket() as busy:
            busy.bind(("127.0.0.1", 0))
            busy.listen()
            port = busy.getsockname()[1]
            result = self.run_server("--port", str(port), "--root", DEMO_DIR)
        self.assertEqual(result.returncode, 1)
        self.assertIn("cannot listen", result.stderr)


if __name__ == "__main__":
    SERVER, DEMO_DIR = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=sys.argv[:1], verbosity=2)
