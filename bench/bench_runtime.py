#!/usr/bin/env python3
"""Whole-program measurements under Xvfb + openbox, each against a baseline measured
in the same run, interleaved (ours, floor, chromium, ours, floor, ...):

  - command round trip through the page bridge vs. a bare script-message reply
  - start-up (launch -> terminal page's script running) and process-tree PSS,
    one window and main + 3 pop-outs, vs. a bare WebKitGTK view and chromium --app
  - second-launch hand-over vs. starting /bin/true (alone with --handover-only)

Writes the raw samples as JSON (for report.py). Reuses the end-to-end harness.
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

import harness  # noqa: E402
from e2e_site import TestSite  # noqa: E402
from processes import REGISTRY, descendants  # noqa: E402

CALLS = 300
WARM_UP = 20
POPOUT_PATH = "/terminal/popout/chart"


def pss_kib(pid):
    """Sum of PSS over pid and all its descendants (web and network processes, bwrap)."""
    total = 0
    for p in [pid, *descendants(pid)]:
        try:
            with open(f"/proc/{p}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
                        break
        except OSError:
            continue
    return total


def settle_then_pss(pid, seconds=2.0):
    time.sleep(seconds)
    return pss_kib(pid)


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

    def ours(self, samples, with_handover):
        proc, startup, page, env, home = self.launch("ours", [self.options.program])
        pid = proc.popen.pid
        samples["ours_startup"].append(startup)
        samples["ours_pss"].append(settle_then_pss(pid))
        samples["ours_rtt"].append(self.round_trip(
            page, 'window.corvan.invoke("get_app_icon", {})'))
        opened_at = time.monotonic()
        for i in range(3):
            key = f"b{i}"
            outcome = page.invoke("open_popout", {"key": key, "path": f"{POPOUT_PATH}?key={key}",
                                                  "title": f"Chart {i}"})
            if not outcome.ok:
                raise RuntimeError(f"open_popout failed: {outcome.error}")
        for i in range(3):
            self.site.wait_page(POPOUT_PATH, since=opened_at, query=f"key=b{i}", timeout=120)
        samples["ours_pss_popouts"].append(settle_then_pss(pid, 3.0))
        if with_handover:
            self.handover(samples, env, home)
        self.stop(proc, pid)

    def handover_only(self, samples):
        """The second launch alone: one running copy, a few discarded hand-overs to warm
        the caches, then the measured ones."""
        proc, _, _, env, home = self.launch("ours", [self.options.program])
        self.handover({k: [] for k in samples}, env, home, 3)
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

    def floor(self, samples):
        proc, startup, page, _, _ = self.launch(
            "floor", [self.options.floor, f"{self.origin}/terminal", "--reply"])
        samples["floor_startup"].append(startup)
        samples["floor_pss"].append(settle_then_pss(proc.popen.pid))
        samples["floor_rtt"].append(self.round_trip(
            page, 'window.webkit.messageHandlers.floor.postMessage('
                  'JSON.stringify({command: "get_app_icon", args: {}}))'))
        self.stop(proc)
        # The same view painting in software, as the program's views do without a GPU:
        # shows how much of the difference is that choice.
        proc, _, _, _, _ = self.launch(
            "floor-software", [self.options.floor, f"{self.origin}/terminal", "--software"])
        samples["floor_software_pss"].append(settle_then_pss(proc.popen.pid))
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
    parser.add_argument("--floor", help="the bare WebKitGTK view (all but --handover-only)")
    parser.add_argument("--handover-only", action="store_true",
                        help="measure only the second launch against /bin/true")
    parser.add_argument("--chromium")
    parser.add_argument("--demo-dir", required=True)
    parser.add_argument("--work-dir", required=True)
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--other-port", type=int, required=True)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--handovers", type=int, default=10)
    parser.add_argument("--out", required=True)
    options = parser.parse_args()
    os.makedirs(options.work_dir, exist_ok=True)

    samples = {k: [] for k in (
        "ours_startup", "ours_pss", "ours_rtt", "ours_pss_popouts", "floor_startup", "floor_pss",
        "floor_rtt", "floor_software_pss", "chromium_startup", "chromium_pss", "true_exit", "handover_exit", "handover_nav")}
    if options.handover_only and not options.program:
        parser.error("--handover-only needs --program")
    if not options.handover_only and not options.floor:
        parser.error("--floor is required unless --handover-only")
    bench = Bench(options)
    try:
        if options.handover_only:
            bench.handover_only(samples)
        else:
            measure_all(bench, options, samples)
    finally:
        bench.close()
    with open(options.out, "w") as f:
        json.dump(samples, f, indent=1)
    for key, values in samples.items():
        if values:
            print(f"{key}: median {statistics.median(values):.4g} of {len(values)}")


def measure_all(bench, options, samples):
    # One discarded warm-up of each, so that every subject starts from a warm page cache.
    scratch = {k: [] for k in samples}
    if options.program:
        bench.ours(scratch, False)
    bench.floor(scratch)
    if options.chromium:
        bench.chromium(scratch)
    for round_number in range(options.rounds):
        print(f"round {round_number + 1}/{options.rounds}", flush=True)
        if options.program:
            bench.ours(samples, round_number == 0)
        bench.floor(samples)
        if options.chromium:
            bench.chromium(samples)

if __name__ == "__main__":
    main()
