"""Frames in the site's page, as exchanges embed them: a widget of another origin (a
chart, a chat, a card issuer's 3-D Secure step) moves only itself. Its links and its
script navigate its own frame; what it aims at the window's top page never loads in
the window (the desktop's browser opens it when the user clicked, else nothing
happens), and it saves no file. A frame of the site's own origin keeps the site's rule.

Each cell of the table is one fresh page of the site that holds the frame; the user's
clicks are real (xdotool on the frame). The desktop's browser is the stand-in of
test_links. Each column runs in a program of its own: the window's budget of browser
starts (a few a minute) is not what this table measures.
"""
import json
import os
import time
import unittest
import urllib.parse

from e2e_site import ScriptError
from harness import E2ETestCase, wait_until
from test_links import StandInBrowser

HOST = "/terminal/e2e/frame-host"
FRAME = "/e2e/frame"

# What the frame's page builds over its whole frame, so that a click anywhere in the
# frame reaches it. %(control)s is its HTML.
CONTROL = """
document.getElementById("e2e-control")?.remove();
const holder = document.createElement("div");
holder.id = "e2e-control";
holder.innerHTML = %s;
const element = holder.firstElementChild;
for (const e of [element, ...element.querySelectorAll("button")]) {
  e.style.cssText = "position:fixed;left:0;top:0;width:100vw;height:100vh;display:block;z-index:99999;" +
                    "margin:0;background:#ddd";
}
document.body.append(holder);
return true;
"""

# The outcomes of a cell.
FRAME_MOVED = "in the frame"
WINDOW = "in the window"
BROWSER = "browser asked"
REFUSED = "refused"
SAVED = "saved"
NOT_RUN = None  # a cell that says nothing of the frame's rule

# Top-page addresses that load no network response, so that only the navigation itself
# can be judged: each would blank the terminal, or run script in it, were it loaded.
NO_RESPONSE = {
    "about:blank": "about:blank",
    "about:srcdoc": "about:srcdoc",
    "a data: address": "data:text/html,<p>gone</p>",
    "a javascript: address": "javascript:'<p>gone</p>'",
}

# (row, outcome for a frame of another origin, outcome for a frame of the site)
TABLE = [
    ("own link", FRAME_MOVED, FRAME_MOVED),
    ("top.location with a click", BROWSER, WINDOW),
    ("top.location without a click", REFUSED, WINDOW),
    ('<a target="_top">', BROWSER, BROWSER),  # the site's own link out of the site
    ('<form target="_top">', BROWSER, WINDOW),
    ('target="_blank"', BROWSER, BROWSER),
    ("attachment as its document", REFUSED, SAVED),
    ("download it starts", REFUSED, SAVED),
    ("top.location to a site address that redirects elsewhere", BROWSER, WINDOW),
    # What the site's own script does with its window is its own affair: not run.
    ("top.location to about:blank with a click", REFUSED, NOT_RUN),
    ("top.location to about:blank without a click", REFUSED, NOT_RUN),
    ("top.location to about:srcdoc with a click", REFUSED, NOT_RUN),
    ("top.location to a data: address with a click", REFUSED, NOT_RUN),
    ("top.location to a javascript: address with a click", REFUSED, NOT_RUN),
    ('<a target="_top"> to about:blank', REFUSED, REFUSED),  # no address for the browser
]


def no_response_address(row):
    """The address a row aims at the top page that loads no network response, or None."""
    return next((address for name, address in NO_RESPONSE.items() if f"to {name}" in row), None)


class Frames(E2ETestCase):

    def setUp(self):
        super().setUp()
        self.browser = StandInBrowser(self.home)
        self.downloads = os.path.join(self.home, "Downloads")

    @property
    def other(self):
        return f"http://127.0.0.1:{self.site.other_port}"

    def case_url(self, origin, case):
        return f"{origin}{FRAME}?case={case}"

    def attachment(self, origin, name):
        return f"{origin}/e2e/download?name={name}&body={name}"

    # --- one cell ----------------------------------------------------------

    def load_host(self, top, src, frame_origin):
        """Loads the site's page with a frame of `src` in the main window; gives that page
        and the frame's page (None when the frame's document is no page)."""
        since = time.monotonic()
        address = f"{self.site.origin}{HOST}?src={urllib.parse.quote(src, safe='')}"
        top.run_nowait(f"location.href = {json.dumps(address)};")
        host = self.site.wait_page(HOST, since=since)
        frame = None
        if src.startswith(frame_origin + FRAME):
            frame = self.site.wait_page(FRAME, host=urllib.parse.urlsplit(frame_origin).netloc, top=False,
                                        since=since, query=urllib.parse.urlsplit(src).query)
        return host, frame

    def click_frame(self, window, host):
        x, y = host.run("const r = document.getElementById('frame').getBoundingClientRect();"
                        " return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)];")
        self.x.click(window.id, x, y)

    def wait_request(self, path, query, since):
        wait_until(lambda: any(r.query == query for r in self.site.requests(path, since)), 60,
                   f"the request of {path}?{query}")

    @staticmethod
    def answer_of(page, code):
        """The page's answer to `code`. Asked again when no answer comes: a navigation
        that the engine starts and then drops cancels the page's requests under way, and
        so may the test agent's poll that carried the question."""
        for attempt in range(3):
            try:
                return page.run(code, timeout=20)
            except ScriptError:
                if attempt == 2:
                    raise
        return None

    def href_of(self, page):
        return self.answer_of(page, "return location.href")

    def assert_window_kept(self, app, host):
        # The page still answers, at its own address, and no window of the program's own opened.
        self.assertEqual(urllib.parse.urlsplit(self.href_of(host)).path, HOST)
        self.assertEqual(len(app.windows()), 1)

    def run_column(self, column):
        frame_origin = self.other if column == "other" else self.site.origin
        app = self.start_app()
        window, top = app.wait_main()
        app.wait_stable_geometry(window)
        expected_opened = []
        for number, (row, other_outcome, site_outcome) in enumerate(TABLE):
            outcome = other_outcome if column == "other" else site_outcome
            case = f"{column}-{number}"
            if outcome is NOT_RUN:
                continue
            with self.subTest(row=row, frame=column):
                dest = self.case_url(self.other, case)
                dest_query = f"case={case}"
                own_next = self.case_url(frame_origin, case + "-next")
                name = f"{case}.txt"
                src = self.case_url(frame_origin, case)
                if row == "attachment as its document":
                    src = self.attachment(frame_origin, name)
                since = time.monotonic()  # a frame's attachment is asked for as its page loads
                host, frame = self.load_host(top, src, frame_origin)
                top = host  # the next cell starts from here, unless the window moved on

                control = {
                    "own link": f'<a href="{own_next}">next</a>',
                    "top.location with a click": f"<button onclick='top.location = {json.dumps(dest)}'>go</button>",
                    '<a target="_top">': f'<a target="_top" href="{dest}">go</a>',
                    '<form target="_top">': (f'<form target="_top" method="get" action="{self.other}{FRAME}">'
                                             f'<input type="hidden" name="case" value="{case}"><button>go</button>'
                                             "</form>"),
                    'target="_blank"': f'<a target="_blank" href="{dest}">go</a>',
                    "download it starts": f'<a download href="{self.attachment(frame_origin, name)}">save</a>',
                    "top.location to a site address that redirects elsewhere": (
                        "<button onclick='top.location = " +
                        json.dumps(f"{self.site.origin}/e2e/redirect?to={urllib.parse.quote(dest, safe='')}") +
                        "'>go</button>"),
                }.get(row)
                blank = no_response_address(row)
                if blank is not None and row.startswith("top.location") and row.endswith("with a click"):
                    # The frame notes that the click ran, so the test knows it was tried.
                    control = ("<button onclick='window.__e2eTried = true; top.location = " +
                               json.dumps(blank).replace("'", "&#39;") + "'>go</button>")
                elif blank is not None and row.startswith("<a"):
                    control = (f'<a target="_top" href="{blank}" onclick="window.__e2eTried = true">go</a>')
                if control is not None:
                    frame.run(CONTROL % json.dumps(control))
                    self.click_frame(window, host)
                elif blank is not None:
                    frame.run(f"setTimeout(() => {{ window.__e2eTried = true; top.location = {json.dumps(blank)}; }});"
                              " return true;")
                elif row == "top.location without a click":
                    # Not waited for: the page goes, were it allowed to.
                    frame.run_nowait(f"top.location = {json.dumps(dest)};")

                if outcome == FRAME_MOVED:
                    self.site.wait_page(FRAME, host=urllib.parse.urlsplit(frame_origin).netloc, top=False,
                                        since=since, query=f"case={case}-next")
                    self.assert_window_kept(app, host)
                elif outcome == WINDOW:
                    top = self.site.wait_page(FRAME, host=f"127.0.0.1:{self.site.other_port}", since=since,
                                              query=dest_query)
                elif outcome == BROWSER:
                    self.browser.wait_opened(dest)
                    expected_opened.append(dest)
                    self.assert_window_kept(app, host)
                elif outcome == REFUSED and blank is not None:
                    # Nothing reaches the site: the frame says when it has tried.
                    wait_until(lambda: self.answer_of(frame, "return window.__e2eTried === true"), 60,
                               "the frame's try")
                    time.sleep(2)  # time enough to show the address, were it shown
                    self.assert_window_kept(app, host)
                elif outcome == REFUSED and row.startswith("top.location"):
                    self.wait_request(FRAME, dest_query, since)
                    time.sleep(2)  # time enough to show the page, were it shown
                    self.assert_window_kept(app, host)
                elif outcome == REFUSED:
                    self.wait_request("/e2e/download", f"name={name}&body={name}", since)
                    time.sleep(2)  # time enough to save the file, were it saved
                    self.assertFalse(os.path.exists(os.path.join(self.downloads, name)))
                    self.assert_window_kept(app, host)
                elif outcome == SAVED:
                    wait_until(lambda: os.path.exists(os.path.join(self.downloads, name)), 60, f"{name} saved")
                    self.assert_window_kept(app, host)
        self.assertEqual(self.browser.opened(), expected_opened)
        saved = {name for name in (os.listdir(self.downloads) if os.path.isdir(self.downloads) else [])}
        expected_saved = {f"{column}-{number}.txt" for number, (_, o, s) in enumerate(TABLE)
                          if (o if column == "other" else s) == SAVED}
        self.assertEqual(saved, expected_saved)
        self.assertTrue(app.running())

    def test_a_frame_of_another_origin_moves_only_itself(self):
        self.run_column("other")

    def test_a_frame_of_the_site_keeps_the_sites_rule(self):
        self.run_column("site")


if __name__ == "__main__":
    unittest.main()
