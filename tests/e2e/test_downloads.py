"""Downloads as a user meets them: exports of one report that keep every earlier
file, the download folder (the XDG one, else ~/Downloads), hostile suggested names
that stay inside it as ordinary files, a download that breaks off half-way, which
leaves the earlier file as it was and nothing under a real name, one that the end of
the program cuts short, which leaves nothing at all, and one that a killed program
left, which the next start removes. A frame of another origin in the site's page
saves nothing, and a complete download that finds every name taken is kept.

Most tests have no notification service on the session bus: a download must not
depend on one. The last ones have the stand-in service (and file manager) on it: each
finished or failed download is announced, downloads that finish together in one
notification, and a click shows them in the file manager.
"""
import json
import os
import time
import unicodedata
import unittest
import urllib.parse

from harness import CONFIG, E2ETestCase, read_bytes, wait_until
from notifications import NotificationService


def download_url(origin, name, body, **extra):
    query = {"name": name, "body": body, **extra}
    return origin + "/e2e/download?" + urllib.parse.urlencode(query, encoding="utf-8")


def is_clean_name(name):
    """An ordinary file name: valid UTF-8 of at most 255 bytes, no directory part,
    not hidden, no control character."""
    if isinstance(name, bytes):
        try:
            name = name.decode("utf-8")
        except UnicodeDecodeError:
            return False
    return (0 < len(name.encode()) <= 255 and "/" not in name and not name.startswith(".")
            and not any(unicodedata.category(c) == "Cc" for c in name))


class Downloads(E2ETestCase):

    # --- helpers -----------------------------------------------------------

    def set_download_dir(self, value):
        """Writes user-dirs.dirs as xdg-user-dirs does; value as it writes it ("$HOME/...")."""
        config = os.path.join(self.home, "config")
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "user-dirs.dirs"), "w") as f:
            f.write('XDG_DESKTOP_DIR="$HOME/Desktop"\n')
            if value is not None:
                f.write(f'XDG_DOWNLOAD_DIR="{value}"\n')

    def start(self):
        app = self.start_app()
        _, page = app.wait_main()
        return app, page

    def download(self, page, *urls):
        """Starts downloads from the page, each in a frame of its own (links in one
        frame would cancel each other's navigation before the response)."""
        page.run("for (const url of " + json.dumps(list(urls)) + ") {"
                 " const frame = document.createElement('iframe'); frame.style.display = 'none';"
                 " frame.src = url; document.body.appendChild(frame); }"
                 " return true;")

    @staticmethod
    def entries(folder):
        try:
            return sorted(os.listdir(folder))
        except FileNotFoundError:
            return None

    def wait_entries(self, folder, expected, timeout=60):
        expected = sorted(expected)
        try:
            wait_until(lambda: self.entries(folder) == expected, timeout,
                       f"the download folder to hold exactly {expected}")
        except AssertionError as timed_out:
            raise AssertionError(f"{timed_out}; it holds {self.entries(folder)}") from None

    def wait_new_entries(self, folder, seen, timeout=60):
        """The names that a completed download added to the folder: new ones, and no
        temporary (hidden) file left."""
        def added():
            entries = set(self.entries(folder) or ())
            if any(name.startswith(".") for name in entries):
                return None
            return entries - seen
        return wait_until(added, timeout, "a download to complete")

    @staticmethod
    def partial_file_with_bytes(folder):
        try:
            return any(entry.name.endswith(".part.wkdownload") and entry.stat().st_size > 0
                       for entry in os.scandir(folder))
        except OSError:  # the folder not made yet, or a file gone meanwhile
            return False

    def frame_of_another_origin(self, page):
        """Loads the site's page that holds a frame of the foreign origin; gives that
        page and the frame."""
        frame_url = f"http://127.0.0.1:{self.site.other_port}/e2e/frame"
        since = time.monotonic()
        page.run_nowait("location.href = '/terminal/e2e/frame-host?src=' + encodeURIComponent(%r);" % frame_url)
        host_page = self.site.wait_page("/terminal/e2e/frame-host", since=since)
        frame = self.site.wait_page("/e2e/frame", host=f"127.0.0.1:{self.site.other_port}", top=False,
                                    since=since)
        return host_page, frame

    @staticmethod
    def live_notifications(service):
        """The notifications on the desktop now, as each last showed: id -> Notify call."""
        closed = {c["id"] for c in service.calls("CloseNotification")}
        live = {}
        for call in service.notified():
            if call["id"] is not None and call["id"] not in closed:
                live[call["id"]] = call
        return live

    def assert_program_fine(self, app):
        self.assertTrue(app.running(), "the program ended")
        _, err = app.output()
        self.assertNotIn("CRITICAL", err)

    # --- tests -------------------------------------------------------------

    def test_a_second_export_of_one_report_keeps_the_first(self):
        self.set_download_dir("$HOME/Exports")
        folder = os.path.join(self.home, "Exports")
        app, page = self.start()

        self.download(page, download_url(self.site.origin, "trades.csv", "id,qty\n1,5\n"))
        self.wait_entries(folder, ["trades.csv"])
        self.download(page, download_url(self.site.origin, "trades.csv", "id,qty\n1,5\n2,7\n"))
        self.wait_entries(folder, ["trades.csv", "trades (1).csv"])

        self.assertEqual(read_bytes(os.path.join(folder, "trades.csv")), b"id,qty\n1,5\n")
        self.assertEqual(read_bytes(os.path.join(folder, "trades (1).csv")), b"id,qty\n1,5\n2,7\n")
        # Nowhere else: no ~/Downloads beside the folder the user chose.
        self.assertFalse(os.path.exists(os.path.join(self.home, "Downloads")))
        self.assert_program_fine(app)

    def test_downloads_of_one_name_at_once_each_get_a_file(self):
        self.set_download_dir("$HOME/Exports")
        folder = os.path.join(self.home, "Exports")
        app, page = self.start()

        bodies = ["first\n" * 1000, "second\n" * 1000, "third\n" * 1000]
        self.download(page, *(download_url(self.site.origin, "trades.csv", body,
                                            together="at-once", of=len(bodies))
                               for body in bodies))

        names = ["trades.csv", "trades (1).csv", "trades (2).csv"]
        self.wait_entries(folder, names)
        contents = sorted(read_bytes(os.path.join(folder, name)) for name in names)
        self.assertEqual(contents, sorted(body.encode() for body in bodies))
        self.assert_program_fine(app)

    def test_the_download_folder_falls_back_to_downloads_in_the_home(self):
        # (user-dirs.dirs line, the folder that gets the file)
        cases = [
            (None, "Downloads"),           # no download folder set
            ("$HOME/", "Downloads"),       # set to the home itself: turned off
            ("$HOME/Exports/2026", "Exports/2026"),  # set, but not made yet
        ]
        for line, expected in cases:
            with self.subTest(line=line):
                self.home = os.path.join(self.work_dir, f"{self._testMethodName}-{len(self._apps)}")
                os.makedirs(self.home)
                self.set_download_dir(line)
                folder = os.path.join(self.home, expected)
                app, page = self.start()

                self.download(page, download_url(self.site.origin, "trades.csv", "id,qty\n"))
                self.wait_entries(folder, ["trades.csv"])
                self.assertEqual(read_bytes(os.path.join(folder, "trades.csv")), b"id,qty\n")
                made = {"config", "data", "cache", "logs", expected.split("/")[0]}
                self.assertEqual(sorted(os.listdir(self.home)), sorted(made))
                self.assert_program_fine(app)
                app.quit()

    def test_without_a_folder_to_write_in_nothing_is_saved_anywhere(self):
        # The download folder cannot be made: its parent is a file.
        self.set_download_dir("$HOME/statement.pdf/Exports")
        with open(os.path.join(self.home, "statement.pdf"), "wb") as f:
            f.write(b"%PDF")
        app, page = self.start()
        before = sorted(os.listdir(self.home))
        since = self.site.requests(path="/e2e/download")

        self.download(page, download_url(self.site.origin, "trades.csv", "id,qty\n"))
        wait_until(lambda: len(self.site.requests(path="/e2e/download")) > len(since), 60,
                   "the download's request")
        # Nothing may go anywhere else (~/Downloads, the home): give a stray write time to show.
        time.sleep(3)
        self.assertEqual(sorted(os.listdir(self.home)), before)
        self.assertEqual(read_bytes(os.path.join(self.home, "statement.pdf")), b"%PDF")
        self.assert_program_fine(app)

    def test_hostile_names_stay_in_the_folder_as_ordinary_files(self):
        self.set_download_dir("$HOME/Exports")
        folder = os.path.join(self.home, "Exports")
        app, page = self.start()
        hostile = [
            "../../../.bashrc",
            "/etc/passwd",
            "..\\..\\.profile",
            ".hidden",
            "..",
            "",
            "line\nbreak\x01.csv",
            "\u202eexe.csv",
            "a" * 300 + ".csv",
            "\xff\xfe.csv",
        ]
        passwd = os.stat("/etc/passwd")
        seen = set()
        for name in hostile:
            with self.subTest(name=name):
                raw = name.encode("latin-1") if name == "\xff\xfe.csv" else name.encode()
                url = self.site.origin + "/e2e/download?" + urllib.parse.urlencode(
                    {"name": raw, "body": "x"})
                self.download(page, url)
                new = self.wait_new_entries(folder, seen)
                seen |= new
                self.assertEqual(len(new), 1, new)
                saved = new.pop()
                self.assertTrue(is_clean_name(os.fsencode(saved)), repr(saved))
                self.assertEqual(read_bytes(os.path.join(folder, saved)), b"x")
        self.assertIn("bashrc", " ".join(seen))
        # Nothing above the folder: the home holds only what the test and the program made,
        # and the program (run as root here) has not written to /etc.
        self.assertEqual(sorted(os.listdir(self.home)),
                         ["Exports", "cache", "config", "data", "logs"])
        self.assertEqual(os.stat("/etc/passwd").st_mtime_ns, passwd.st_mtime_ns)
        self.assert_program_fine(app)

    def test_a_download_that_breaks_off_leaves_the_earlier_file(self):
        self.set_download_dir("$HOME/Exports")
        folder = os.path.join(self.home, "Exports")
        app, page = self.start()
        self.download(page, download_url(self.site.origin, "trades.csv", "id,qty\n1,5\n"))
        self.wait_entries(folder, ["trades.csv"])

        self.download(page, download_url(self.site.origin, "trades.csv", "id,qty\n" * 5000,
                                         **{"break": "1"}))
        # While it runs, it is written under a hidden name of its own ...
        wait_until(lambda: any(name.startswith(".") for name in os.listdir(folder)), 60,
                   "the broken download's temporary file")
        # ... which is gone once it has failed; nothing else has changed.
        self.wait_entries(folder, ["trades.csv"])
        self.assertEqual(read_bytes(os.path.join(folder, "trades.csv")), b"id,qty\n1,5\n")
        self.assert_program_fine(app)

    def test_a_download_cut_short_by_the_end_of_the_program_leaves_nothing(self):
        self.set_download_dir("$HOME/Exports")
        folder = os.path.join(self.home, "Exports")
        app, page = self.start()
        # Its body waits for a second download of its group, which never comes.
        self.download(page, download_url(self.site.origin, "trades.csv", "id,qty\n" * 2000,
                                         together="never-complete", of=2))
        wait_until(lambda: any(name.startswith(".") for name in self.entries(folder) or ()), 60,
                   "the download's temporary file")
        self.assertEqual(app.quit(), 0)
        self.assertEqual(self.entries(folder), [])

    def test_a_frame_of_another_origin_saves_nothing_while_the_site_saves_its_export(self):
        self.set_download_dir("$HOME/Exports")
        folder = os.path.join(self.home, "Exports")
        app, page = self.start()
        service = NotificationService(app)
        host_page, frame = self.frame_of_another_origin(page)
        other = f"http://127.0.0.1:{self.site.other_port}"
        since = time.monotonic()

        def requested(count, what):
            wait_until(lambda: len(self.site.requests(path="/e2e/download", since=since)) >= count, 60,
                       f"{what} to be requested")

        # The frame's script, with no click: twelve hidden frames of its own, each on an
        # attachment (its own origin's and the site's, with and without a Referer).
        own = [download_url(other, f"ad-{i}.csv", "ad\n") for i in range(6)]
        site = [download_url(self.site.origin, f"ad-site-{i}.csv", "ad\n") for i in range(6)]
        started = frame.run("""
            const frames = %s;
            frames.forEach(([url, policy], i) => {
              const frame = document.createElement('iframe');
              frame.style.display = 'none';
              if (policy) frame.referrerPolicy = policy;
              frame.src = url;
              document.body.appendChild(frame);
            });
            return frames.length;
        """ % json.dumps([[url, "no-referrer" if i % 2 else ""] for i, url in enumerate(own + site)]))
        self.assertEqual(started, 12)
        # Every attachment was asked for: the engine saw each download start.
        requested(12, "the frames' downloads")
        # A blob of its own.
        frame.run("const blob = document.createElement('a'); blob.download = 'ad-blob.csv';"
                  " blob.href = URL.createObjectURL(new Blob(['ad blob']));"
                  " document.body.appendChild(blob); blob.click(); return true;")
        # The site's own export, from the same page, lands and is announced.
        self.download(host_page, download_url(self.site.origin, "trades.csv", "id,qty\n1,5\n"))
        self.wait_entries(folder, ["trades.csv"])
        self.assertEqual(read_bytes(os.path.join(folder, "trades.csv")), b"id,qty\n1,5\n")
        service.wait_notified(1)
        requested(13, "the site's export")

        # Last, in one script after it has answered: a download link to the site, which
        # navigates the frame (and stops the frame's own requests, so the frame answers
        # no later script), then the top page sent to another of the site's attachments
        # (which stops the requests of every page in the window).
        frame.run("setTimeout(() => { const link = document.createElement('a'); link.href = %s;"
                  " link.download = 'ad-link.csv'; document.body.appendChild(link); link.click(); }, 100);"
                  " setTimeout(() => { top.location.href = %s; }, 1500);"
                  " return true;" % (json.dumps(download_url(self.site.origin, "ad-link.csv", "ad\n")),
                                     json.dumps(download_url(self.site.origin, "ad-top.csv", "ad\n"))))
        requested(15, "the link's and the top page's downloads")
        # Nothing else comes: no file, hidden or not, and no other notification.
        time.sleep(3)
        self.assertEqual(self.entries(folder), ["trades.csv"])
        self.assertEqual([n["body"] for n in service.notified()], ["trades.csv was saved in Exports."])
        self.assertNotIn("Downloads", os.listdir(self.home))
        self.assert_program_fine(app)

    def test_a_complete_download_that_finds_every_name_taken_is_kept(self):
        self.set_download_dir("$HOME/Exports")
        folder = os.path.join(self.home, "Exports")
        os.makedirs(folder)
        with open(os.path.join(folder, "r.csv"), "wb") as f:
            f.write(b"old")
        for number in range(1, 10000):
            os.link(os.path.join(folder, "r.csv"), os.path.join(folder, f"r ({number}).csv"))
        app, page = self.start()
        service = NotificationService(app)

        # Listed before the download starts: a download this small can be complete
        # before a listing taken after the start.
        before = set(os.listdir(folder))
        self.download(page, download_url(self.site.origin, "r.csv", "new"))
        (name,) = self.wait_new_entries(folder, before)
        self.assertRegex(name, r"^r \([0-9a-f]{8}\)\.csv$")
        self.assertEqual(read_bytes(os.path.join(folder, name)), b"new")
        self.assertEqual(len(os.listdir(folder)), 10001)
        shown = service.wait_notified(1)[0]
        self.assertEqual((shown["summary"], shown["body"]),
                         ("Download finished", f"r.csv was saved in Exports as {name}: every name from "
                                               "r.csv to r (9999).csv is taken."))
        self.assert_program_fine(app)

    def test_what_a_killed_program_left_is_gone_after_the_next_start(self):
        self.set_download_dir("$HOME/Exports")
        folder = os.path.join(self.home, "Exports")
        app, page = self.start()
        # Its body waits for a second download of its group, which never comes.
        self.download(page, download_url(self.site.origin, "trades.csv", "id,qty\n" * 2000,
                                         together="killed-midway", of=2))
        # Under way: the engine writes the first half into its partial file only once it
        # has set up the destination (GLib's replacement of the program's empty file, whose
        # own temporary file lives until then; measured on WebKitGTK 2.50 and 2.52).
        wait_until(lambda: self.partial_file_with_bytes(folder), 60, "the engine's partial file to fill")
        # With its web engine's processes: the UI process killed alone, its network
        # process removes the download's files itself within milliseconds (measured on
        # WebKitGTK 2.50 and 2.52), and what is left would follow the test's timing.
        app.proc.kill_all_at_once()
        app.stop()
        left = sorted(name for name in self.entries(folder) if name.startswith("."))
        self.assertEqual(len(left), 2, left)
        self.assertRegex(left[0], r"^\.trades\.csv\.[0-9a-f]{8}\.part$")
        self.assertEqual(left[1], left[0] + ".wkdownload")
        # The user's own files, and a complete download that never took its name.
        users = {"movie.part": b"", ".movie.part": b"", "trades.csv.part": b"x",
                 ".statement.pdf.0badf00d.part": b"%PDF-1.7 complete"}
        for name, content in users.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(content)

        self.start()
        self.wait_entries(folder, list(users))
        for name, content in users.items():
            self.assertEqual(read_bytes(os.path.join(folder, name)), content)

    def test_downloads_that_finish_together_share_one_notification(self):
        self.set_download_dir("$HOME/Exports")
        folder = os.path.join(self.home, "Exports")
        app, page = self.start()
        # A desktop that reads markup, as GNOME Shell does: the names arrive as text.
        service = NotificationService(app, body_markup=True)
        names = ["P&L.csv", "R&D fees.csv", "trades.csv"]
        self.download(page, *(download_url(self.site.origin, name, "x" * 1000, together="burst", of=len(names))
                              for name in names))
        self.wait_entries(folder, names)

        def one_of_three():
            live = list(self.live_notifications(service).values())
            return len(live) == 1 and live[0]["summary"] == "3 downloads finished" and live
        (shown,) = wait_until(one_of_three, 60, "one notification of the three downloads")
        self.assertEqual(sorted(shown["body"].split("\n")),
                         sorted(["P&amp;L.csv was saved in Exports.", "R&amp;D fees.csv was saved in Exports.",
                                 "trades.csv was saved in Exports."]))
        self.assert_program_fine(app)

    def test_each_download_is_announced_and_a_click_shows_it_in_the_file_manager(self):
        self.set_download_dir("$HOME/Exports")
        folder = os.path.join(self.home, "Exports")
        app, page = self.start()
        service = NotificationService(app)
        program = os.path.join(CONFIG["build_dir"], "tests", "e2e", "corvan_e2e_file_manager")
        file_manager = app.start_on_bus("file-manager", [program])
        wait_until(lambda: "ready" in file_manager.output()[0], 60, "the file manager on the bus")
        uri = "file://" + urllib.parse.quote(folder)

        def click_and_see(notification, expected):
            lines = len(file_manager.output()[0].splitlines())
            service.click(notification["id"])
            asked = wait_until(lambda: file_manager.output()[0].splitlines()[lines:], 60,
                               "the file manager to be asked")
            self.assertEqual(asked, [expected])

        self.download(page, download_url(self.site.origin, "trades.csv", "id,qty\n"))
        self.wait_entries(folder, ["trades.csv"])
        saved = service.wait_notified(1)[0]
        self.assertEqual((saved["summary"], saved["body"]),
                         ("Download finished", "trades.csv was saved in Exports."))
        self.assertEqual(saved["app_name"], "Corvan Rizarodu")
        self.assertEqual(saved["hints"].get("desktop-entry"), CONFIG["bundle_id"])
        click_and_see(saved, f"ShowItems {uri}/trades.csv")

        # A second export of the same report, after the click has closed the first
        # notification: announced anew, under its own name.
        self.download(page, download_url(self.site.origin, "trades.csv", "id,qty\n2,1\n"))
        self.wait_entries(folder, ["trades (1).csv", "trades.csv"])
        second = service.wait_notified(2)[1]
        self.assertEqual(second["body"], "trades (1).csv was saved in Exports.")
        self.assertEqual(second["replaces_id"], 0)

        # A file deleted since it was announced: its folder.
        os.remove(os.path.join(folder, "trades (1).csv"))
        click_and_see(second, f"ShowFolders {uri}")

        # Failed: said so, and a click shows the folder.
        self.download(page, download_url(self.site.origin, "statement.pdf", "x" * 40000,
                                         **{"break": "1"}))
        failed = service.wait_notified(3)[2]
        self.assertEqual((failed["summary"], failed["body"]),
                         ("Download failed", "statement.pdf could not be saved in Exports."))
        click_and_see(failed, f"ShowFolders {uri}")
        self.assert_program_fine(app)

if __name__ == "__main__":
    unittest.main()
