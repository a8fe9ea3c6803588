"""The desktop's notification service for a running program: the stand-in
`corvan_e2e_notification_service` (notification_service.cpp) on the program's session
bus. It owns org.freedesktop.Notifications, logs every Notify and CloseNotification
call it takes as one JSON line, and clicks a notification when a test asks.

    service = NotificationService(app)          # or fail=True: every Notify fails
    shown = service.wait_notified(1)[0]         # {"summary": ..., "app_name": ..., "id": ...}
    service.click(shown["id"])                  # ActionInvoked(id, "default"), then closed
"""
import json
import os
import subprocess

from harness import CONFIG, wait_until


class NotificationService:
    def __init__(self, app, fail=False, name="notification-service"):
        self.app = app
        self.log_path = os.path.join(app.log_dir, f"{name}.jsonl")
        program = os.path.join(CONFIG["build_dir"], "tests", "e2e", "corvan_e2e_notification_service")
        argv = [program, *(["--fail"] if fail else []), self.log_path]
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
        result = subprocess.run(
            ["dbus-send", f"--bus={self.app.bus_address()}", "--print-reply",
             "--dest=org.freedesktop.Notifications", "/org/freedesktop/Notifications",
             "local.corvantest.NotificationService.InvokeAction",
             f"uint32:{notification_id}", f"string:{action}"],
            capture_output=True, text=True, timeout=60)
        if result.returncode != 0:
            raise AssertionError(f"clicking notification {notification_id} failed: {result.stderr}")
