"""Links and sounds as a trader meets them. A link out of the site opens in the
desktop's browser and the window keeps the terminal; so do target="_blank",
window.open from a click and the context menu's "Open Link in Browser". Nothing
opens a window of the program's own, and what the user did not ask for opens
nothing. What the site's own script does stays in the window, also on another
origin, and links within the page the site led to stay there too. The site's pages
play sound without a click, pages of other origins keep the engine's rule.

The desktop's browser is a stand-in registered in the test's home as the default
handler of http and https (a desktop file in $XDG_DATA_HOME/applications and
mimeapps.list in $XDG_CONFIG_HOME); it writes each address it is given to a file.
Clicks are real (xdotool on the window).
"""
import json
import os
import time
import unittest
import urllib.parse

from harness import E2ETestCase, wait_until

FRAME = "/e2e/frame"  # a page of the test site on either origin, with the agent
# How many times a window may start the browser within a minute (browser_starts.h).
BROWSER_STARTS_PER_MINUTE = 5

# Rows of buttons and links over the page, each 400 x 40 px, 50 px apart.
BOARD = """
const controls = %s;
document.getElementById("e2e-board")?.remove();
const board = document.createElement("div");
board.id = "e2e-board";
board.style.cssText = "position:fixed;left:0;top:0;width:100vw;height:100vh;z-index:99999;background:#fff";
window.__opened = [];
window.__activated = 0;
controls.forEach((control, i) => {
  const element = document.createElement(control.href === undefined ? "button" : "a");
  element.textContent = control.label;
  element.style.cssText = `position:absolute;left:20px;top:${20 + 50 * i}px;width:400px;height:40px;` +
                          "display:block;background:#ddd";
  if (control.href !== undefined) element.href = control.href;
  if (control.target) element.target = control.target;
  if (control.open !== undefined) element.onclick = () => { window.__opened.push(String(window.open(control.open))); };
  // Only the context menu can follow such a link: a click does nothing.
  if (control.menu_only) element.onclick = (event) => { event.preventDefault(); window.__activated += 1; };
  board.append(element);
});
document.body.append(board);
return true;
"""

# A short tone as a WAV blob, played as an alert would be, and a new AudioContext:
# [what play() gave, the context's state within 5 s, whether its clock moved].
SOUND = """
const rate = 8000, count = rate / 4, buffer = new ArrayBuffer(44 + count * 2), view = new DataView(buffer);
const text = (at, s) => { for (let i = 0; i < s.length; i++) view.setUint8(at + i, s.charCodeAt(i)); };
text(0, "RIFF"); view.setUint32(4, 36 + count * 2, true); text(8, "WAVEfmt ");
view.setUint32(16, 16, true); view.setUint16(20, 1, true); view.setUint16(22, 1, true);
view.setUint32(24, rate, true); view.setUint32(28, rate * 2, true); view.setUint16(32, 2, true);
view.setUint16(34, 16, true); text(36, "data"); view.setUint32(40, count * 2, true);
for (let i = 0; i < count; i++) view.setInt16(44 + 2 * i, Math.sin(i * 2 * Math.PI * 880 / rate) * 8000, true);
const audio = new Audio(URL.createObjectURL(new Blob([buffer], {type: "audio/wav"})));
const played = await audio.play().then(() => "played", (e) => e.name);
const context = new AudioContext();
const state = await new Promise((resolve) => {
  if (context.state === "running") resolve("running");
  context.onstatechange = () => { if (context.state === "running") resolve("running"); };
  setTimeout(() => resolve(context.state), 5000);
});
const start = context.currentTime;
await new Promise((resolve) => setTimeout(resolve, 500));
const moved = context.currentTime > start;
audio.pause();
await context.close();
return [played, state, moved];
"""
PLAYS = ["played", "running", True]
REFUSED = ["NotAllowedError", "suspended", False]


class StandInBrowser:
    """The desktop's default browser for http and https, in the test's home."""

    def __init__(self, home):
        self.log = os.path.join(home, "browser-opened.txt")
        script = os.path.join(home, "stand-in-browser")
        with open(script, "w") as f:
            f.write(f"#!/bin/sh\nprintf '%s\\n' \"$1\" >> '{self.log}'\n")
        os.chmod(script, 0o755)
        applications = os.path.join(home, "data", "applications")
        os.makedirs(applications, exist_ok=True)
        with open(os.path.join(applications, "stand-in-browser.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Stand-in Browser\n"
                    f"Exec={script} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n")
        config = os.path.join(home, "config")
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\nx-scheme-handler/http=stand-in-browser.desktop\n"
                    "x-scheme-handler/https=stand-in-browser.desktop\n")

    def opened(self):
        try:
            with open(self.log) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def wait_opened(self, url, timeout=60):
        wait_until(lambda: url in self.opened(), timeout, f"the browser to be asked for {url}")


class Links(E2ETestCase):

    def setUp(self):
        super().setUp()
        self.browser = StandInBrowser(self.home)

    # --- helpers -----------------------------------------------------------

    @property
    def other(self):
        return f"http://127.0.0.1:{self.site.other_port}"

    def frame_url(self, origin, case):
        return f"{origin}{FRAME}?case={case}"

    def wait_frame_page(self, origin, case, since):
        host = urllib.parse.urlsplit(origin).netloc
        return self.site.wait_page(FRAME, host=host, query=f"case={case}", since=since)

    def show_board(self, page, controls):
        page.run(BOARD % json.dumps(controls))

    def click_row(self, window, row, button=1):
        self.x.click(window.id, 220, 40 + 50 * row, button)

    def pick_from_menu(self, window, row, downs):
        """Opens the context menu of a row by a right-click and picks its item number
        `downs` (from 1) by keyboard, once the menu is on the screen."""
        before = self.x.viewable_windows()
        self.click_row(window, row, button=3)
        wait_until(lambda: self.x.viewable_windows() - before, 30, "the context menu to show")
        self.x.press(window.id, *(["Down"] * downs), "Return")

    def go_to_terminal(self, page):
        since = time.monotonic()
        page.run_nowait("location.href = '/terminal';")
        return self.site.wait_page("/terminal", since=since)

    def assert_still_shows(self, app, page, href):
        self.assertEqual(page.run("return location.href"), href)
        self.assertEqual(len(app.windows()), 1, "a window of the program's own opened")

    # --- tests -------------------------------------------------------------

    def test_each_way_out_of_the_page_on_the_site_and_elsewhere(self):
        app = self.start_app()
        window, page = app.wait_main()
        app.wait_stable_geometry(window)
        site, other = self.site.origin, self.other
        # (row, destination, outcome): the engine's new-window requests never make a
        # window; "stays" is a navigation of the window itself.
        table = [
            ("link", site, "stays"),
            ("link", other, "browser"),
            ("blank", site, "browser"),
            ("blank", other, "browser"),
            ("open", site, "browser"),
            ("open", other, "browser"),
            ("open-without-gesture", site, "refused"),
            ("open-without-gesture", other, "refused"),
            ("menu", site, "browser"),
            ("menu", other, "browser"),
            ("middle-click", site, "browser"),
            ("middle-click", other, "browser"),
        ]
        expected_opened = []
        page_starts = 0  # starts the pages of this window asked for
        for row, origin, outcome in table:
            column = "site" if origin == site else "other"
            case = f"{row}-{column}"
            url = self.frame_url(origin, case)
            with self.subTest(row=row, to=column):
                if outcome == "browser" and row != "menu":
                    if page_starts == BROWSER_STARTS_PER_MINUTE:
                        # A window of its own: the budget is the next test's.
                        app = self.restart(app)
                        window, page = app.wait_main()
                        app.wait_stable_geometry(window)
                        page_starts = 0
                    page_starts += 1
                href = page.run("return location.href")
                since = time.monotonic()
                if row == "open-without-gesture":
                    self.assertEqual(page.run(f"return String(window.open({json.dumps(url)}))"), "null")
                elif row == "open":
                    self.show_board(page, [{"label": case, "open": url}])
                    self.click_row(window, 0)
                    wait_until(lambda: page.run("return window.__opened.length === 1"), 60, "the click")
                    self.assertEqual(page.run("return window.__opened"), ["null"])
                elif row == "menu":
                    self.show_board(page, [{"label": case, "href": url, "menu_only": True}])
                    # On the site: Open Link, Open Link in Browser, Download Linked File,
                    # Copy Link Location. Elsewhere: Open Link in Browser, Copy Link Location.
                    self.pick_from_menu(window, 0, 2 if origin == site else 1)
                else:
                    control = {"label": case, "href": url, "target": "_blank" if row == "blank" else ""}
                    self.show_board(page, [control])
                    self.click_row(window, 0, button=2 if row == "middle-click" else 1)

                if outcome == "stays":
                    followed = self.wait_frame_page(origin, case, since)
                    page = self.go_to_terminal(followed)
                    continue
                if outcome == "browser":
                    self.browser.wait_opened(url)
                    expected_opened.append(url)
                self.assert_still_shows(app, page, href)
                if row == "menu":
                    self.assertEqual(page.run("return window.__activated"), 0)

        # Other schemes open nothing, and the window keeps its page.
        self.show_board(page, [
            {"label": "file", "href": "file:///etc/hostname", "target": "_blank"},
            {"label": "data", "href": "data:text/html,<p>x</p>", "target": "_blank"},
            {"label": "own scheme", "href": "corvan://auth?code=1", "target": "_blank"},
            {"label": "mailto", "href": "mailto:support@example.com"},
            {"label": "javascript", "open": "javascript:'x'"},
        ])
        href = page.run("return location.href")
        for row in range(5):
            self.click_row(window, row)
        # A form posted into a new window: the browser cannot be handed its data.
        page.run(f"""
            const form = document.createElement("form");
            form.method = "post"; form.target = "_blank";
            form.action = {json.dumps(self.frame_url(self.other, "post"))};
            const button = document.createElement("button");
            button.style.cssText = "position:fixed;left:20px;top:400px;width:400px;height:40px;z-index:100000";
            form.append(button); document.body.append(form); return true;""")
        self.x.click(window.id, 220, 420)
        # Then one that does reach the browser: all before it have been decided.
        self.assertLess(page_starts, BROWSER_STARTS_PER_MINUTE)
        last = self.frame_url(self.other, "last")
        self.show_board(page, [{"label": "last", "href": last, "target": "_blank"}])
        self.click_row(window, 0)
        self.browser.wait_opened(last)
        expected_opened.append(last)
        time.sleep(1)
        self.assertEqual(self.browser.opened(), expected_opened)
        self.assert_still_shows(app, page, href)

    def test_one_click_starts_the_browser_once_and_a_few_a_minute(self):
        """A click handler that clicks 40 links to other sites: the browser starts once.
        Clicks after it start it again, up to the window's budget for the minute."""
        app = self.start_app()
        window, page = app.wait_main()
        app.wait_stable_geometry(window)
        links = [self.frame_url(self.other, f"many-{i}") for i in range(40)]
        board = BOARD % json.dumps([{"label": "all"}])
        page.run(board.replace("return true;", "") + f"""
            board.firstElementChild.addEventListener("click", () => {{
              for (const url of {json.dumps(links)}) {{
                const a = document.createElement("a");
                a.href = url; a.target = "_blank"; document.body.append(a); a.click();
              }}
              window.__activated += 1;
            }});
            return true;""")
        href = page.run("return location.href")
        self.click_row(window, 0)
        wait_until(lambda: page.run("return window.__activated") == 1, 60, "the click")
        first = wait_until(lambda: self.browser.opened(), 60, "the browser to be asked")
        # Each further click is a new act of the user: one more start each, until the budget
        # of the minute is spent. A click is decided before the next one comes, which the
        # page's count of clicks shows.
        for clicks in range(2, BROWSER_STARTS_PER_MINUTE + 3):
            self.click_row(window, 0)
            wait_until(lambda: page.run("return window.__activated") == clicks, 60, f"click {clicks}")
        time.sleep(2)
        opened = self.browser.opened()
        self.assertEqual(len(first), 1)
        self.assertEqual(len(opened), BROWSER_STARTS_PER_MINUTE, opened)
        self.assertTrue(set(opened) <= set(links), opened)
        self.assert_still_shows(app, page, href)

    def test_the_title_names_the_host_of_a_page_off_the_site(self):
        app = self.start_app()
        _, page = app.wait_main()
        since = time.monotonic()
        page.run_nowait(f"location.href = {json.dumps(self.frame_url(self.other, 'title'))};")
        foreign = self.wait_frame_page(self.other, "title", since)
        titled = f"Corvan Rizarodu \u2014 127.0.0.1:{self.site.other_port} \u2014 Not secure"
        wait_until(lambda: [w.title for w in app.windows()] == [titled], 60, f"the title {titled!r}")
        since = time.monotonic()
        foreign.run_nowait(f"location.href = {json.dumps(self.site.origin + '/terminal')};")
        page = self.site.wait_page("/terminal", since=since)
        wait_until(lambda: [w.title for w in app.windows()] == ["Corvan Rizarodu"], 60, "the program's own title")
        # A pop-out names it after its own title.
        _, popout = self.open_chart_popout(app, page, "titled", "Titled chart")
        since = time.monotonic()
        popout.run_nowait(f"location.href = {json.dumps(self.frame_url(self.other, 'popout-title'))};")
        self.wait_frame_page(self.other, "popout-title", since)
        titled = f"Titled chart \u2014 127.0.0.1:{self.site.other_port} \u2014 Not secure"
        wait_until(lambda: titled in [w.title for w in app.windows()], 60, f"the title {titled!r}")

    def test_download_linked_file_saves_a_site_links_file(self):
        app = self.start_app()
        window, page = app.wait_main()
        app.wait_stable_geometry(window)
        url = f"{self.site.origin}/e2e/download?name=statement.csv&body=id%2Cqty"
        self.show_board(page, [{"label": "statement", "href": url, "menu_only": True}])
        # Open Link, Open Link in Browser, Download Linked File, Copy Link Location.
        self.pick_from_menu(window, 0, 3)
        saved = os.path.join(self.home, "Downloads", "statement.csv")
        wait_until(lambda: os.path.exists(saved) and open(saved, "rb").read() == b"id,qty", 60, "the file")
        self.assertEqual(page.run("return window.__activated"), 0)
        self.assertEqual(self.browser.opened(), [])

    def test_links_of_a_popout_leave_for_the_browser(self):
        app = self.start_app()
        _, page = app.wait_main()
        popout_window, popout = self.open_chart_popout(app, page, "links", "Links")
        href = popout.run("return location.href")
        url = self.frame_url(self.other, "popout")
        self.show_board(popout, [{"label": "news", "href": url}])
        self.click_row(popout_window, 0)
        self.browser.wait_opened(url)
        self.assertEqual(popout.run("return location.href"), href)
        self.assertEqual(len(app.windows()), 2)

    def test_pages_the_site_leads_to_stay_in_the_window(self):
        """A sign-in through another origin: the site's script takes the window there,
        the page's links within its own origin stay, one back to the site stays, one
        to a third site goes to the browser. Such a page saves no downloads."""
        app = self.start_app()
        window, page = app.wait_main()
        app.wait_stable_geometry(window)
        since = time.monotonic()
        page.run_nowait(f"location.href = {json.dumps(self.frame_url(self.other, 'signin'))};")
        signin = self.wait_frame_page(self.other, "signin", since)

        # A download the foreign page starts is not saved; the same one from the site is.
        downloads = os.path.join(self.home, "Downloads")
        start_download = ("const frame = document.createElement('iframe'); frame.src = %s;"
                          " document.body.append(frame); return true;")
        signin.run(start_download % json.dumps(f"{self.other}/e2e/download?name=foreign.txt&body=x"))

        third = f"http://localhost:{self.site.port}{FRAME}?case=third"
        self.show_board(signin, [{"label": "next", "href": self.frame_url(self.other, "next")},
                                 {"label": "third", "href": third}])
        since = time.monotonic()
        self.click_row(window, 0)
        step = self.wait_frame_page(self.other, "next", since)
        self.show_board(step, [{"label": "third", "href": third},
                               {"label": "back", "href": f"{self.site.origin}/terminal"}])
        self.click_row(window, 0)
        self.browser.wait_opened(third)
        self.assertEqual(step.run("return location.search"), "?case=next")
        since = time.monotonic()
        self.click_row(window, 1)
        terminal = self.site.wait_page("/terminal", since=since)

        terminal.run(start_download % json.dumps(f"{self.site.origin}/e2e/download?name=site.txt&body=y"))
        wait_until(lambda: os.path.exists(os.path.join(downloads, "site.txt")), 60, "the site's download")
        self.assertEqual(sorted(os.listdir(downloads)), ["site.txt"])
        self.assertEqual(self.browser.opened(), [third])

    def test_sounds_play_without_a_click_on_the_site_only(self):
        app = self.start_app()
        _, page = app.wait_main()
        # Nobody has clicked in any window.
        self.assertEqual(page.run(SOUND), PLAYS)
        self.assert_invoke(page, "open_popout", {"key": "alerts", "path": "/terminal/popout/chart?key=alerts",
                                                 "title": "Alerts"}, ("ok", None))
        popout = app.wait_popout_page("/terminal/popout/chart", "key=alerts")
        self.assertEqual(popout.run(SOUND), PLAYS)
        # After a reload too (a new page, still no click).
        since = time.monotonic()
        popout.run_nowait("location.reload();")
        popout = self.site.wait_page("/terminal/popout/chart", query="key=alerts", since=since)
        self.assertEqual(popout.run(SOUND), PLAYS)

        # A page of another origin keeps the engine's rule.
        since = time.monotonic()
        page.run_nowait(f"location.href = {json.dumps(self.frame_url(self.other, 'sound'))};")
        foreign = self.wait_frame_page(self.other, "sound", since)
        self.assertEqual(foreign.run(SOUND), REFUSED)
        # And back on the site, sound plays again.
        since = time.monotonic()
        foreign.run_nowait(f"location.href = {json.dumps(self.site.origin + '/terminal')};")
        page = self.site.wait_page("/terminal", since=since)
        self.assertEqual(page.run(SOUND), PLAYS)


if __name__ == "__main__":
    unittest.main()
