"""The desktop's dark or light style reaches the site's pages: the settings portal's
colour scheme (org.freedesktop.appearance color-scheme: 1 dark, 2 light) at start and
when the user switches while the program runs, seen by the pages as
`prefers-color-scheme` and its `change` event, without a reload. Without a
preference, without a portal, or with one that never answers, GTK's own setting
decides, as before.

The stand-in portal (settings_portal.cpp) is started as the desktop's is: by the bus,
from a service file in the test's home, when the program first asks for it."""
import os
import subprocess
import time
import unittest

from harness import CONFIG, E2ETestCase, wait_until

DARK = "return matchMedia('(prefers-color-scheme: dark)').matches;"
WATCH = """
window.__styleChanges = [];
matchMedia('(prefers-color-scheme: dark)').addEventListener('change', (e) => window.__styleChanges.push(e.matches));
window.__loadedAt = performance.timeOrigin;
return true;
"""
CHANGES = "return [window.__styleChanges, window.__loadedAt === performance.timeOrigin];"


class DesktopStyle(E2ETestCase):
    def install_portal(self, *options):
        """A service file that lets the bus start the stand-in portal; gives its log."""
        services = os.path.join(self.home, "data", "dbus-1", "services")
        os.makedirs(services, exist_ok=True)
        program = os.path.join(CONFIG["build_dir"], "tests", "e2e", "corvan_e2e_settings_portal")
        log = os.path.join(self.home, "settings-portal.log")
        with open(os.path.join(services, "org.freedesktop.portal.Desktop.service"), "w", encoding="utf-8") as f:
            f.write("[D-BUS Service]\nName=org.freedesktop.portal.Desktop\n"
                    f"Exec={program} {' '.join(options)} {log}\n")
        return log

    def gtk_prefers_dark(self):
        """GTK's own setting, in its settings file: the dark style."""
        folder = os.path.join(self.home, "config", "gtk-3.0")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "settings.ini"), "w", encoding="utf-8") as f:
            f.write("[Settings]\ngtk-application-prefer-dark-theme=1\n")

    def switch(self, app, color_scheme):
        """The user switches the desktop's style: the portal signals SettingChanged."""
        result = subprocess.run(
            ["dbus-send", f"--bus={app.bus_address()}", "--print-reply", "--dest=org.freedesktop.portal.Desktop",
             "/org/freedesktop/portal/desktop", "local.corvantest.SettingsPortal.SetColorScheme",
             f"uint32:{color_scheme}"], capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)

    def wait_style(self, page, dark, what):
        wait_until(lambda: page.run(DARK) == dark, 60, f"{what} to have the {'dark' if dark else 'light'} style")

    def wait_changes(self, pages, expected):
        """Each page has seen exactly these `change` events, in the same document."""
        for page in pages:
            wait_until(lambda: page.run(CHANGES)[0] == expected, 60, f"the change events {expected}")
        time.sleep(1)  # none more
        for page in pages:
            self.assertEqual(page.run(CHANGES), [expected, True], "the page's changes, and no reload")

    def test_the_desktops_dark_style_and_a_switch_reach_every_page(self):
        log = self.install_portal("--color-scheme", "1")
        app = self.start_app()
        window, page = app.wait_main()
        self.wait_style(page, True, "the main window's page")
        app.wait_stable_geometry(window)
        _, popout = self.open_chart_popout(app, page, "alerts", "Alerts")
        self.wait_style(popout, True, "a pop-out's page")
        pages = [page, popout]
        for each in pages:
            each.run(WATCH)

        self.switch(app, 2)
        self.wait_changes(pages, [False])
        # No preference: GTK's own setting, light here, and so no change.
        self.switch(app, 0)
        time.sleep(1)
        self.wait_changes(pages, [False])
        self.switch(app, 1)
        self.wait_changes(pages, [False, True])
        with open(log, encoding="utf-8") as f:
            self.assertEqual(f.read().splitlines(), ["ReadOne org.freedesktop.appearance color-scheme"])

    def test_without_a_preference_gtks_own_setting_decides(self):
        self.gtk_prefers_dark()
        with self.subTest("no portal"):
            app = self.start_app()
            _, page = app.wait_main()
            self.wait_style(page, True, "the page")
            app.quit()

        with self.subTest("a portal that never answers"):
            log = self.install_portal("--silent", "--color-scheme", "2")
            app = self.start_app()
            _, page = app.wait_main()
            self.wait_style(page, True, "the page")
            wait_until(lambda: os.path.exists(log), 60, "the program to ask the portal")
            app.quit()

        with self.subTest("no preference"):
            self.install_portal("--color-scheme", "0")
            app = self.start_app()
            _, page = app.wait_main()
            self.wait_style(page, True, "the page")
            page.run(WATCH)
            # The desktop's light style wins over GTK's, and leaves it again.
            self.switch(app, 2)
            self.wait_changes([page], [False])
            self.switch(app, 0)
            self.wait_changes([page], [False, True])

    def test_a_portal_older_than_read_one_is_read_too(self):
        log = self.install_portal("--version", "1", "--color-scheme", "1")
        app = self.start_app()
        _, page = app.wait_main()
        self.wait_style(page, True, "the page")
        with open(log, encoding="utf-8") as f:
            self.assertEqual(f.read().splitlines(), ["ReadOne org.freedesktop.appearance color-scheme",
                                                     "Read org.freedesktop.appearance color-scheme"])
        page.run(WATCH)
        self.switch(app, 2)
        self.wait_changes([page], [False])


if __name__ == "__main__":
    unittest.main()
