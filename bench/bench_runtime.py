#!/usr/bin/env python3
"""Whole-program measurements under Xvfb + openbox, each against a baseline measured
in the same run, interleaved (ours, floor, chromium, ours, floor, ...):

  - command round trip through the page bridge vs. a bare script-message reply
  - start-up (launch -> terminal page's script running) and process-tree PSS,
    one window and main + 3 pop-outs, vs. a bare WebKitGTK view (main + 3 related
    views) on the same painting path, and chromium --app (--parts startup)
  - second-launch hand-over vs. starting /bin/true (alone with --parts handover)
  - a pop-out dragged while every fsync is 20 ms slower (preloaded shim) vs. the same
    drag at normal disk speed: state-file fsync/rename calls on the main thread, the
    slowest page call during the drag, and how soon the file holds the final place
    (--parts state)
  - pop-outs opened one after the other while the main page calls a command every
    15 ms: the slowest call from each open onwards and when the pop-out's page ran its
    second animation frame; and, in runs of their own, the memory of main + pop-outs; vs.
    the bare engine opening related views the same way (--parts popout)
  - a live market: main + 3 chart pop-outs fed 20 messages a second, vs. the bare
    engine on each path and chromium (--parts live, bench_live.py)

  - start-up while a settings portal is on the bus that never answers, against the
    bare engine's start-up of the same round (--parts startup, with --portal); the
    plain start-up runs with no portal at all
  - a terminal whose page runs a 100 ms timer: the CPU time of the program's process
    tree while minimized against the same while shown (--parts timers)

The start-up, pop-out and timer parts run on both of the web engine's painting paths
(--paths): "software" as on this machine, and "gpu" with a render node in a mount
namespace of the subject's own (tests/e2e/render_node.py), where the program and the
bare engine composite through Mesa's software GL and hand frames over as with a GPU.
Samples of those parts carry the path in their name (ours_startup_gpu).

Writes the raw samples as JSON (for report.py). Reuses the end-to-end harness.
"""
import argparse
import collections
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
E2E = os.path.join(HERE, "..", "tests", "e2e")
sys.path.insert(0, E2E)

import harness  # noqa: E402
from e2e_site import ScriptError, TestSite  # noqa: E402
from processes import REGISTRY, descendants  # noqa: E402
import state_io  # noqa: E402

CALLS = 300
WARM_UP = 20
POPOUT_PATH = "/terminal/popout/chart"
DRAG_STEPS = 120
SLOW_FSYNC_MS = 20
# The page calls get_app_icon over and over while the pop-out is dragged.
CALL_LOOP = """
window.__latencies = [];
window.__stop = false;
(async () => {
  while (!window.__stop) {
    const t = performance.now();
    await window.corvan.invoke("get_app_icon", {});
    window.__latencies.push(performance.now() - t);
    await new Promise((resolve) => setTimeout(resolve, 2));
  }
})();
return null;
"""

# The main page calls a command every 15 ms, noting when each call started and ended,
# and how late each 15 ms pause ended: the page's own process being busy, which no
# command can avoid (pop-outs share the main page's web process).
CALL_EVERY_15_MS = """
window.__calls = [];
window.__late = [];
window.__stop = false;
(async () => {
  while (!window.__stop) {
    const t = performance.now();
    await CALL;
    const ended = performance.now();
    window.__calls.push([t, ended]);
    await new Promise((resolve) => setTimeout(resolve, 15));
    window.__late.push([ended, performance.now() - ended - 15]);
  }
})();
return null;
"""
POPOUT_OPENS = 8
# What the open's slowest call is read over: the pop-out page has loaded, then this long.
AFTER_OPEN_S = 1.5
# How long an open waits for its page's second animation frame (the test agent notes the
# page's first two); later counts as none.
FIRST_LOOK_WAIT_S = 15
PATHS = ("software", "gpu")
# Memory is read as the least over this many seconds (see settled_memory); the memory
# per pop-out that many seconds after the main page's load and after the last open.
MEMORY_WINDOW_S = 4.0
MEMORY_SETTLE_S = 8.0


# What memory_kib sums, by the names of /proc/<pid>/smaps_rollup. PSS is split into the
# processes' own heap ("anon"), the libraries' pages they touched ("file": shared with
# every other process on the machine that maps them, so a WebKit program started
# elsewhere meanwhile moves it), and shared memory (the engine's painting buffers).
MEMORY_PARTS = {"pss": ("Pss",), "uss": ("Private_Clean", "Private_Dirty"), "anon": ("Pss_Anon",),
                "file": ("Pss_File",), "shmem": ("Pss_Shmem",)}


# What a trader's alerts and countdowns do: a 100 ms timer that touches the page.
TIMER_PAGE_WORK = """
const counter = document.createElement("div");
document.body.append(counter);
window.__ticks = 0;
window.__ticker = setInterval(() => { window.__ticks += 1; counter.textContent = String(window.__ticks); }, 100);
return null;
"""
TIMER_SETTLE_S = 3.0
TIMER_MEASURE_S = 10.0


def executable(pid):
    try:
        return os.path.realpath(f"/proc/{pid}/exe")
    except OSError:
        return None


def tree_cpu_s(pid):
    """User and system CPU time of a process and its descendants, in seconds."""
    ticks = 0
    for each in [pid, *descendants(pid)]:
        try:
            with open(f"/proc/{each}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            ticks += int(fields[11]) + int(fields[12])  # utime, stime
        except (OSError, IndexError, ValueError):
            continue
    return ticks / os.sysconf("SC_CLK_TCK")


def memory_kib(pid):
    """Sums over pid and all its descendants (web and network processes, bwrap), in KiB,
    by the names of MEMORY_PARTS: PSS, private memory (USS) and the parts of PSS."""
    fields = {field: part for part, names in MEMORY_PARTS.items() for field in names}
    sums = dict.fromkeys(MEMORY_PARTS, 0)
    for p in [pid, *descendants(pid)]:
        try:
            with open(f"/proc/{p}/smaps_rollup") as f:
                for line in f:
                    part = fields.get(line.split(":")[0])
                    if part:
                        sums[part] += int(line.split()[1])
        except OSError:
            continue
    return sums


def settled_memory(pid, settle=2.0, window=MEMORY_WINDOW_S):
    """The least of each sum of memory_kib (KiB) seen over `window` seconds after `settle`:
    the pages' memory swings with their garbage collections by more than a pop-out costs."""
    time.sleep(settle)
    least = None
    deadline = time.monotonic() + window
    while True:
        now = memory_kib(pid)
        least = now if least is None else {part: min(least[part], now[part]) for part in now}
        if time.monotonic() >= deadline:
            return least
        time.sleep(0.25)


def settle_then_pss(pid, seconds=2.0):
    return settled_memory(pid, seconds)["pss"]


def stable_geometry(x, window, timeout=30):
    """The window's outer geometry once it has stopped changing."""
    previous = [None]

    def settled():
        now = x.outer_geometry(window.id)
        same = now == previous[0]
        previous[0] = now
        return now if same else None
    return harness.wait_until(settled, timeout, "the window to settle", interval=0.3)


class Bench:
    def __init__(self, options):
        self.options = options
        self.work = tempfile.mkdtemp(prefix="corvan-bench-", dir=options.work_dir)
        self.session = harness.XSession(self.work, "2560x1600x24")
        self.site = TestSite(options.port, options.other_port, options.demo_dir)
        self.origin = f"http://127.0.0.1:{options.port}"
        # One session bus for every run, so that second launches find the running copy.
        bus_path = os.path.join(self.work, "bus")
        self.bus = REGISTRY.start("dbus", ["dbus-daemon", "--session", "--nofork",
                                           f"--address=unix:path={bus_path}"],
                                  harness.base_env(), os.path.join(self.work, "logs"))
        harness.wait_until(lambda: os.path.exists(bus_path), 30, "the session bus")
        self.bus_address = f"unix:path={bus_path}"
        self.runs = 0

    def close(self):
        REGISTRY.stop(self.bus)
        self.site.close()
        self.session.close()
        shutil.rmtree(self.work, ignore_errors=True)

    def env(self):
        self.runs += 1
        home = os.path.join(self.work, f"home{self.runs}")
        runtime = tempfile.mkdtemp(prefix="cb-")
        os.makedirs(home)
        env = dict(self.session.env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_DATA_HOME=os.path.join(home, "data"), XDG_CACHE_HOME=os.path.join(home, "cache"),
                   XDG_RUNTIME_DIR=runtime, DBUS_SESSION_BUS_ADDRESS=self.bus_address)
        return home, env

    def launch(self, name, argv):
        """Starts argv; gives (started process, seconds to the terminal page's script, page)."""
        home, env = self.env()
        started_at = time.monotonic()
        proc = REGISTRY.start(name, argv, env, os.path.join(home, "logs"), cwd=home)
        page = self.site.wait_page("/terminal", since=started_at, timeout=120)
        startup = page._agent.first_seen - started_at
        return proc, startup, page, env, home

    def stop(self, proc, program_pid=None):
        if program_pid is not None:
            proc.remember_tree()
            try:
                os.kill(program_pid, 15)
            except ProcessLookupError:
                pass
            proc.wait(30)
        REGISTRY.stop(proc)

    @staticmethod
    def round_trip(page, call):
        code = (f"for (let i = 0; i < {WARM_UP}; i++) await {call};"
                f" const t = performance.now();"
                f" for (let i = 0; i < {CALLS}; i++) await {call};"
                f" return (performance.now() - t) / {CALLS};")
        return page.run(code, timeout=120)

    # --- the three subjects --------------------------------------------------

    @staticmethod
    def on_path(argv, path):
        """argv run on the painting path: "gpu" in a mount namespace with a render node."""
        if path == "gpu":
            return [sys.executable, os.path.join(E2E, "render_node.py"), "--", *argv]
        return argv

    def floor_argv(self, path, *flags):
        """The bare engine on the path: it composites with GL unless told to paint in software."""
        software = ("--software",) if path == "software" else ()
        return self.on_path([self.options.floor, f"{self.origin}/terminal", *flags, *software], path)

    def open_three(self, page, open_call):
        """Opens three pop-outs of the chart page (b0..b2) and waits for their pages."""
        opened_at = time.monotonic()
        for i in range(3):
            key = f"b{i}"
            page.run(f"await {open_call(key, f'{POPOUT_PATH}?key={key}')}; return null;")
        for i in range(3):
            self.site.wait_page(POPOUT_PATH, since=opened_at, query=f"key=b{i}", timeout=120)

    def ours_open_call(self, key, path):
        return f'window.corvan.invoke("open_popout", {json.dumps({"key": key, "path": path, "title": key})})'

    def floor_open_call(self, key, path):
        return f'window.webkit.messageHandlers.floor.postMessage({json.dumps("open:" + self.origin + path)})'

    def ours(self, samples, path, with_handover=False):
        proc, startup, page, env, home = self.launch("ours", self.on_path([self.options.program], path))
        pid = proc.popen.pid
        samples[f"ours_startup_{path}"].append(startup)
        samples[f"ours_pss_{path}"].append(settle_then_pss(pid))
        samples[f"ours_rtt_{path}"].append(self.round_trip(
            page, 'window.corvan.invoke("get_app_icon", {})'))
        self.open_three(page, self.ours_open_call)
        samples[f"ours_pss_popouts_{path}"].append(settle_then_pss(pid, 3.0))
        if with_handover:
            self.handover(samples, env, home)
        self.stop(proc, pid)

    def silent_portal_startup(self, samples, path):
        """Start-up while the settings portal's name is owned by one that never answers."""
        home, env = self.env()
        portal = REGISTRY.start("portal", [self.options.portal, "--silent", "--color-scheme", "1",
                                           os.path.join(home, "portal.log")], env, os.path.join(home, "logs"))
        try:
            harness.wait_until(lambda: "ready" in portal.output()[0], 30, "the portal to own its name")
            proc, startup, _, _, _ = self.launch("ours", self.on_path([self.options.program], path))
            samples[f"ours_startup_silent_portal_{path}"].append(startup)
            self.stop(proc, proc.popen.pid)
        finally:
            REGISTRY.stop(portal)

    def timers(self, samples, path):
        """CPU of the program's tree over TIMER_MEASURE_S, the page's 100 ms timer
        running: shown, then minimized; and the timer's ticks a second in each."""
        proc, _, page, _, _ = self.launch("ours", self.on_path([self.options.program], path))
        pid = proc.popen.pid
        program = os.path.realpath(self.options.program)
        # On the GPU path the program is a child of render_node.py.
        program_pid = next(p for p in [pid, *descendants(pid)] if executable(p) == program)
        window = harness.wait_until(lambda: next(iter(self.session.x.windows_of(program_pid)), None), 60,
                                    "the main window")
        stable_geometry(self.session.x, window)
        page.run(TIMER_PAGE_WORK)
        for state in ("shown", "minimized"):
            if state == "minimized":
                self.session.x.minimize(window.id)
                harness.wait_until(lambda: page.run("return document.visibilityState") == "hidden", 30,
                                   "the page to be hidden")
            time.sleep(TIMER_SETTLE_S)
            ticks, cpu, started = page.run("return window.__ticks"), tree_cpu_s(pid), time.monotonic()
            time.sleep(TIMER_MEASURE_S)
            ticks, cpu, took = (page.run("return window.__ticks") - ticks, tree_cpu_s(pid) - cpu,
                                time.monotonic() - started)
            samples[f"timers_cpu_{state}_{path}"].append(cpu / took)
            samples[f"timers_ticks_{state}_{path}"].append(ticks / took)
        self.stop(proc, program_pid)

    def handover_only(self, samples):
        """The second launch alone: one running copy, a few discarded hand-overs to warm
        the caches, then the measured ones."""
        proc, _, _, env, home = self.launch("ours", [self.options.program])
        self.handover(collections.defaultdict(list), env, home, 3)
        self.handover(samples, env, home)
        self.stop(proc, proc.popen.pid)

    def handover(self, samples, env, home, count=None):
        for i in range(self.options.handovers if count is None else count):
            # Interleaved with /bin/true, started the same way.
            started = time.monotonic()
            subprocess.run(["/bin/true"], env=env, cwd=home, check=True)
            samples["true_exit"].append(time.monotonic() - started)

            started = time.monotonic()
            result = subprocess.run([self.options.program, f"corvan://x?code=c{i}&next=/terminal"],
                                    env=env, cwd=home, capture_output=True)
            exited = time.monotonic()
            if result.returncode != 0:
                raise RuntimeError(f"second launch failed: {result.stderr!r}")
            request = harness.wait_until(lambda: self.site.requests("/auth/desktop", since=started),
                                         30, "the hand-over's navigation", interval=0.005)
            samples["handover_exit"].append(exited - started)
            samples["handover_nav"].append(request[0].time - started)
            time.sleep(0.3)

    def drag(self, samples, fsync_ms):
        """Drags a restored pop-out in DRAG_STEPS steps while the main window's page calls
        get_app_icon in a loop; every fsync is fsync_ms slower. At normal speed a short
        second drag measures how soon popouts.json holds the window's final place."""
        home, env = self.env()
        state_dir = os.path.join(home, "config", self.options.bundle_id)
        log = os.path.join(home, "state-io.log")
        env.update(state_io.shim_env(state_dir, log, fsync_ms, program=self.options.program,
                                     build_dir=self.options.build_dir))
        started_at = time.monotonic()
        proc = REGISTRY.start("ours-drag", [self.options.program], env, os.path.join(home, "logs"), cwd=home)
        pid = proc.popen.pid
        page = self.site.wait_page("/terminal", since=started_at, timeout=120)
        x = self.session.x
        outcome = page.invoke("open_popout", {"key": "drag", "path": f"{POPOUT_PATH}?key=drag", "title": "Drag"})
        if not outcome.ok:
            raise RuntimeError(f"open_popout failed: {outcome.error}")
        window = harness.wait_until(
            lambda: next((w for w in x.windows_of(pid) if w.title == "Drag"), None), 60, "the pop-out")
        # Restored: the program starts again over the saved record, as after a restart.
        self.stop(proc, pid)
        started_at = time.monotonic()
        proc = REGISTRY.start("ours-drag", [self.options.program], env, os.path.join(home, "logs"), cwd=home)
        pid = proc.popen.pid
        page = self.site.wait_page("/terminal", since=started_at, timeout=120)
        window = harness.wait_until(
            lambda: next((w for w in x.windows_of(pid) if w.title == "Drag"), None), 60, "the restored pop-out")
        start = stable_geometry(x, window)

        page.run(CALL_LOOP)
        drag_from = time.monotonic_ns()
        for step in range(DRAG_STEPS):
            x.move(window.id, start[0] + 4 * step, start[1] + 2 * step)
        drag_to = time.monotonic_ns()
        latencies = page.run("window.__stop = true; return window.__latencies")
        calls = [c for c in state_io.read_calls(log) if c.pid == pid and drag_from <= c.ns <= drag_to]
        speed = "slow" if fsync_ms else "normal"
        samples[f"drag_main_calls_{speed}"].append(len(state_io.on_main_thread(calls)))
        samples[f"drag_renames_{speed}"].append(sum(1 for c in calls if c.call == "rename"))
        samples[f"drag_slowest_call_{speed}"].append(max(latencies))
        samples[f"drag_seconds_{speed}"].append((drag_to - drag_from) / 1e9)

        if not fsync_ms:
            samples["final_place_ms"].append(self.time_to_final_place(x, window, start, state_dir))
        self.stop(proc, pid)

    @staticmethod
    def time_to_final_place(x, window, start, state_dir):
        """Milliseconds from the last step of a short drag until popouts.json holds the
        window's final place (frame corner and inner size)."""
        path = os.path.join(state_dir, "popouts.json")
        for step in range(30):
            x.move(window.id, start[0] + 300 - 3 * step, start[1] + 200 - 2 * step)
        last_event = time.monotonic()
        seen = []  # (seconds after the last step, place in the file)
        while time.monotonic() - last_event < 1.5:
            try:
                with open(path) as f:
                    record = json.load(f).get("drag", {})
                seen.append((time.monotonic() - last_event, tuple(record.get(k) for k in ("x", "y", "w", "h"))))
            except (OSError, ValueError):
                pass
            time.sleep(0.002)
        final = stable_geometry(x, window)
        for after, place in seen:
            if place == tuple(float(v) for v in final):
                return after * 1000
        raise RuntimeError(f"popouts.json never held the final place {final}: {seen[-1:]}")

    def popout_opens(self, samples, subject, path):
        """Opens POPOUT_OPENS pop-outs, one after the other, from the main page, which
        calls a command every 15 ms meanwhile: the slowest call that ended at or after each
        open (each open waits for its page, then AFTER_OPEN_S), the latest end of the
        page's 15 ms pause from then on, and when the pop-out's page ran its second
        animation frame. subject: "ours" or "floor" (the bare engine: a related view in a
        new window), on the painting path `path`."""
        if subject == "ours":
            argv = self.on_path([self.options.program], path)
            call = 'window.corvan.invoke("get_app_icon", {})'
            open_call = self.ours_open_call
        else:
            argv = self.floor_argv(path, "--reply")
            call = ('window.webkit.messageHandlers.floor.postMessage('
                    'JSON.stringify({command: "get_app_icon", args: {}}))')
            open_call = self.floor_open_call
        name = f"{subject}_{path}"
        proc, _, page, _, _ = self.launch(f"{name}-popouts", argv)
        for i in range(POPOUT_OPENS):
            key = f"s{i}"
            page.run(CALL_EVERY_15_MS.replace("CALL", call))
            time.sleep(0.3)
            since = time.monotonic()
            page.run(f"window.__opened = Date.now(); window.__openedAt = performance.now();"
                     f" await {open_call(key, f'{POPOUT_PATH}?key={key}')}; return null;")
            try:
                popout_page = self.site.wait_page(POPOUT_PATH, since=since, query=f"key={key}", timeout=120)
            except AssertionError as never_loaded:
                # Counted and told, not fatal: one subject's stuck open must not cost the
                # whole run (seen once in the bare engine's related view).
                print(f"{name}: pop-out {key} never loaded: {str(never_loaded)[:200]}")
                samples[f"popout_open_stuck_{name}"].append(i)
                break
            time.sleep(AFTER_OPEN_S)
            try:
                slowest, latest = page.run(
                    "window.__stop = true; const since = (list, f) => Math.max(...list"
                    ".filter(([at]) => at >= window.__openedAt).map(f));"
                    " return [Math.max(...window.__calls.filter(([, end]) => end >= window.__openedAt)"
                    ".map(([start, end]) => end - start)), since(window.__late, ([, late]) => late)];")
                first_look = self.first_look(page, popout_page, since)
            except ScriptError as no_answer:
                # Counted and told as well (seen once in the bare engine's main page).
                print(f"{name}: no answer after pop-out {key}: {str(no_answer)[:200]}")
                samples[f"popout_open_stuck_{name}"].append(i)
                break
            samples[f"popout_open_slowest_{name}"].append(slowest)
            samples[f"popout_open_timer_late_{name}"].append(latest)
            if first_look is None:
                samples[f"popout_first_look_none_{name}"].append(i)
            else:
                samples[f"popout_first_look_{name}"].append(first_look)
            time.sleep(0.3)  # the loop has stopped
        self.stop(proc, proc.popen.pid if subject == "ours" else None)

    def popout_memory(self, samples, subject, path):
        """Memory of the main window alone and with POPOUT_OPENS pop-outs opened one after
        the other (each waits for its page), in a run of its own: the command loop of the
        opens would add its own garbage. Per pop-out: the difference over POPOUT_OPENS."""
        if subject == "ours":
            argv, open_call = self.on_path([self.options.program], path), self.ours_open_call
        else:
            argv, open_call = self.floor_argv(path, "--reply"), self.floor_open_call
        name = f"{subject}_{path}"
        proc, _, page, _, _ = self.launch(f"{name}-memory", argv)
        # Long settles: both programs free megabytes of their start for seconds after it,
        # at times more than 8 pop-outs cost.
        main_only = settled_memory(proc.popen.pid, MEMORY_SETTLE_S)
        since = time.monotonic()
        for i in range(POPOUT_OPENS):
            key = f"m{i}"
            page.run(f"await {open_call(key, f'{POPOUT_PATH}?key={key}')}; return null;")
            try:
                self.site.wait_page(POPOUT_PATH, since=since, query=f"key={key}", timeout=120)
            except AssertionError as never_loaded:
                print(f"{name}: pop-out {key} never loaded: {str(never_loaded)[:200]}")
                samples[f"popout_memory_stuck_{name}"].append(i)
                self.stop(proc, proc.popen.pid if subject == "ours" else None)
                return
        everything = settled_memory(proc.popen.pid, MEMORY_SETTLE_S)
        samples[f"popout_pss_{name}"].append(everything["pss"])
        for part in MEMORY_PARTS:
            samples[f"popout_{part}_each_{name}"].append((everything[part] - main_only[part]) / POPOUT_OPENS)
        self.stop(proc, proc.popen.pid if subject == "ours" else None)

    @staticmethod
    def first_look(page, popout_page, since):
        """Milliseconds from the open (the main page's clock, Date.now()) to the pop-out
        page's second animation frame, or None when it has not come within
        FIRST_LOOK_WAIT_S of `since` (monotonic, just before the open)."""
        opened = page.run("return window.__opened")
        deadline = since + FIRST_LOOK_WAIT_S
        while True:
            second = popout_page.run("return window.__e2eFrames.length === 2 && window.__e2eFrames[1]")
            if second:
                return second - opened
            if time.monotonic() > deadline:
                return None
            time.sleep(0.05)

    def floor(self, samples, path):
        proc, startup, page, _, _ = self.launch("floor", self.floor_argv(path, "--reply"))
        samples[f"floor_startup_{path}"].append(startup)
        samples[f"floor_pss_{path}"].append(settle_then_pss(proc.popen.pid))
        samples[f"floor_rtt_{path}"].append(self.round_trip(
            page, 'window.webkit.messageHandlers.floor.postMessage('
                  'JSON.stringify({command: "get_app_icon", args: {}}))'))
        self.open_three(page, self.floor_open_call)
        samples[f"floor_pss_popouts_{path}"].append(settle_then_pss(proc.popen.pid, 3.0))
        self.stop(proc)

    def chromium(self, samples):
        profile = tempfile.mkdtemp(prefix="chromium-", dir=self.work)
        proc, startup, _, _, _ = self.launch("chromium", [
            self.options.chromium, f"--app={self.origin}/terminal", "--no-sandbox", "--disable-gpu",
            "--no-first-run", "--disable-background-networking", "--disable-component-update",
            "--disable-sync", f"--user-data-dir={profile}", "--window-size=1440,900"])
        samples["chromium_startup"].append(startup)
        samples["chromium_pss"].append(settle_then_pss(proc.popen.pid))
        self.stop(proc)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", help="leave out to try the baselines alone")
    parser.add_argument("--floor", help="the bare WebKitGTK view (needed for all parts)")
    parser.add_argument("--chromium")
    parser.add_argument("--portal", help="the stand-in settings portal (tests/e2e/settings_portal.cpp)")
    parser.add_argument("--demo-dir", required=True)
    parser.add_argument("--work-dir", required=True)
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--other-port", type=int, required=True)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--handovers", type=int, default=10)
    parser.add_argument("--build-dir", help="where the state I/O shim was built (state_io_shim.so)")
    parser.add_argument("--bundle-id", default="local.corvanbench.desktop")
    parser.add_argument("--parts", default="all",
                        help="all, or a comma-separated list of: startup (start-up, memory, round "
                             "trip; chromium if given), popout (the pop-out opens), state (the drag "
                             "with a slow disk), handover (the second launch against /bin/true), "
                             "timers (CPU of a minimized terminal whose timers run), "
                             "live (the live market: main + 3 chart pop-outs; chromium if given)")
    parser.add_argument("--paths", default=",".join(PATHS),
                        help="painting paths of the startup and popout parts: software, gpu or both")
    parser.add_argument("--live-rounds", type=int, default=3, help="rounds of the live part")
    parser.add_argument("--out", required=True)
    options = parser.parse_args()
    known = {"startup", "popout", "state", "handover", "timers", "live"}
    parts = known if options.parts == "all" else set(options.parts.split(","))
    paths = [p for p in PATHS if p in options.paths.split(",")]
    if not parts <= known or not paths:
        parser.error(f"--parts: all or some of {sorted(known)}; --paths: some of {list(PATHS)}")
    options.parts, options.paths = parts, paths
    os.makedirs(options.work_dir, exist_ok=True)

    if parts - {"handover"} and not options.floor:
        parser.error("--floor is required for every part but handover")
    if parts - {"startup"} and not options.program:
        parser.error("--program is required for every part but startup")
    samples = collections.defaultdict(list)
    bench = Bench(options)
    try:
        measure(bench, options, samples)
    finally:
        bench.close()
    with open(options.out, "w") as f:
        json.dump(samples, f, indent=1)
    for key, values in sorted(samples.items()):
        if values:
            print(f"{key}: median {statistics.median(values):.4g} of {len(values)}")


def measure(bench, options, samples):
    parts, paths = options.parts, options.paths
    startup = "startup" in parts
    drags = "state" in parts and options.program and options.build_dir
    if "handover" in parts and not startup:
        bench.handover_only(samples)
    # One discarded warm-up of each, so that every subject starts from a warm page cache.
    scratch = collections.defaultdict(list)
    for path in paths if startup else ():
        if options.program:
            bench.ours(scratch, path)
        bench.floor(scratch, path)
    if options.chromium and startup:
        bench.chromium(scratch)
    if drags:
        bench.drag(scratch, 0)
    for round_number in range(options.rounds if startup or drags else 0):
        print(f"round {round_number + 1}/{options.rounds}", flush=True)
        for path in paths if startup else ():
            if options.program:
                # The second launch only where it is asked for, in the first round.
                bench.ours(samples, path, "handover" in parts and round_number == 0 and path == paths[0])
                if options.portal:
                    bench.silent_portal_startup(samples, path)
            bench.floor(samples, path)
        if options.chromium and startup:
            bench.chromium(samples)
        if drags:  # the same drag at normal disk speed, then with the slow fsync
            bench.drag(samples, 0)
            bench.drag(samples, SLOW_FSYNC_MS)
    if "popout" in parts:
        measure_popouts(bench, options, samples)
    for round_number in range(options.rounds if "timers" in parts else 0):
        print(f"timer round {round_number + 1}/{options.rounds}", flush=True)
        for path in paths:
            bench.timers(samples, path)
    if "live" in parts:
        from bench_live import measure_live
        measure_live(bench, options, samples, options.live_rounds, memory_kib)


def measure_popouts(bench, options, samples):
    """Ours and the bare engine in turns, on each path, after one discarded warm-up of each."""
    scratch = collections.defaultdict(list)
    for path in options.paths:
        bench.popout_opens(scratch, "ours", path)
        bench.popout_opens(scratch, "floor", path)
    for round_number in range(options.rounds):
        print(f"pop-out round {round_number + 1}/{options.rounds}", flush=True)
        for path in options.paths:
            for subject in ("ours", "floor"):
                bench.popout_opens(samples, subject, path)
                bench.popout_memory(samples, subject, path)


if __name__ == "__main__":
    main()
