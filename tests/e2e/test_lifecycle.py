"""How the program starts and ends: the fatal message when it cannot be built, the
end when its last window closes, and running on with pop-outs after main closes."""
import os
import unittest

from harness import CONFIG, PRODUCT_NAME, E2ETestCase, base_env, read_bytes
from processes import REGISTRY

FATAL_PREFIX = "error while running Corvan Rizarodu: "


class Lifecycle(E2ETestCase):
    def test_fatal_message_when_the_application_cannot_be_built(self):
        runtime = os.path.join(self.home, "runtime")
        os.makedirs(runtime, mode=0o700)
        free_display = next(f":{n}" for n in range(90, 200)
                            if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"))
        cases = {
            "no display at all": {},
            "a display that does not exist": {"DISPLAY": free_display},
            "a Wayland socket that does not exist": {"WAYLAND_DISPLAY": "wayland-e2e-missing",
                                                     "XDG_RUNTIME_DIR": runtime},
        }
        for name, extra in cases.items():
            with self.subTest(name):
                env = dict(base_env(), HOME=self.home,
                           XDG_CONFIG_HOME=os.path.join(self.home, "config"),
                           # No session bus either, and no way to start one through X11.
                           DBUS_SESSION_BUS_ADDRESS=f"unix:path={self.home}/no-such-bus", **extra)
                started = REGISTRY.start("fatal", [CONFIG["program"]], env,
                                         os.path.join(self.home, "logs", name.replace(" ", "-")),
                                         cwd=self.home)
                try:
                    status = started.wait(90)
                    _, stderr = started.output()
                finally:
                    REGISTRY.stop(started)
                self.assertIsNotNone(status, "the program did not end")
                self.assertNotEqual(status, 0, "a failed start must end abnormally")
                lines = [line for line in stderr.splitlines() if line.startswith(FATAL_PREFIX)]
                self.assertEqual(len(lines), 1, f"stderr: {stderr!r}")
                self.assertTrue(lines[0][len(FATAL_PREFIX):].strip(), "the error has no description")
                self.assertFalse(os.path.exists(os.path.join(self.home, "config")))

    def test_the_program_ends_when_its_last_window_closes(self):
        app = self.start_app()
        main, _ = app.wait_main()
        app.wait_stable_geometry(main)
        self.x.close(main.id)
        self.assertEqual(app.wait_exit(60), 0)

    def test_closing_main_leaves_the_popouts_running(self):
        app = self.start_app()
        main, page = app.wait_main()
        self.assert_invoke(page, "open_popout", {"key": "on", "path": "/terminal/popout/trades?key=on",
                                                 "title": "Still here"}, ("ok", None))
        popout = app.wait_window("Still here")
        popout_page = app.wait_popout_page("/terminal/popout/trades", "key=on")
        app.wait_stable_geometry(popout)
        before = read_bytes(app.popouts_path)

        self.x.close(main.id)
        app.wait_window_gone(main)
        self.assertTrue(app.running())
        self.assertEqual([w.title for w in app.windows()], ["Still here"])
        self.assertEqual(read_bytes(app.popouts_path), before, "closing main changed popouts.json")
        self.assert_invoke(popout_page, "list_popouts", {}, ("ok", [
            {"key": "on", "onTop": None, "open": True, "path": "/terminal/popout/trades?key=on",
             "title": "Still here"}]))

        # The pop-out is now the last window: closing it by its button ends the
        # program, and the pop-out, closed by the user, is forgotten.
        self.x.close(popout.id)
        self.assertEqual(app.wait_exit(60), 0)
        self.assertEqual(read_bytes(app.popouts_path), b"{}")

        app = self.start_app()
        app.wait_main()
        self.assertEqual([w.title for w in app.windows()], [PRODUCT_NAME])


if __name__ == "__main__":
    unittest.main()
