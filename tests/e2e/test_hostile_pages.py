"""Pages that flood the program with calls: thousands at once, from the main window
and a pop-out in parallel, with random names and arguments of every shape and size
(some 50 MB strings among them). Every call settles (each promise is counted), every
rejection is a plain text, the program keeps answering and its windows keep
responding, and the state files stay valid.

How long a flood takes follows the machine's load, so the test bounds its progress
(calls settling) rather than the whole of it.

CORVAN_HOSTILE_CALLS sets the calls per page (default 3000), CORVAN_HOSTILE_HUGE the
pairs of 50 MB calls per page (default 2).
"""
import json
import os
import threading

from harness import E2ETestCase, read_bytes, wait_for_progress

# Starts the flood in one page and returns at once; window.__flood tells how many
# calls have settled and, once all have, the counts of what happened to them.
FLOOD = r"""
const progress = window.__flood = {settled: 0, count: null};
setTimeout(async () => {
const total = %(calls)d, huge = %(huge)d;
let stream = %(stream)d;
const random = () => ((stream = (stream * 1103515245 + 12345) %% 2147483648) / 2147483648);
const pick = (list) => list[Math.floor(random() * list.length)];
const commands = ["open_popout", "close_popout", "list_popouts", "restore_popouts",
                  "set_popout_on_top", "get_app_icon", "set_app_icon"];
const text = () => {
  const kinds = [() => "", () => "k" + Math.floor(random() * 3), () => "\ud800", () => "\u0000x",
                 () => "../../etc/passwd", () => "é".repeat(1 + Math.floor(random() * 300)),
                 () => "z".repeat(Math.floor(random() * 70000)), () => "dark", () => "light",
                 () => "/terminal/popout/chart?key=k" + Math.floor(random() * 3)];
  return pick(kinds)();
};
const deep = (n) => { let v = 1; for (let i = 0; i < n; i++) v = random() < 0.5 ? [v] : {a: v}; return v; };
const value = (depth) => {
  const kinds = [() => null, () => true, () => random() * 1e308, () => -0, () => 2 ** 53 + 1,
                 () => Math.floor(random() * 5000) - 100, text, () => deep(Math.floor(random() * 300)),
                 () => Array.from({length: Math.floor(random() * 50)}, () => depth < 3 ? value(depth + 1) : 1)];
  return pick(kinds)();
};
const argsFor = (name) => {
  const kinds = [() => undefined, () => null, () => 7, () => "args", () => [1, 2], () => value(0),
                 () => ({key: text(), path: text(), title: text(), w: value(2), h: value(2),
                         onTop: value(2), variant: text(), extra: value(1)})];
  return pick(kinds)();
};
const name = () => pick([() => pick(commands), () => pick(commands) + " ", () => "", () => "__proto__",
                         () => "constructor", () => "x".repeat(Math.floor(random() * 100000)),
                         () => String.fromCharCode(...Array.from({length: 12}, () => Math.floor(random() * 0xD7FF)))])();
const calls = [];
for (let i = 0; i < total; i++) {
  let call;
  try {
    call = window.corvan.invoke(name(), argsFor());
  } catch (e) {
    call = Promise.reject(e);
  }
  calls.push(call.finally(() => { progress.settled++; }));
}
const big = "B".repeat(50 * 1024 * 1024);
for (let i = 0; i < huge; i++) {
  calls.push(window.corvan.invoke(pick(["open_popout", "set_app_icon", "nope"]),
                                  {key: big, path: big, title: big, variant: big})
             .finally(() => { progress.settled++; }));
  calls.push(window.corvan.invoke(big, {}).finally(() => { progress.settled++; }));
}
const outcomes = await Promise.allSettled(calls);
const count = {calls: calls.length, settled: outcomes.length, fulfilled: 0, rejected: 0, nonTextRejections: []};
for (const outcome of outcomes) {
  if (outcome.status === "fulfilled") count.fulfilled++;
  else {
    count.rejected++;
    if (typeof outcome.reason !== "string" && count.nonTextRejections.length < 5)
      count.nonTextRejections.push(String(outcome.reason));
  }
}
progress.count = count;
}, 0);
return null;
"""

PROGRESS = "return window.__flood ? [window.__flood.settled, window.__flood.count] : null"


# How long the flood may go without a call settling.
STALL = 120


def huge_strings():
    return int(os.environ.get("CORVAN_HOSTILE_HUGE", "2"))


def calls_per_page():
    return int(os.environ.get("CORVAN_HOSTILE_CALLS", "3000"))


class HostilePages(E2ETestCase):
    def test_floods_of_random_calls_all_settle_and_harm_nothing(self):
        app = self.start_app()
        main, page = app.wait_main()
        self.assert_invoke(page, "set_app_icon", {"variant": "dark"}, ("ok", "dark"))
        self.assert_invoke(page, "open_popout", {"key": "flood", "path": "/terminal/popout/chart?key=flood",
                                                 "title": "Flood"}, ("ok", None))
        app.wait_window("Flood")
        popout_page = app.wait_popout_page("/terminal/popout/chart", "key=flood")

        results, failures = {}, {}

        def flood(name, target, stream):
            try:
                # Starting the flood waits as long as the bound on progress too: the page
                # may be slow to take the script on a loaded machine.
                target.run(FLOOD % {"calls": calls_per_page(), "huge": huge_strings(), "stream": stream},
                           timeout=STALL)
                # Each look waits for the page as long as the bound on progress: a page
                # busy making its calls answers late.
                _, results[name] = wait_for_progress(
                    lambda: target.run(PROGRESS, timeout=STALL), lambda seen: seen and seen[1], STALL,
                    f"the calls of the {name} page to settle")
            except BaseException as error:  # reported below, in the test's thread
                failures[name] = error

        threads = [threading.Thread(target=flood, args=("main", page, 12345)),
                   threading.Thread(target=flood, args=("popout", popout_page, 67890))]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual({name: str(error)[:300] for name, error in failures.items()}, {})
        for name, count in results.items():
            with self.subTest(page=name):
                self.assertEqual(count["settled"], count["calls"])
                self.assertEqual(count["fulfilled"] + count["rejected"], count["calls"])
                self.assertEqual(count["nonTextRejections"], [])
                self.assertGreater(count["rejected"], 0)

        # Still the program it was: it answers, its windows answer, its files are whole.
        self.assertTrue(app.running())
        self.assert_invoke(page, "set_app_icon", {"variant": "light"}, ("ok", "light"))
        self.assert_invoke(page, "get_app_icon", {}, ("ok", "light"))
        listed = page.invoke("list_popouts", {})
        self.assertTrue(listed.ok, listed.error)
        self.assertIsInstance(listed.value, list)
        self.assertIsNotNone(app.window_titled(main.title))
        self.x.move(main.id, 40, 40)
        x, y, width, height = app.wait_stable_geometry(main)
        # The move goes into prefs.json beside the icon, and nowhere else.
        self.wait_saved(app.prefs_path, json.dumps(
            {"appIcon": "light", "mainWindow": {"h": float(height), "w": float(width), "x": float(x),
                                                "y": float(y)}}, separators=(",", ":")).encode())
        saved = json.loads(read_bytes(app.popouts_path))
        self.assertIsInstance(saved, dict)
        for key, record in saved.items():
            self.assertIsInstance(record, dict, key)
            self.assertIsInstance(record.get("path"), str, key)
        print(f"\n{results}", flush=True)
        self.assertEqual(app.quit(), 0)
