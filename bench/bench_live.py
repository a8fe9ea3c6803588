"""The live market (--parts live): the main window on the live terminal page and three
live chart pop-outs (tests/e2e/live/, fed 20 messages a second over a WebSocket), for
ours and the bare engine on each painting path and for Chromium --app --disable-gpu,
one after the other in each round (interleaved). Per run, after a warm-up:

  - the tree's CPU (cores: CPU seconds of the process and all its descendants over
    the measured seconds), and again with every window minimized;
  - frames per second of the main window and of the pop-outs (their mean), as each
    page counts its animation frames and reports them to the site (live.js);
  - message lateness over all four pages: each message's first drawing frame less its
    send time, median and worst; and the same less the time the page's script got it;
  - PSS of the tree (the least of a few readings);
  - whether a web process was lost (a page stopped answering, or the engine's web
    processes changed): such a run gives no figures but is counted.

Samples are named live_<figure>_<subject>_<path> (subject ours, floor or chromium)."""
import os
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

from e2e_site import LIVE_CHART, LIVE_TERMINAL, ScriptError  # noqa: E402
from harness import wait_until  # noqa: E402
from processes import REGISTRY, descendants, web_processes  # noqa: E402

POPOUTS = ("live-1", "live-2", "live-3")
POPOUT_SIZE = (520, 380)
WARM_UP_S = 6
MEASURE_S = 20
HIDDEN_SETTLE_S = 3
HIDDEN_S = 10
# Chromium as root on a machine with no network but loopback: without the
# background-networking flags it keeps trying to reach outside hosts.
CHROMIUM_FLAGS = ("--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                  "--disable-background-networking", "--disable-component-update", "--disable-sync")
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def cpu_ticks(root):
    """utime + stime of root and each live descendant, by pid."""
    ticks = {}
    for pid in [root, *descendants(root)]:
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        ticks[pid] = int(fields[11]) + int(fields[12])
    return ticks


def tree_cores(root, seconds):
    """The tree's CPU over `seconds` from now, in cores (a process that ends meanwhile
    drops out; one that starts counts from its start)."""
    before = cpu_ticks(root)
    started = time.monotonic()
    time.sleep(seconds)
    after = cpu_ticks(root)
    elapsed = time.monotonic() - started
    return sum(t - before.get(pid, 0) for pid, t in after.items()) / CLOCK_TICKS / elapsed


class LiveRun:
    """One subject's run: the four windows, measured, then minimized."""

    def __init__(self, bench, subject, path, memory_kib, name=None, flags=(), env=None):
        """flags: more arguments for the bare engine; env: more environment (levers)."""
        self.bench = bench
        self.memory_kib = memory_kib
        self.subject = subject
        self.path = path
        self.name = name or f"{subject}_{path}"
        self.flags = tuple(flags)
        self.extra_env = dict(env or {})
        self.site = bench.site
        self.origin = bench.origin
        self.profile = None

    def argv(self):
        options = self.bench.options
        if self.subject == "ours":
            return self.bench.on_path([options.program], self.path)
        if self.subject == "floor":
            return self.bench.floor_argv(self.path, "--reply", *self.flags)
        self.profile = tempfile.mkdtemp(prefix="chromium-", dir=self.bench.work)
        return self.chromium_argv(LIVE_TERMINAL, "--window-size=1440,900")

    def chromium_argv(self, path, *more):
        return [self.bench.options.chromium, f"--app={self.origin}{path}", *CHROMIUM_FLAGS,
                f"--user-data-dir={self.profile}", *more]

    def addresses(self):
        return [f"{self.origin}{LIVE_TERMINAL}", *(f"{self.origin}{LIVE_CHART}?key={key}" for key in POPOUTS)]

    def wait_reports(self, since, addresses):
        """Waits until each live page at these addresses has reported (see live.js)."""
        wait_until(lambda: set(addresses) <= set(self.site.live_figures(since, time.monotonic())), 120,
                   f"reports from {addresses}")

    def open_windows(self, since, env, home):
        """The three pop-outs and the main window on the live terminal page (the pop-outs
        first, opened from the plain terminal page, whose agent still answers at once)."""
        if self.subject == "chromium":
            self.wait_reports(since, self.addresses()[:1])
            for key in POPOUTS:  # a second --app launch hands its window over to the running browser
                opener = REGISTRY.start("chromium-popout", self.chromium_argv(f"{LIVE_CHART}?key={key}"), env,
                                        os.path.join(home, "logs"), cwd=home)
                opener.wait(60)
                REGISTRY.stop(opener)
        else:
            first = self.site.wait_page("/terminal", since=since, timeout=120)
            for key in POPOUTS:
                path = f"{LIVE_CHART}?key={key}"
                if self.subject == "ours":
                    args = {"key": key, "path": path, "title": key, "w": POPOUT_SIZE[0], "h": POPOUT_SIZE[1]}
                    outcome = first.invoke("open_popout", args)
                    if not outcome.ok:
                        raise RuntimeError(f"open_popout failed: {outcome.error}")
                else:  # its pop-outs are 520x380
                    first.run(f"await {self.bench.floor_open_call(key, path)}; return null;")
            first.run_nowait(f"location.replace({LIVE_TERMINAL!r})")
        # Before the wait: Chromium runs no animation frame in a window that others cover,
        # and its pages report from their frames.
        wait_until(lambda: len(self.bench.session.x.windows()) >= 1 + len(POPOUTS), 120, "the windows")
        self.arrange()
        self.wait_reports(since, self.addresses())

    def arrange(self):
        """Every window in sight, none over another: the main window at the top left, the
        pop-outs in a row below it (Chromium stops drawing a window that others hide,
        and each subject's pop-outs would otherwise open on top of each other)."""
        x = self.bench.session.x
        windows = sorted(x.windows(), key=lambda w: -x.geometry(w.id)[2] * x.geometry(w.id)[3])
        for number, window in enumerate(windows):
            if number == 0:
                x.move(window.id, 0, 0)
                continue
            if self.subject == "chromium":  # its --app windows take the first one's size
                x.resize(window.id, *POPOUT_SIZE)
            x.move(window.id, (number - 1) * (POPOUT_SIZE[0] + 20), 960)

    def least_pss(self, root, readings=3):
        """KiB: the pages allocate all the time, and their garbage collections free it."""
        least = None
        for _ in range(readings):
            pss = self.memory_kib(root)["pss"]
            least = pss if least is None else min(least, pss)
            time.sleep(0.3)
        return least

    def measure(self, samples):
        home, env = self.bench.env()
        env.update(self.extra_env)
        since = time.monotonic()
        proc = REGISTRY.start(f"live-{self.name}", self.argv(), env, os.path.join(home, "logs"), cwd=home)
        root = proc.popen.pid
        try:
            self.open_windows(since, env, home)
            time.sleep(WARM_UP_S)
            engines = sorted(web_processes(root))
            measured_from = time.monotonic()
            cores = tree_cores(root, MEASURE_S)
            seen = self.site.live_figures(measured_from, time.monotonic())
            pss = self.least_pss(root)
            if sorted(web_processes(root)) != engines:
                raise RuntimeError(f"the web processes changed: {engines} -> {sorted(web_processes(root))}")
            x = self.bench.session.x
            for window in x.windows():
                x.minimize(window.id)
            time.sleep(HIDDEN_SETTLE_S)
            hidden = tree_cores(root, HIDDEN_S)
        except (ScriptError, AssertionError, RuntimeError) as lost:
            print(f"{self.name}: a page or a web process was lost: {str(lost)[:300]}", flush=True)
            samples[f"live_lost_{self.name}"].append(1)
            return
        finally:
            REGISTRY.stop(proc)
        none = {"fps": 0, "lateness": [], "after_arrival": [], "errors": []}
        main, *popouts = (seen.get(address, none) for address in self.addresses())
        samples[f"live_lost_{self.name}"].append(0)
        samples[f"live_cores_{self.name}"].append(cores)
        samples[f"live_hidden_cores_{self.name}"].append(hidden)
        samples[f"live_pss_{self.name}"].append(pss)
        samples[f"live_fps_main_{self.name}"].append(main["fps"] or 0)
        samples[f"live_fps_popouts_{self.name}"].append(statistics.mean(p["fps"] or 0 for p in popouts))
        lateness = [v for p in (main, *popouts) for v in p["lateness"]]
        after_arrival = [v for p in (main, *popouts) for v in p["after_arrival"]]
        if lateness:
            samples[f"live_late_median_{self.name}"].append(statistics.median(lateness))
            samples[f"live_late_worst_{self.name}"].append(max(lateness))
            samples[f"live_after_arrival_median_{self.name}"].append(statistics.median(after_arrival))
        errors = [e for p in (main, *popouts) for e in p["errors"]]
        if errors:
            print(f"{self.name}: the pages failed: {errors[:3]}", flush=True)
        print(f"{self.name}: {cores:.2f} cores ({hidden:.2f} minimized), frames/s main {main['fps'] or 0:.0f}, "
              f"pop-outs {[round(p['fps'] or 0) for p in popouts]}, late median "
              f"{statistics.median(lateness) if lateness else None} ms, worst {max(lateness) if lateness else None} ms,"
              f" PSS {pss / 1024:.0f} MiB", flush=True)


def subjects(options):
    """(subject, path) in the order of a round: on each path ours then the bare engine,
    Chromium (no GPU) after the software path."""
    for path in options.paths:
        yield "ours", path
        yield "floor", path
        if path == "software" and options.chromium:
            yield "chromium", "software"


def measure_live(bench, options, samples, rounds, memory_kib):
    """`rounds` rounds of every subject; memory_kib(pid) sums the tree's memory (KiB)."""
    for round_number in range(rounds):
        print(f"live round {round_number + 1}/{rounds}", flush=True)
        for subject, path in subjects(options):
            LiveRun(bench, subject, path, memory_kib).measure(samples)
