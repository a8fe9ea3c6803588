"""The desktop's notification service for a running program: the stand-in
`corvan_e2e_notification_service` (notification_service.cpp) on the program's session
bus. It owns org.freedesktop.Notifications, logs every Notify, CloseNotification and
GetCapabilities call it takes as one JSON line, and clicks or dismisses a notification
when a test asks.

    service = NotificationService(app)          # fail=True: every Notify fails;
                                                # body_markup=True: bodies are markup
    shown = service.wait_notified(1)[0]         # {"summary": ..., "app_name": ..., "id": ...}
    service.click(shown["id"])                  # ActionInvoked(id, "default"), then closed
    service.dismiss(shown["id"])                # NotificationClosed(id, 2) alone
    service.stop()                              # leaves the bus, as in a restart
    service.notify_as_another_program("...")    # another program's notification: its id
"""
import json
import os
import subprocess

from harness import CONFIG, wait_until


class NotificationService:
    def __init__(self, app, fail=False, body_markup=False, name="notification-service"):
        self.app = app
        self.log_path = os.path.join(app.log_dir, f"{name}.jsonl")
        program = os.path.join(CONFIG["build_dir"], "tests", "e2e", "corvan_e2e_notification_service")
        argv = [program, *(["--fail"] if fail else []), *(["--body-markup"] if body_markup else []),
                self.log_path]
        self.proc = app.start_on_bus(name, argv)
        wait_until(self._ready, 60, "the notification service to own its name")

    def _ready(self):
        if self.proc.returncode() is not None:
            raise AssertionError(f"the notification service ended: {self.proc.output()}")
        return "ready" in self.proc.output()[0]

    def calls(self, method=None):
        """Every call taken so far, oldest first; only those of `method` if given."""
        try:
            with open(self.log_path, encoding="utf-8") as f:
                lines = f.read().splitlines()
        except FileNotFoundError:
            return []
        calls = [json.loads(line) for line in lines if line.strip()]
        return [c for c in calls if method is None or c["method"] == method]

    def notified(self):
        return self.calls("Notify")

    def wait_notified(self, count, timeout=60):
        """The Notify calls once there are at least `count`."""
        return wait_until(lambda: len(self.notified()) >= count and self.notified(), timeout,
                          f"{count} notification(s) at the service")

    def click(self, notification_id, action="default"):
        """Clicks a shown notification (its action `action`) as the user would."""
        self._control("InvokeAction", f"uint32:{notification_id}", f"string:{action}")

    def dismiss(self, notification_id, reason=2):
        """Closes a shown notification as the desktop does when the user dismisses it
        (reason 2), or when it expires (reason 1)."""
        self._control("Close", f"uint32:{notification_id}", f"uint32:{reason}")

    def stop(self):
        """The service leaves the bus, as when the desktop restarts it."""
        self.proc.stop()

    def notify_as_another_program(self, summary):
        """Another program's notification at this service; gives its id."""
        result = subprocess.run(
            ["gdbus", "call", f"--address={self.app.bus_address()}", "--dest=org.freedesktop.Notifications",
             "--object-path=/org/freedesktop/Notifications", "--method=org.freedesktop.Notifications.Notify",
             "--", "Other program", "0", "", summary, "", "[]", "{}", "-1"],
            capture_output=True, text=True, timeout=60)
        if result.returncode != 0:
            raise AssertionError(f"another program's notification failed: {result.stderr}")
        return int(result.stdout.strip().strip("(),").split()[-1])

    def _control(self, method, *arguments):
        result = subprocess.run(
            ["dbus-send", f"--bus={self.app.bus_address()}", "--print-reply",
             "--dest=org.freedesktop.Notifications", "/org/freedesktop/Notifications",
             f"local.corvantest.NotificationService.{method}", *arguments],
            capture_output=True, text=True, timeout=60)
        if result.returncode != 0:
            raise AssertionError(f"{method} {arguments} at the notification service failed: {result.stderr}")
