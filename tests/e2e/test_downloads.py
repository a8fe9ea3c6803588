"""Downloads as a user meets them: exports of one report that keep every earlier
file, the download folder (the XDG one, else ~/Downloads), hostile suggested names
that stay inside it as ordinary files, a download that breaks off half-way, which
leaves the earlier file as it was and nothing under a real name, and one that the
end of the program cuts short, which leaves nothing at all.

Most tests have no notification service on the session bus: a download must not
depend on one. The last one has the stand-in service and file manager on it: each
finished or failed download is announced, and a click shows it in the file manager.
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

        # A second export of the same report: announced under its own name.
        self.download(page, download_url(self.site.origin, "trades.csv", "id,qty\n2,1\n"))
        self.wait_entries(folder, ["trades (1).csv", "trades.csv"])
        second = service.wait_notified(2)[1]
        self.assertEqual(second["body"], "trades (1).csv was saved in Exports.")

        # Failed: said so, and a click shows the folder.
        self.download(page, download_url(self.site.origin, "statement.pdf", "x" * 40000,
                                         **{"break": "1"}))
        failed = service.wait_notified(3)[2]
        self.assertEqual((failed["summary"], failed["body"]),
                         ("Download failed", "statement.pdf could not be saved in Exports."))
        click_and_see(failed, f"ShowFolders {uri}")

        # A file deleted since it was announced: its folder.
        os.remove(os.path.join(folder, "trades (1).csv"))
        click_and_see(second, f"ShowFolders {uri}")
        self.assert_program_fine(app)

if __name__ == "__main__":
    unittest.main()
