"""The program killed (SIGKILL) at random moments while its pages open, close and
move pop-outs and switch the application icon: after every kill popouts.json and
prefs.json are each absent or one whole valid document, never damaged or empty.

What a kill can leave besides them: the temporary file of a write that was under
way (".<file>.<pid>.<random>.tmp" in the state directory), at most one per state
file per kill, named with the killed program's process id. The program reads only
popouts.json and prefs.json, so such a file changes nothing it does; the last
check restarts the program over all of them and sees the saved icon.

The program runs on a slow disk (state_io_shim.c: every fsync takes FSYNC_MS), as
many users' are: a write then stays under way for a good part of the time, so that
a kill lands inside one about twice as often as on this machine's own disk (measured:
16 of 40 kills left a temporary file, against 8 of 40).

CORVAN_CRASH_CYCLES sets the number of kills (default 200: each cycle costs a start
of the program and the load of its page, about 1.5 s on two cores; the unit test
kill_during_save_test kills a writer hundreds of times more, more cheaply). A cycle
takes as long as the machine's load makes it, so the kills stop early once
CRASH_TIME_BUDGET seconds have gone by, when at least MIN_CYCLES were done: the
module's own time limit is never reached on a loaded machine, and a loaded machine
still lands as many kills inside writes as it did on a fast disk in twice the time.
CORVAN_CRASH_RANDOM_KEY repeats a run's timing.
"""
import json
import os
import random
import re
import threading
import time

import state_io
from harness import E2ETestCase, read_bytes, wait_until

# The page's endless loop: open, close and re-open pop-outs and switch the icon,
# a few calls at a time, until the program dies under it.
CHURN = """
const keys = ["k1", "k2", "k3"];
const pick = (list) => list[Math.floor(Math.random() * list.length)];
(async () => {
  for (;;) {
    const key = pick(keys);
    const calls = [
      window.corvan.invoke("open_popout", {key, path: "/terminal/popout/chart?key=" + key,
                                           title: "Churn " + key,
                                           w: 300 + Math.floor(Math.random() * 200),
                                           h: 200 + Math.floor(Math.random() * 200)}),
      window.corvan.invoke("set_app_icon", {variant: pick(["dark", "light"])}),
    ];
    if (Math.random() < 0.5) calls.push(window.corvan.invoke("close_popout", {key: pick(keys)}));
    await Promise.allSettled(calls);
  }
})();
return null;
"""

TEMPORARY = re.compile(r"^\.(popouts\.json|prefs\.json)\.(\d+)\.[0-9a-f]{16}\.tmp$")


CRASH_TIME_BUDGET = 240
MIN_CYCLES = 50
FSYNC_MS = 30  # every fsync of the program's, so that a kill lands inside a write more often


def crash_cycles():
    return int(os.environ.get("CORVAN_CRASH_CYCLES", "200"))


class CrashSafety(E2ETestCase):
    def check_prefs(self, data, cycle):
        if data is None:
            return None
        self.assertIn(data, (b'{"appIcon":"dark"}', b'{"appIcon":"light"}'),
                      f"prefs.json after kill {cycle}: {data[:200]!r}")
        return json.loads(data)["appIcon"]

    def check_popouts(self, data, cycle):
        if data is None:
            return
        self.assertTrue(data, f"popouts.json is empty after kill {cycle}")
        try:
            value = json.loads(data)
        except ValueError as error:
            self.fail(f"popouts.json after kill {cycle} is not JSON ({error}): {data[:300]!r}")
        self.assertIsInstance(value, dict, f"popouts.json after kill {cycle}")
        for key, record in value.items():
            self.assertIsInstance(record, dict, f"record {key!r} after kill {cycle}")
            self.assertIsInstance(record.get("path"), str, f"record {key!r} after kill {cycle}")
            self.assertIsInstance(record.get("title"), str, f"record {key!r} after kill {cycle}")
            for name in ("x", "y", "w", "h"):
                if name in record:
                    self.assertIsInstance(record[name], (int, float), f"{key!r}.{name} after kill {cycle}")

    def move_popouts(self, app, stop):
        """Drags the pop-out windows about while the page churns (geometry saves)."""
        while not stop.is_set():
            try:
                for window in app.windows():
                    if window.title.startswith("Churn "):
                        self.x.move(window.id, random.randint(0, 1800), random.randint(0, 1100))
            except Exception:  # windows come and go, and the program dies under us
                pass
            stop.wait(0.05)

    def test_state_files_stay_whole_across_random_kills(self):
        cycles = crash_cycles()
        random_key = int(os.environ.get("CORVAN_CRASH_RANDOM_KEY", str(int(time.time()))))
        rng = random.Random(random_key)
        killed_pids = set()
        leftovers = set()
        state_dir = None
        app = None
        began = time.monotonic()
        done = 0
        for cycle in range(cycles):
            if cycle >= MIN_CYCLES and time.monotonic() - began > CRASH_TIME_BUDGET:
                break
            done = cycle + 1
            # A slow disk: see FSYNC_MS.
            app = self.start_app(env=state_io.shim_env_in_home(self.home, FSYNC_MS))
            state_dir = app.state_dir
            _, page = app.wait_main()
            page.run(CHURN)
            stop = threading.Event()
            mover = threading.Thread(target=self.move_popouts, args=(app, stop), daemon=True)
            mover.start()
            # The page saves several times a second from the start: a short window
            # hits writes as often as a long one, at less cost per kill.
            time.sleep(rng.uniform(0.0, 0.8))
            app.proc.remember_tree()
            os.kill(app.pid, 9)
            killed_pids.add(app.pid)
            stop.set()
            mover.join()
            app.stop()

            self.check_prefs(read_bytes(app.prefs_path), f"{cycle} (random_key {random_key})")
            self.check_popouts(read_bytes(app.popouts_path), f"{cycle} (random_key {random_key})")
            new = set()
            for name in os.listdir(state_dir) if os.path.isdir(state_dir) else ():
                if name in ("popouts.json", "prefs.json") or name in leftovers:
                    continue
                match = TEMPORARY.match(name)
                self.assertTrue(match, f"unexpected file {name!r} after kill {cycle}")
                self.assertEqual(int(match.group(2)), app.pid,
                                 f"{name!r} is not of the program just killed")
                new.add(name)
            self.assertLessEqual(len(new), 2, f"kill {cycle} left {sorted(new)}")
            leftovers |= new

        # The saved icon is what a fresh run reports, whatever temporary files lie about.
        saved = self.check_prefs(read_bytes(app.prefs_path), "the last")
        app = self.start_app()
        _, page = app.wait_main()
        self.assert_invoke(page, "get_app_icon", {}, ("ok", saved or "light"))
        app.quit()
        print(f"\n{done} kills (random_key {random_key}); temporary files left in the state directory: "
              f"{len(leftovers)}", flush=True)
