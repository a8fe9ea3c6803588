"""Every command from the main window and from a pop-out window: results, the
commands' own error texts, and the bridge's refusals of bad calls."""
import json
import os
import unittest

from harness import USER_AGENT, E2ETestCase, read_bytes, wait_until

ORDERBOOK = "/terminal/popout/orderbook?key=ob"
TRADES = "/terminal/popout/trades?key=tr"
CHART = "/terminal/popout/chart?key=pa"
VARIANT_ERROR = "variant must be light or dark"
PATH_ERROR = "only Rizarodu pop-out pages can be opened"

# Calls that fail or only read: none of them may write a state file.
ANSWERS_WITHOUT_SAVING = [
    ("list_popouts", {}, ("ok", [])),
    ("restore_popouts", {}, ("ok", 0)),
    ("get_app_icon", {}, ("ok", "light")),
    ("get_app_icon", {"extra": [1, 2]}, ("ok", "light")),
    ("set_popout_on_top", {"key": "ob", "onTop": True}, ("error", "no such window")),
    ("open_popout", {"key": "bad key", "path": ORDERBOOK, "title": "x"}, ("error", "bad key")),
    ("open_popout", {"key": "", "path": ORDERBOOK, "title": "x"}, ("error", "bad key")),
    ("open_popout", {"key": "k" * 81, "path": ORDERBOOK, "title": "x"}, ("error", "bad key")),
    ("open_popout", {"key": "ключ", "path": ORDERBOOK, "title": "x"}, ("error", "bad key")),
    ("open_popout", {"key": "a.b", "path": "/elsewhere", "title": "x"}, ("error", "bad key")),
    ("open_popout", {"key": "ob", "path": "/terminal/popou", "title": "x"}, ("error", PATH_ERROR)),
    ("open_popout", {"key": "ob", "path": "/Terminal/popout", "title": "x"}, ("error", PATH_ERROR)),
    ("open_popout", {"key": "ob", "path": "/terminal/popout" + "a" * 585, "title": "x"}, ("error", PATH_ERROR)),
    ("open_popout", {"key": "ob", "path": "https://example.com/terminal/popout", "title": "x"},
     ("error", PATH_ERROR)),
    ("set_app_icon", {"variant": "Dark"}, ("error", VARIANT_ERROR)),
    ("set_app_icon", {"variant": " dark"}, ("error", VARIANT_ERROR)),
    ("set_app_icon", {"variant": ""}, ("error", VARIANT_ERROR)),
]

# Calls that the bridge rejects before any command runs: (command, args, words the
# rejection must name). The bridge's argument errors name the command and the key.
REFUSED_CALLS = [
    ("open_popout", {"key": "ob", "path": ORDERBOOK}, ("open_popout", "title")),
    ("open_popout", {"key": "ob", "path": ORDERBOOK, "title": "x", "onTop": 1}, ("open_popout", "onTop")),
    ("open_popout", {"key": "ob", "path": ORDERBOOK, "title": "x", "w": "520"}, ("open_popout", "w")),
    ("open_popout", {"path": ORDERBOOK, "title": "x"}, ("open_popout", "key")),
    ("set_popout_on_top", {"key": "ob"}, ("set_popout_on_top", "onTop")),
    ("set_popout_on_top", {"key": "ob", "onTop": "true"}, ("set_popout_on_top", "onTop")),
    ("close_popout", {}, ("close_popout", "key")),
    ("set_app_icon", {}, ("set_app_icon", "variant")),
    ("set_app_icon", {"variant": 1}, ("set_app_icon", "variant")),
    ("no_such_command", {}, ()),
    ("LIST_POPOUTS", {}, ()),
    ("Get_App_Icon", {}, ()),
]


def record_bytes(records):
    """popouts.json as the program writes it: compact, sorted, doubles with ".0"."""
    def value(v):
        if isinstance(v, float):
            return repr(v) if v != int(v) else f"{int(v)}.0"
        return json.dumps(v, ensure_ascii=False)

    def obj(d):
        return "{" + ",".join(json.dumps(k, ensure_ascii=False) + ":" +
                              (obj(v) if isinstance(v, dict) else value(v))
                              for k, v in sorted(d.items(), key=lambda kv: kv[0].encode())) + "}"
    return obj(records).encode()


class CommandsFromTheMainWindow(E2ETestCase):
    def test_answers_errors_and_refusals_save_nothing(self):
        app = self.start_app()
        _, page = app.wait_main()
        for command, args, expected in ANSWERS_WITHOUT_SAVING:
            with self.subTest(command=command, args=args):
                self.assert_invoke(page, command, args, expected)
        for command, args, named in REFUSED_CALLS:
            with self.subTest(command=command, args=args):
                error = self.assert_refused(page, command, args).error
                self.assertNotIn(error, ("bad key", PATH_ERROR, VARIANT_ERROR, "no such window"))
                for word in named:
                    self.assertRegex(error, rf"\b{word}\b")
        self.assertFalse(os.path.exists(app.state_dir), "a failed or reading call saved state")
        self.assertEqual(len(app.windows()), 1)

        # close_popout saves the map even when there was nothing to remove.
        self.assert_invoke(page, "close_popout", {"key": "nothing-here"}, ("ok", None))
        self.wait_saved(app.popouts_path, b"{}")

    def test_open_list_reopen_restore_and_keep_on_top(self):
        app = self.start_app()
        _, page = app.wait_main()
        self.assert_invoke(page, "open_popout",
                           {"key": "ob", "path": ORDERBOOK, "title": "Order book"}, ("ok", None))
        window = app.wait_window("Order book")
        popout_page = app.wait_popout_page("/terminal/popout/orderbook", "key=ob")
        self.assertEqual({r.user_agent for r in self.site.requests("/terminal/popout/orderbook")},
                         {USER_AGENT})
        x, y, w, h = app.wait_stable_geometry(window)
        self.assertEqual((w, h), (520, 380))
        self.assertNotIn("_NET_WM_STATE_ABOVE", self.x.atoms(window.id, "_NET_WM_STATE"))

        # The record holds the request and the window's place, in the file's exact form.
        expected = {"ob": {"h": 380.0, "path": ORDERBOOK, "title": "Order book", "w": 520.0,
                           "x": float(x), "y": float(y)}}
        wait_until(lambda: read_bytes(app.popouts_path) == record_bytes(expected), 30,
                   f"popouts.json to be {record_bytes(expected)!r}")

        listed = self.assert_invoke(page, "list_popouts", {}, ("ok", [
            {"key": "ob", "onTop": None, "open": True, "path": ORDERBOOK, "title": "Order book"}])).value
        self.assertEqual(list(listed[0]), ["key", "onTop", "open", "path", "title"])

        # Opening an open key again only brings it forward; the record takes the new
        # title and on-top state but keeps its size.
        self.assert_invoke(page, "open_popout", {"key": "ob", "path": ORDERBOOK, "title": "Other",
                                                 "w": 700, "h": 600, "onTop": True}, ("ok", None))
        self.assertEqual(app.popouts()["ob"]["title"], "Other")
        self.assertIs(app.popouts()["ob"]["onTop"], True)
        self.assertEqual((app.popouts()["ob"]["w"], app.popouts()["ob"]["h"]), (520, 380))
        self.assertEqual([w.title for w in app.windows() if w.id == window.id], ["Order book"])
        self.assertEqual(self.x.geometry(window.id)[2:], (520, 380))
        self.assertNotIn("_NET_WM_STATE_ABOVE", self.x.atoms(window.id, "_NET_WM_STATE"))

        # An open pop-out counts as restored.
        self.assert_invoke(page, "restore_popouts", {}, ("ok", 1))
        self.assertEqual(len(app.windows()), 2)

        # On top, and back.
        self.assert_invoke(page, "set_popout_on_top", {"key": "ob", "onTop": True}, ("ok", None))
        wait_until(lambda: "_NET_WM_STATE_ABOVE" in self.x.atoms(window.id, "_NET_WM_STATE"), 30,
                   "the pop-out to be kept above")
        self.assert_invoke(page, "set_popout_on_top", {"key": "ob", "onTop": False}, ("ok", None))
        wait_until(lambda: "_NET_WM_STATE_ABOVE" not in self.x.atoms(window.id, "_NET_WM_STATE"), 30,
                   "the pop-out to be no longer above")
        wait_until(lambda: app.popouts()["ob"]["onTop"] is False, 30, "onTop false to be saved")
        # The pop-out's page is alive and can call too.
        self.assert_invoke(popout_page, "list_popouts", {}, ("ok", [
            {"key": "ob", "onTop": False, "open": True, "path": ORDERBOOK, "title": "Other"}]))

    def test_close_one_and_close_all(self):
        app = self.start_app()
        _, page = app.wait_main()
        self.assert_invoke(page, "open_popout", {"key": "ob", "path": ORDERBOOK, "title": "Order book"},
                           ("ok", None))
        self.assert_invoke(page, "open_popout", {"key": "tr", "path": TRADES, "title": "Trades",
                                                 "w": 100, "h": 100}, ("ok", None))
        book, trades = app.wait_window("Order book"), app.wait_window("Trades")
        # A requested size below the minimum opens at the minimum.
        self.assertEqual(app.wait_stable_geometry(trades)[2:], (320, 220))
        self.assertEqual([item["key"] for item in page.invoke("list_popouts", {}).value], ["ob", "tr"])

        self.assert_invoke(page, "close_popout", {"key": "ob"}, ("ok", None))
        app.wait_window_gone(book)
        wait_until(lambda: sorted(app.popouts()) == ["tr"], 30, "the record of ob to go")
        self.assertEqual([item["key"] for item in page.invoke("list_popouts", {}).value], ["tr"])

        self.assert_invoke(page, "close_popout", {"key": "*"}, ("ok", None))
        app.wait_window_gone(trades)
        self.wait_saved(app.popouts_path, b"{}")
        self.assert_invoke(page, "list_popouts", {}, ("ok", []))
        self.assertEqual(len(app.windows()), 1)

    def test_icon_commands(self):
        app = self.start_app()
        _, page = app.wait_main()
        self.assert_invoke(page, "set_app_icon", {"variant": "dark"}, ("ok", "dark"))
        self.wait_saved(app.prefs_path, b'{"appIcon":"dark"}')
        self.assert_invoke(page, "get_app_icon", {}, ("ok", "dark"))
        self.assert_invoke(page, "set_app_icon", {"variant": "light", "extra": True}, ("ok", "light"))
        self.wait_saved(app.prefs_path, b'{"appIcon":"light"}')
        self.assert_invoke(page, "get_app_icon", {}, ("ok", "light"))


class CommandsFromAPopout(E2ETestCase):
    def test_a_popout_page_calls_every_command(self):
        app = self.start_app()
        _, main_page = app.wait_main()
        self.assert_invoke(main_page, "open_popout", {"key": "pa", "path": CHART, "title": "Chart"},
                           ("ok", None))
        chart = app.wait_window("Chart")
        page = app.wait_popout_page("/terminal/popout/chart", "key=pa")
        self.assertEqual(page.run("return navigator.userAgent"), USER_AGENT)

        self.assert_invoke(page, "list_popouts", {}, ("ok", [
            {"key": "pa", "onTop": None, "open": True, "path": CHART, "title": "Chart"}]))
        self.assert_invoke(page, "open_popout", {"key": "tr", "path": TRADES, "title": "Trades"}, ("ok", None))
        trades = app.wait_window("Trades")
        self.assert_invoke(page, "restore_popouts", {}, ("ok", 2))

        self.assert_invoke(page, "set_popout_on_top", {"key": "pa", "onTop": True}, ("ok", None))
        wait_until(lambda: "_NET_WM_STATE_ABOVE" in self.x.atoms(chart.id, "_NET_WM_STATE"), 30,
                   "the pop-out to keep itself above")
        wait_until(lambda: app.popouts()["pa"]["onTop"] is True, 30, "onTop true to be saved")
        self.assert_invoke(page, "set_popout_on_top", {"key": "zz", "onTop": True}, ("error", "no such window"))

        self.assert_invoke(page, "get_app_icon", {}, ("ok", "light"))
        self.assert_invoke(page, "set_app_icon", {"variant": "dark"}, ("ok", "dark"))
        self.wait_saved(app.prefs_path, b'{"appIcon":"dark"}')
        self.assert_invoke(page, "set_app_icon", {"variant": "DARK"}, ("error", VARIANT_ERROR))

        self.assert_invoke(page, "open_popout", {"key": "a/b", "path": TRADES, "title": "x"}, ("error", "bad key"))
        self.assert_invoke(page, "open_popout", {"key": "ok", "path": "/terminal", "title": "x"},
                           ("error", PATH_ERROR))
        for command, args, _ in REFUSED_CALLS:
            with self.subTest(command=command, args=args):
                self.assert_refused(page, command, args)

        self.assert_invoke(page, "close_popout", {"key": "tr"}, ("ok", None))
        app.wait_window_gone(trades)
        wait_until(lambda: sorted(app.popouts()) == ["pa"], 30, "the record of tr to go")
        self.assert_invoke(main_page, "list_popouts", {}, ("ok", [
            {"key": "pa", "onTop": True, "open": True, "path": CHART, "title": "Chart"}]))


if __name__ == "__main__":
    unittest.main()
