"""The test site: the demo exchange's pages on the program's origin (and on a
second, foreign origin), each page carrying an agent that runs scripts sent from
the tests and reports their outcome. Every request is recorded."""
import html
import itertools
import json
import os
import re
import sys
import threading
import time
import urllib.parse
from dataclasses import dataclass, field
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

HERE = os.path.dirname(os.path.abspath(__file__))
AGENT_TAG = b'<script src="/__e2e/agent.js"></script>'
POLL_HOLD_SECONDS = 0.25
ALIVE_SECONDS = 3.0
_NAME = re.compile(r"[a-z0-9-]{1,64}")
# The sign-in hand-off page with this code never answers: the site holds the
# request until it closes, as a server that has stopped answering would.
NEVER_ANSWERS = "never-answers"
# The colour of /terminal/popout/styled once its stylesheet has come.
STYLED_RGB = (200, 30, 120)
STYLED_CSS = f"html, body {{ margin: 0; height: 100%; background: rgb{STYLED_RGB}; }}\n".encode()
# The colour of /terminal/popout/frames, which paints at once.
FRAMES_RGB = (30, 140, 90)
# The live market (live/, fed by live_feed.py): its terminal page and its chart pop-out.
LIVE_TERMINAL = "/terminal/live"
LIVE_CHART = "/terminal/popout/live-chart"
_LIVE_PAGES = {LIVE_TERMINAL: "terminal.html", LIVE_CHART: "chart.html"}
_LIVE_FILES = {"/e2e/live/live.js": "live.js", "/e2e/live/live.css": "live.css"}


def demo_file_for(path):
    """The demo site's file for a request path (the same routes as corvan-demo-site)."""
    if path.startswith("/assets/"):
        name = path[len("/assets/"):]
        stem, dot, ext = name.rpartition(".")
        if dot and ext in ("css", "js", "svg", "png") and _NAME.fullmatch(stem):
            return "assets/" + name
        return None
    if len(path) > 1 and path.endswith("/"):
        path = path[:-1]
    if path == "/terminal":
        return "terminal.html"
    if path == "/terminal/popout":
        return "popout/index.html"
    if path == "/auth/desktop":
        return "auth-desktop.html"
    if path.startswith("/terminal/popout/"):
        name = path[len("/terminal/popout/"):]
        return f"popout/{name}.html" if _NAME.fullmatch(name) else None
    return None


def _content_type(name):
    return {"html": "text/html; charset=utf-8", "css": "text/css; charset=utf-8",
            "js": "text/javascript; charset=utf-8", "svg": "image/svg+xml",
            "png": "image/png"}.get(name.rpartition(".")[2], "application/octet-stream")


@dataclass
class Request:
    time: float
    port: int
    host: str
    method: str
    path: str
    query: str
    user_agent: str
    accept_language: str = ""


@dataclass
class Outcome:
    """What a page's window.corvan.invoke call gave: a value, or a rejection."""
    ok: bool
    value: object = None
    error: object = None
    error_type: str = ""


class ScriptError(AssertionError):
    pass


@dataclass
class _Agent:
    id: str
    href: str
    top: bool
    port: int
    first_seen: float
    last_seen: float
    jobs: list = field(default_factory=list)
    # Jobs handed to a poll whose page has not yet said it received them, and the
    # number of the agent's newest poll (see SiteState.poll).
    handed: list = field(default_factory=list)
    polls: int = 0


class SiteState:
    """What the servers share: agents, their job queues and results, and the request log."""

    def __init__(self):
        self.cond = threading.Condition()
        self.agents = {}
        self.results = {}
        self.requests = []
        self._job_ids = itertools.count(1)
        self.download_groups = {}  # "together" name -> downloads that have arrived
        self._live_feed = None
        self.live_reports = []  # (time received, report) from the live market's pages

    def live_feed(self):
        """The live market's feed, started with the first live page asked for (only those
        pages need the websockets package)."""
        with self.cond:
            if self._live_feed is None:
                from live_feed import LiveFeed
                self._live_feed = LiveFeed()
            return self._live_feed

    def close_live_feed(self):
        with self.cond:
            feed, self._live_feed = self._live_feed, None
        if feed is not None:
            feed.close()

    def record(self, request):
        with self.cond:
            self.requests.append(request)

    def poll(self, agent_id, href, top, port, received=0):
        """The next job for an agent, or None after a short hold. The engine cancels a
        page's requests under way when the page (or a frame of it) starts a navigation of
        the window, and the server does not see the poll go: a job it hands to that poll
        is lost. So a job counts as delivered only once the page says it received it (its
        next poll names the last job it received), and a poll that a newer one of the same
        agent has replaced takes no job. The agent polls one at a time."""
        now = time.monotonic()
        with self.cond:
            agent = self.agents.get(agent_id)
            if agent is None:
                agent = self.agents[agent_id] = _Agent(agent_id, href, top, port, now, now)
            agent.href, agent.last_seen = href, now
            lost = [job for job in agent.handed if job["id"] != received]
            agent.jobs[:0] = lost
            agent.handed.clear()
            agent.polls += 1
            this_poll = agent.polls
            self.cond.notify_all()
            deadline = now + POLL_HOLD_SECONDS
            while True:
                if this_poll != agent.polls:
                    return None  # the page's newer poll takes the jobs
                if agent.jobs:
                    break
                remaining = deadline - time.monotonic()
                if remaining <= 0:
                    return None
                self.cond.wait(remaining)
            agent.last_seen = time.monotonic()
            job = agent.jobs.pop(0)
            agent.handed.append(job)
            return job

    def post_result(self, result):
        with self.cond:
            self.results[result["job"]] = result
            self.cond.notify_all()

    def submit(self, agent_id, code):
        with self.cond:
            job_id = next(self._job_ids)
            self.agents[agent_id].jobs.append({"id": job_id, "code": code})
            self.cond.notify_all()
            return job_id

    def wait_result(self, job_id, timeout):
        deadline = time.monotonic() + timeout
        with self.cond:
            while job_id not in self.results:
                remaining = deadline - time.monotonic()
                if remaining <= 0:
                    return None
                self.cond.wait(remaining)
            return self.results.pop(job_id)


class PageAgent:
    """One page (one document in one frame) that runs scripts for the tests."""

    def __init__(self, state, agent):
        self._state = state
        self._agent = agent

    @property
    def href(self):
        return self._agent.href

    @property
    def url(self):
        return urllib.parse.urlsplit(self._agent.href)

    def run(self, code, timeout=60):
        """Runs code as the body of an async function in the page; gives its value."""
        job = self._state.submit(self._agent.id, code)
        result = self._state.wait_result(job, timeout)
        if result is None:
            raise ScriptError(f"no answer from {self.href} within {timeout}s to: {code}")
        if not result["ok"]:
            raise ScriptError(f"script failed in {self.href}: {result['error']} ({code})")
        return result["value"]

    def run_nowait(self, code):
        """Starts code in the page without waiting (for scripts that leave the page)."""
        self._state.submit(self._agent.id, code)

    def invoke(self, command, args=None, timeout=60):
        """Calls window.corvan.invoke(command, args) in the page."""
        call = json.dumps(command) + ("" if args is None else ", " + json.dumps(args))
        value = self.run(
            "try { return {ok: true, value: await window.corvan.invoke(" + call + ")}; }"
            " catch (e) { return {ok: false, type: typeof e,"
            " error: typeof e === 'string' ? e : String(e && e.message !== undefined ? e.message : e)}; }",
            timeout=timeout)
        if value["ok"]:
            return Outcome(True, value=value.get("value"))
        return Outcome(False, error=value["error"], error_type=value["type"])


class _Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "corvan-e2e-site"

    def log_message(self, *args):
        pass

    @property
    def state(self):
        return self.server.state

    def _send(self, status, body=b"", content_type="text/plain; charset=utf-8", headers=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def do_HEAD(self):
        self.do_GET()

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        path = urllib.parse.unquote(url.path)
        if not path.startswith("/__e2e/"):
            self.state.record(Request(time.monotonic(), self.server.server_port,
                                      self.headers.get("Host", ""), self.command, url.path,
                                      url.query, self.headers.get("User-Agent", ""),
                                      self.headers.get("Accept-Language", "")))
        if path == "/__e2e/agent.js":
            with open(os.path.join(HERE, "agent.js"), "rb") as f:
                return self._send(200, f.read(), "text/javascript; charset=utf-8")
        if path == "/__e2e/poll":
            query = urllib.parse.parse_qs(url.query)
            job = self.state.poll(query["agent"][0], query.get("href", [""])[0],
                                  query.get("top", ["1"])[0] == "1", self.server.server_port,
                                  int(query.get("received", ["0"])[0]))
            if job is None:
                return self._send(204)
            return self._send(200, json.dumps(job).encode(), "application/json")
        if path == "/terminal/e2e/frame-host":
            src = urllib.parse.parse_qs(url.query).get("src", ["about:blank"])[0]
            return self._send_page("Frame host", f'<iframe id="frame" src="{html.escape(src)}" '
                                                 f'width="600" height="300"></iframe>')
        if path == "/terminal/popout/styled":
            # A page that cannot paint before its stylesheet comes, `delay` seconds late.
            delay = urllib.parse.parse_qs(url.query).get("delay", ["0"])[0]
            return self._send_page("Styled", "styled", f'<link rel="stylesheet" '
                                                       f'href="/e2e/style.css?delay={html.escape(delay)}">')
        if path == "/terminal/popout/frames":
            # A page that can paint at once (the agent notes its first animation frames);
            # with `stalled=1` its load never finishes (an image that never comes).
            stalled = urllib.parse.parse_qs(url.query).get("stalled", ["0"])[0] == "1"
            image = f'<img src="/terminal/popout/image?code={NEVER_ANSWERS}">' if stalled else ""
            style = f"<style>html, body {{ margin: 0; height: 100%; background: rgb{FRAMES_RGB}; }}</style>"
            return self._send_page("Frames", image, style)
        if path in _LIVE_PAGES:
            with open(os.path.join(HERE, "live", _LIVE_PAGES[path]), "rb") as f:
                page = f.read().replace(b"LIVE_FEED_URL", self.state.live_feed().url.encode())
            return self._send(200, self._with_agent(page), "text/html; charset=utf-8")
        if path in _LIVE_FILES:
            with open(os.path.join(HERE, "live", _LIVE_FILES[path]), "rb") as f:
                return self._send(200, f.read(), _content_type(_LIVE_FILES[path]))
        if path == "/e2e/style.css":
            time.sleep(float(urllib.parse.parse_qs(url.query).get("delay", ["0"])[0]))
            return self._send(200, STYLED_CSS, "text/css; charset=utf-8")
        if path == "/e2e/frame":
            return self._send_page("Frame", "frame")
        if path == "/e2e/redirect":
            # A redirect of the server to `to`, as a sign-in or a payment passes through one.
            target = urllib.parse.parse_qs(url.query).get("to", ["/"])[0]
            return self._send(302, headers=[("Location", target)])
        if path == "/e2e/download":
            # Latin-1 gives back each percent-encoded byte as it was sent.
            return self._send_download(urllib.parse.parse_qs(url.query, keep_blank_values=True,
                                                             encoding="latin-1"))
        if ((path == "/auth/desktop" or path.startswith("/terminal/popout"))
                and NEVER_ANSWERS in urllib.parse.parse_qs(url.query).get("code", [])):
            self.server.closing.wait()
            self.close_connection = True
            return None
        relative = demo_file_for(path)
        if relative is None or not os.path.isfile(os.path.join(self.server.demo_dir, relative)):
            return self._send(404, b"not found\n")
        with open(os.path.join(self.server.demo_dir, relative), "rb") as f:
            body = f.read()
        if relative.endswith(".html"):
            body = self._with_agent(body)
        return self._send(200, body, _content_type(relative))

    def _send_page(self, title, body, head=""):
        page = (f'<!doctype html><html><head><meta charset="utf-8"><title>{title}</title>{head}'
                f'</head><body>{body}</body></html>')
        return self._send(200, self._with_agent(page.encode()), "text/html; charset=utf-8")

    def _send_download(self, query):
        """An attachment named `name` (any bytes, sent as percent-encoded UTF-8) with
        the content `body`. With `together=GROUP&of=N`, the second half of the body waits
        until N downloads of that group have had their first half; with `break=1`, the response ends half-way."""
        name = urllib.parse.quote(query.get("name", [""])[0].encode("latin-1"), safe="")
        body = query.get("body", [""])[0].encode("latin-1")
        broken = query.get("break", [""])[0] == "1"
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Disposition", "attachment; filename*=UTF-8''" + name)
        self.send_header("Content-Length", str(len(body) * (2 if broken else 1)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        # The first half goes at once: the engine decides where a download goes only
        # once it has seen some of the body.
        half = len(body) // 2
        self.wfile.write(body[:half])
        self.wfile.flush()
        group, size = query.get("together", [""])[0], int(query.get("of", ["0"])[0] or 0)
        if group:
            with self.state.cond:
                self.state.download_groups[group] = self.state.download_groups.get(group, 0) + 1
                self.state.cond.notify_all()
                self.state.cond.wait_for(lambda: self.state.download_groups[group] >= size, timeout=60)
        self.wfile.write(body[half:])
        self.wfile.flush()
        if broken:
            time.sleep(1.5)  # long enough to see the download's temporary file
            self.close_connection = True

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        path = urllib.parse.urlsplit(self.path).path
        if path == "/__e2e/live-report":
            with self.state.cond:
                self.state.live_reports.append((time.monotonic(), json.loads(body)))
            return self._send(204)
        if path != "/__e2e/result":
            return self._send(404, b"not found\n")
        self.state.post_result(json.loads(body))
        return self._send(204)

    @staticmethod
    def _with_agent(page):
        match = re.search(rb"<head[^>]*>", page, re.IGNORECASE)
        at = match.end() if match else 0
        return page[:at] + AGENT_TAG + page[at:]


class _Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, port, state, demo_dir):
        super().__init__(("127.0.0.1", port), _Handler)
        self.state = state
        self.demo_dir = demo_dir
        self.closing = threading.Event()  # releases the requests that are never answered

    def handle_error(self, request, client_address):
        # A page that goes away mid-request (navigation, closed window) is normal.
        if not isinstance(sys.exc_info()[1], ConnectionError):
            super().handle_error(request, client_address)


class TestSite:
    """The site's origin (127.0.0.1 on the program's port) and a foreign origin on
    another port; "localhost" on the program's port is a foreign origin too."""

    def __init__(self, port, other_port, demo_dir):
        self.port = port
        self.other_port = other_port
        self.state = SiteState()
        self._servers = []
        self._threads = []
        try:
            for p in (port, other_port):
                self._servers.append(_Server(p, self.state, demo_dir))
        except OSError as error:
            self.close()
            raise RuntimeError(f"cannot serve the test site on 127.0.0.1:{port}/{other_port}: {error}; "
                               "is another copy of the site or of the tests running?") from error
        for server in self._servers:
            thread = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.1},
                                      daemon=True)
            thread.start()
            self._threads.append(thread)

    @property
    def origin(self):
        return f"http://127.0.0.1:{self.port}"

    def close(self):
        for server in self._servers:
            server.closing.set()
        for server in self._servers:
            if self._threads:
                server.shutdown()
            server.server_close()
        for thread in self._threads:
            thread.join(timeout=10)
        self._servers, self._threads = [], []
        self.state.close_live_feed()

    def live_feed(self):
        """The live market's feed (started if no live page has been asked for yet)."""
        return self.state.live_feed()

    def live_figures(self, since, until):
        """What each live market page reported between two times (time.monotonic()), by
        its address: frames per second (its own clock), messages, every message's
        lateness (ms: the frame that drew it less its send time, and less the time its
        script got it), the errors and feed connections it noted. A page with no report
        in the span is left out; one with a single report has no frame rate."""
        by_page = {}
        with self.state.cond:
            for received, report in self.state.live_reports:
                if received <= until:
                    by_page.setdefault(report["page"], []).append((received, report))
        figures = {}
        for reports in by_page.values():
            before = [r for t, r in reports if t < since]
            inside = [r for t, r in reports if t >= since]
            if not inside:
                continue
            first = before[-1] if before else inside[0]
            last = inside[-1]
            seconds = (last["at"] - first["at"]) / 1000
            counted = inside if before else inside[1:]
            figures[last["href"]] = {
                "fps": (last["frames"] - first["frames"]) / seconds if seconds > 0 else None,
                "frames": last["frames"] - first["frames"],
                "messages": last["messages"] - first["messages"],
                "lateness": [v for r in counted for v in r["lateness"]],
                "after_arrival": [v for r in counted for v in r["afterArrival"]],
                "errors": sorted({e for r in inside for e in r["errors"]}),
                "connects": last["connects"],
            }
        return figures

    def requests(self, path=None, since=0.0):
        with self.state.cond:
            return [r for r in self.state.requests
                    if (path is None or r.path == path) and r.time >= since]

    def find_page(self, path, host=None, top=True, since=0.0, query=None):
        """The newest live page whose address has this path, host:port and (if given)
        exact query, or None."""
        host = host or f"127.0.0.1:{self.port}"
        now = time.monotonic()

        def matches(agent):
            url = urllib.parse.urlsplit(agent.href)
            return (agent.top == top and agent.first_seen >= since
                    and now - agent.last_seen < ALIVE_SECONDS and url.path == path
                    and url.netloc == host and (query is None or url.query == query))

        with self.state.cond:
            candidates = [a for a in self.state.agents.values() if matches(a)]
            if not candidates:
                return None
            return PageAgent(self.state, max(candidates, key=lambda a: a.first_seen))

    def wait_page(self, path, host=None, top=True, since=0.0, query=None, timeout=90):
        """Waits for a live page with this path (and, if given, this exact query)."""
        deadline = time.monotonic() + timeout
        while True:
            page = self.find_page(path, host, top, since, query)
            if page is not None:
                return page
            if time.monotonic() > deadline:
                seen = sorted({a.href for a in self.state.agents.values()})
                asked = [f"{r.path} {r.time - since:.1f} s" for r in self.requests(since=since)][-20:]
                raise AssertionError(f"no live page at {host or self.origin}{path} (query {query!r}) "
                                     f"within {timeout}s; pages seen: {seen}; the last requests "
                                     f"since then: {asked}")
            time.sleep(0.1)
