"""The dark or light application icon: the choice is saved in prefs.json and
shown as the icon of every window (_NET_WM_ICON), also after a restart."""
import json
import os
import unittest

from harness import CONFIG, E2ETestCase, read_bytes, wait_until

NAVY = (0x17, 0x29, 0x3B)
WHITE = (0xFF, 0xFF, 0xFF)
# A point on the plain tile, away from the block and the triangle of the mark.
TILE_POINT = (0.5, 0.2)


def close_to(colour, expected, tolerance=24):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, expected))


class AppIcon(E2ETestCase):
    def tile_colour(self, window):
        icons = self.x.icons(window.id)
        if not icons:
            return None
        largest = max(icons, key=lambda icon: icon.width * icon.height)
        return largest.rgb_at(*TILE_POINT)

    def wait_tile(self, window, expected, what):
        wait_until(lambda: (c := self.tile_colour(window)) is not None and close_to(c, expected), 60,
                   f"the {what} icon on {window.title!r} (now {self.tile_colour(window)})")

    def test_dark_icon_on_every_window_and_after_a_restart(self):
        app = self.start_app()
        main, page = app.wait_main()
        self.assert_invoke(page, "open_popout", {"key": "ic", "path": "/terminal/popout/chart?key=ic",
                                                 "title": "Icon"}, ("ok", None))
        popout = app.wait_window("Icon")
        self.wait_tile(main, WHITE, "light")
        self.wait_tile(popout, WHITE, "light")
        light_icons = self.x.icons(main.id)

        self.assert_invoke(page, "set_app_icon", {"variant": "dark"}, ("ok", "dark"))
        self.wait_saved(app.prefs_path, b'{"appIcon":"dark"}')
        self.wait_tile(main, NAVY, "dark")
        self.wait_tile(popout, NAVY, "dark")
        self.assertNotEqual(self.x.icons(main.id), light_icons)

        app = self.restart(app)
        main, page = app.wait_main()
        popout = app.wait_window("Icon")
        self.wait_tile(main, NAVY, "dark")
        self.wait_tile(popout, NAVY, "dark")
        self.assert_invoke(page, "get_app_icon", {}, ("ok", "dark"))

        self.assert_invoke(page, "set_app_icon", {"variant": "light"}, ("ok", "light"))
        self.wait_saved(app.prefs_path, b'{"appIcon":"light"}')
        self.wait_tile(main, WHITE, "light")
        self.wait_tile(popout, WHITE, "light")

    def test_an_invalid_variant_changes_neither_file_nor_icon(self):
        app = self.start_app()
        main, page = app.wait_main()
        self.assert_invoke(page, "set_app_icon", {"variant": "dark"}, ("ok", "dark"))
        self.wait_tile(main, NAVY, "dark")
        self.wait_saved(app.prefs_path, b'{"appIcon":"dark"}')
        for variant in ("light ", "LIGHT", "Light", ""):
            with self.subTest(variant=variant):
                self.assert_invoke(page, "set_app_icon", {"variant": variant},
                                   ("error", "variant must be light or dark"))
                self.assertEqual(read_bytes(app.prefs_path), b'{"appIcon":"dark"}')
                self.assertTrue(close_to(self.tile_colour(main), NAVY))

    def test_saved_preferences_are_read_and_only_the_variant_is_rewritten(self):
        cases = [  # (prefs.json content, variant read at start)
            (b'{"appIcon":"dark","other":[1,2]}', "dark"),
            (b' \n{"appIcon":"dark"}\n', "dark"),
            (b'{"appIcon":"DARK"}', "light"),
            (b'{"appIcon":null}', "light"),
            (b'["dark"]', "light"),
            (b'{"appIcon":"dark"} x', "light"),
        ]
        for content, variant in cases:
            with self.subTest(content=content):
                home = os.path.join(self.home, f"case{cases.index((content, variant))}")
                state_dir = os.path.join(home, "config", CONFIG["bundle_id"])
                os.makedirs(state_dir)
                with open(os.path.join(state_dir, "prefs.json"), "wb") as f:
                    f.write(content)
                app = self.start_app(home=home)
                try:
                    main, page = app.wait_main()
                    self.wait_tile(main, NAVY if variant == "dark" else WHITE, variant)
                    self.assert_invoke(page, "get_app_icon", {}, ("ok", variant))
                    self.assertEqual(read_bytes(app.prefs_path), content, "reading changed the file")
                    self.assert_invoke(page, "set_app_icon", {"variant": variant}, ("ok", variant))
                    # Only the variant changes; a damaged file is replaced whole.
                    try:
                        kept = json.loads(content)
                    except ValueError:
                        kept = {}
                    if not isinstance(kept, dict):
                        kept = {}
                    self.wait_saved(app.prefs_path, json.dumps(
                        dict(kept, appIcon=variant), separators=(",", ":"), sort_keys=True).encode())
                finally:
                    app.stop()

    def test_state_directory_follows_xdg_config_home_else_home(self):
        cases = [  # (XDG_CONFIG_HOME, where prefs.json must be written, relative to the home)
            ("config", os.path.join("config", CONFIG["bundle_id"])),
            (None, os.path.join(".config", CONFIG["bundle_id"])),
            ("relative/dir", os.path.join(".config", CONFIG["bundle_id"])),
        ]
        for xdg, expected in cases:
            with self.subTest(xdg=xdg):
                home = os.path.join(self.home, f"xdg{cases.index((xdg, expected))}")
                os.makedirs(home)
                value = os.path.join(home, xdg) if xdg == "config" else xdg
                app = self.start_app(home=home, env={"XDG_CONFIG_HOME": value})
                try:
                    _, page = app.wait_main()
                    self.assert_invoke(page, "set_app_icon", {"variant": "dark"}, ("ok", "dark"))
                    self.wait_saved(os.path.join(home, expected, "prefs.json"), b'{"appIcon":"dark"}')
                finally:
                    app.stop()


if __name__ == "__main__":
    unittest.main()
