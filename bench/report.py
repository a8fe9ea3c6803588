#!/usr/bin/env python3
"""Turns the samples of one bench/run.sh run into bench/REPORT.md: medians, ratios
against the baseline of the same run, the goal and whether it is met."""
import argparse
import datetime
import json
import os
import re
import statistics
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import plot  # noqa: E402
import report_live  # noqa: E402

PATHS = ("software", "gpu")
PATH_NAMES = {"software": "software", "gpu": "GPU"}


def median(samples, key):
    values = samples.get(key) or []
    return statistics.median(values) if values else None


def fmt(value, unit):
    if value is None:
        return "n/a"
    if unit == "ms":
        return f"{value * 1000:.2f} ms"
    if unit == "page_ms":  # the page measures milliseconds itself
        return f"{value:.3f} ms"
    if unit == "us":
        return f"{value:.1f} µs"
    if unit == "MiB":
        return f"{value / 1024:.1f} MiB"
    if unit == "KiB":
        return f"{value / 1024:.0f} KiB"
    return f"{value:.3g}"


KEPT_MARK = "†"


def strip_mark(metric):
    return metric.split(f" {KEPT_MARK} ")[0]


def read_report(path):
    """The rows of an earlier report by metric (marks left out), its date, and its plot lines."""
    found = {"rows": {}, "measured": "?", "plot": []}
    if not path or not os.path.exists(path):
        return found
    with open(path) as f:
        lines = f.read().split("\n")
    for number, line in enumerate(lines):
        if line.startswith("Measured "):
            found["measured"] = line[len("Measured "):].split(" by ")[0]
        elif line.startswith("| ") and not line.startswith("| Metric "):
            cells = tuple(cell.strip() for cell in line.strip()[1:-1].split(" | "))
            found["rows"][strip_mark(cells[0])] = cells
        elif line.startswith("![move event cost"):
            found["plot"] = lines[number:number + 4]
    return found


def loaded(machine):
    """Whether the 1-minute load average before or after the run was above the core count."""
    try:
        return any(float(machine[key].split()[0]) > float(machine["nproc"])
                   for key in ("load_before", "load_after"))
    except (KeyError, ValueError, IndexError):
        return False


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runtime", help="samples of bench_runtime.py")
    parser.add_argument("--move", help="Google Benchmark JSON of corvan_bench_move_event")
    parser.add_argument("--sizes", help="JSON: stripped sizes in bytes")
    parser.add_argument("--machine", help="JSON: nproc, load before and after")
    parser.add_argument("--previous", help="an earlier REPORT.md, whose rows stand in for those not measured")
    parser.add_argument("--out", required=True)
    options = parser.parse_args()

    def load(path):
        if path and os.path.exists(path):
            with open(path) as f:
                return json.load(f)
        return {}

    runtime, move, sizes, machine = (load(options.runtime), load(options.move), load(options.sizes),
                                     load(options.machine))
    rows = []  # metric, ours, baseline, ratio text, goal, met

    def paired(ours_key, base_key):
        """Median of the per-round ratios (each round runs ours, then the baseline)."""
        a, b = runtime.get(ours_key) or [], runtime.get(base_key) or []
        if not a or len(a) != len(b):
            return ""
        return f" (paired {statistics.median(x / y for x, y in zip(a, b)):.2f}×)"

    def ratio_row(metric, ours, base, unit, limit, goal_text, keys=None):
        if ours is None or base is None:
            rows.append((metric, fmt(ours, unit), fmt(base, unit), "n/a", goal_text, "not measured"))
            return
        ratio = ours / base
        rows.append((metric, fmt(ours, unit), fmt(base, unit),
                     f"{ratio:.2f}×" + (paired(*keys) if keys else ""), goal_text,
                     "yes" if ratio <= limit else "**no**"))

    # 2. Move events.
    medians = {}
    for bench in move.get("benchmarks", []):
        if bench.get("aggregate_name") == "median":
            # A fixed iteration count shows in the name ("BM_X/10/iterations:300").
            medians[re.sub(r"/iterations:\d+$", "", bench["run_name"])] = bench["real_time"]
    # The main thread's cost of one event; the writer thread writes. Goals at 10 and
    # 1000 records, for both the idle writer (each event reads the file) and events
    # faster than the disk (saves coalesce behind the write under way).
    goals = {10: 1.0, 1000: 2.0}
    for name, label in (("BM_MoveEventWriterIdle", "writer idle"), ("BM_MoveEvent", "saves coalescing")):
        for records in (1, 10, 100, 1000):
            ours = medians.get(f"{name}/{records}")
            base = medians.get(f"BM_BareWrite/{records}")
            metric = f"Move event, main thread, {label}, {records} record{'' if records == 1 else 's'}"
            if records in goals:
                ratio_row(metric, ours, base, "us", goals[records], f"≤ {goals[records]:g}× bare write")
            else:
                ratio = f"{ours / base:.2f}×" if ours and base else "n/a"
                rows.append((metric, fmt(ours, "us"), fmt(base, "us"), ratio, "(curve)", "–"))

    # 2b. A pop-out dragged on a slow disk (every fsync 20 ms slower) against the same
    # drag at normal disk speed.
    slow_calls, normal_calls = runtime.get("drag_main_calls_slow") or [], runtime.get("drag_main_calls_normal") or []
    if slow_calls:
        rows.append(("Drag, fsync +20 ms: state-file fsync/rename on the main thread (most in a round)",
                     str(max(slow_calls)), f"{max(normal_calls) if normal_calls else 'n/a'} (normal disk)", "–",
                     "0", "yes" if max(slow_calls) == 0 and not any(normal_calls) else "**no**"))
    else:
        rows.append(("Drag, fsync +20 ms: state-file fsync/rename on the main thread (most in a round)", "n/a",
                     "n/a", "n/a", "0", "not measured"))
    ratio_row("Drag, fsync +20 ms: slowest page call (get_app_icon), vs same drag at normal disk speed",
              median(runtime, "drag_slowest_call_slow"), median(runtime, "drag_slowest_call_normal"),
              "page_ms", 3.0, "≤ 3×", ("drag_slowest_call_slow", "drag_slowest_call_normal"))
    slow_writes, normal_writes = median(runtime, "drag_renames_slow"), median(runtime, "drag_renames_normal")
    rows.append(("Drag: state-file writes (renames) during the drag, fsync +20 ms vs normal disk",
                 fmt(slow_writes, ""), fmt(normal_writes, ""), "–", "(coalescing)", "–"))
    final_place = runtime.get("final_place_ms") or []
    if final_place:
        rows.append(("Final place on disk after the last move event (normal disk), median / most",
                     f"{statistics.median(final_place):.0f} ms / {max(final_place):.0f} ms", "–", "–",
                     "≤ 200 ms", "yes" if max(final_place) <= 200 else "**no**"))
    else:
        rows.append(("Final place on disk after the last move event (normal disk), median / most", "n/a", "–", "–",
                     "≤ 200 ms", "not measured"))

    # 3. Start-up against chromium (ours on the software path, as chromium paints here).
    ratio_row("Start-up, vs chromium --app", median(runtime, "ours_startup_software"),
              median(runtime, "chromium_startup"), "ms", 0.65, "≤ 0.65×",
              ("ours_startup_software", "chromium_startup"))
    ratio_row("PSS, main window, vs chromium --app", median(runtime, "ours_pss_software"),
              median(runtime, "chromium_pss"), "MiB", 0.8, "≤ 0.8×",
              ("ours_pss_software", "chromium_pss"))

    # Start-up and pop-out opens on both painting paths, each against the bare engine on
    # the same path.
    path_rows = []  # metric, then ours, baseline, ratio per path, goal, met

    def on_paths(metric, goal, cells_of):
        """cells_of(path) gives (ours, baseline, ratio text, met: True/False/None), or None
        when that path was not measured."""
        measured = {path: cells_of(path) for path in PATHS}
        cells = [cell for path in PATHS for cell in (measured[path][:3] if measured[path] else ("n/a",) * 3)]
        present = [path for path in PATHS if measured[path]]
        judged = [(path, measured[path][3]) for path in present if measured[path][3] is not None]
        if not present:
            met_text = "not measured"
        elif not judged:
            met_text = "–"
        elif all(met for _, met in judged):
            met_text = "yes" + (f" ({PATH_NAMES[present[0]]} only)" if len(present) < len(PATHS) else "")
        else:
            met_text = "**no** (" + ", ".join(PATH_NAMES[path] for path, met in judged if not met) + ")"
        path_rows.append((metric, *cells, goal, met_text))

    def ratio_on_paths(metric, name, unit, limit, goal):
        def cells(path):
            ours, base = median(runtime, f"ours_{name}_{path}"), median(runtime, f"floor_{name}_{path}")
            if ours is None or base is None:
                return None
            return (fmt(ours, unit), fmt(base, unit),
                    f"{ours / base:.2f}×" + paired(f"ours_{name}_{path}", f"floor_{name}_{path}"),
                    ours / base <= limit)
        on_paths(metric, goal, cells)

    def popout_samples(subject, path):
        """One subject's pop-out samples on one path by name ("open_slowest": [...])."""
        suffix = f"_{subject}_{path}"
        return {k[len("popout_"):-len(suffix)]: v for k, v in runtime.items()
                if k.startswith("popout_") and k.endswith(suffix)}

    def popout_cells(path, summary, judge=None):
        ours, floor = popout_samples("ours", path), popout_samples("floor", path)
        if not ours.get("open_slowest") or not floor.get("open_slowest"):
            return None
        return summary(ours), summary(floor), "–", judge(ours) if judge else None

    ratio_on_paths("Start-up to terminal page", "startup", "ms", 1.10, "≤ 1.10×")
    def silent_portal_startup(path):
        ours, base = median(runtime, f"ours_startup_silent_portal_{path}"), median(runtime, f"floor_startup_{path}")
        if ours is None or base is None:
            return None
        return (fmt(ours, "ms"), fmt(base, "ms"), f"{ours / base:.2f}×"
                + paired(f"ours_startup_silent_portal_{path}", f"floor_startup_{path}"), ours / base <= 1.10)
    on_paths("Start-up to terminal page, a settings portal on the bus that never answers", "≤ 1.10×",
             silent_portal_startup)
    ratio_on_paths("PSS, main window", "pss", "MiB", 1.05, "≤ 1.05×")
    ratio_on_paths("PSS, main + 3 pop-outs, vs bare main + 3 related views", "pss_popouts", "MiB", 1.1, "≤ 1.1×")
    ratio_on_paths("Command round trip (get_app_icon), per call", "rtt", "page_ms", 1.5, "≤ 1.5× bare reply")

    def opens_median(path):
        ours, base = (runtime.get(f"popout_open_slowest_{s}_{path}") or [] for s in ("ours", "floor"))
        if not ours or not base:
            return None
        a, b = statistics.median(ours), statistics.median(base)
        return fmt(a, "page_ms"), fmt(b, "page_ms"), f"{a / b:.2f}×", a <= b
    on_paths("Pop-out open: slowest main-page call from the open onwards, median of opens", "≤ 1× bare",
             opens_median)
    on_paths("Pop-out open: slowest main-page call from the open onwards, worst open", "≤ 100 ms",
             lambda path: popout_cells(path, lambda d: fmt(max(d["open_slowest"]), "page_ms"),
                                       lambda d: max(d["open_slowest"]) <= 100))

    def over_100(d):
        over = sum(1 for v in d["open_slowest"] if v > 100)
        # An open whose page never loaded, or after which the main page stopped answering, ends
        # its run and is not among the measured.
        stuck = len(d.get("open_stuck") or [])
        return f"{over} of {len(d['open_slowest'])}" + (f" ({stuck} stuck)" if stuck else "")
    on_paths("Pop-out open: opens with a main-page call over 100 ms", "0",
             lambda path: popout_cells(path, over_100, lambda d: not any(v > 100 for v in d["open_slowest"])
                                       and not d.get("open_stuck")))

    def first_look(d):
        looks, none = d.get("first_look") or [], len(d.get("first_look_none") or [])
        text = f"{statistics.median(looks):.0f} / {max(looks):.0f} ms" if looks else "–"
        return text + (f" ({none} without one)" if none else "")
    on_paths("Pop-out open: the pop-out page's second animation frame after the open, median / worst open",
             "≤ 500 ms (median)",
             lambda path: popout_cells(path, first_look, lambda d: bool(d.get("first_look"))
                                       and not d.get("first_look_none")
                                       and statistics.median(d["first_look"]) <= 500))
    on_paths("Pop-out open: main page's own 15 ms pause, latest end from the open onwards (its web process "
             "busy), median / worst open", "(the page's floor)",
             lambda path: popout_cells(path, lambda d: f"{statistics.median(d['open_timer_late']):.0f} / "
                                                       f"{max(d['open_timer_late']):.0f} ms"
                                       if d.get("open_timer_late") else "n/a"))

    def pss_ratio(name, limit=1.1):
        def cells(path):
            ours, base = (median(runtime, f"popout_{name}_{s}_{path}") for s in ("ours", "floor"))
            if ours is None or base is None:
                return None
            return (fmt(ours, "MiB"), fmt(base, "MiB"), f"{ours / base:.2f}×"
                    + paired(f"popout_{name}_ours_{path}", f"popout_{name}_floor_{path}"),
                    None if limit is None else ours / base <= limit)
        return cells
    on_paths("Pop-out opens: PSS per pop-out (main + 8 pop-outs, less main alone), vs bare related views",
             "≤ 1.1×", pss_ratio("pss_each"))
    on_paths("Pop-out opens: private memory (USS) per pop-out, vs bare related views", "(no goal)",
             pss_ratio("uss_each", None))

    def pss_parts(path):
        def text(subject):
            parts = [median(runtime, f"popout_{part}_each_{subject}_{path}")
                     for part in ("anon", "file", "shmem")]
            return None if None in parts else " / ".join(f"{part / 1024:.2f}" for part in parts) + " MiB"
        ours, base = text("ours"), text("floor")
        return None if ours is None or base is None else (ours, base, "–", None)
    on_paths("Pop-out opens: PSS per pop-out by part: heap (anon) / libraries (file) / shared memory (shmem)",
             "(where a difference lies)", pss_parts)
    on_paths("Pop-out opens: PSS, main + 8 pop-outs, vs bare related views", "≤ 1.1×", pss_ratio("pss"))

    def timer_cells(path):
        minimized, shown = (median(runtime, f"timers_cpu_{state}_{path}") for state in ("minimized", "shown"))
        ticks = [median(runtime, f"timers_ticks_{state}_{path}") for state in ("minimized", "shown")]
        if minimized is None or shown is None:
            return None
        return (f"{minimized * 100:.1f} % of a core ({ticks[0]:.1f} ticks/s)",
                f"{shown * 100:.1f} % of a core ({ticks[1]:.1f} ticks/s), shown",
                f"{minimized / shown:.2f}×" + paired(f"timers_cpu_minimized_{path}", f"timers_cpu_shown_{path}"),
                None)
    on_paths("Minimized terminal whose page runs a 100 ms timer: CPU of the process tree, vs the same shown",
             "(what keeping time costs)", timer_cells)

    # 4. Second launch.
    true_exit = median(runtime, "true_exit")
    for key, metric, limit in (("handover_exit", "Second launch: start → exit", 0.010),
                               ("handover_nav", "Second launch: start → running copy navigates",
                                0.015)):
        ours = median(runtime, key)
        goal = f"≤ +{limit * 1000:.0f} ms"
        if ours is None or true_exit is None:
            rows.append((metric, fmt(ours, "ms"), fmt(true_exit, "ms"), "n/a",
                         f"≤ /bin/true + {limit * 1000:.0f} ms", "not measured"))
        else:
            extra = ours - true_exit
            rows.append((metric, fmt(ours, "ms"), fmt(true_exit, "ms") + " (/bin/true)",
                         f"+{extra * 1000:.1f} ms", goal, "yes" if extra <= limit else "**no**"))

    # 5. Size.
    exe, module = sizes.get("executable"), sizes.get("module")
    rows.append(("Stripped executable", fmt(exe, "KiB"), "–", "–", "< 1 MiB",
                 "not measured" if exe is None else "yes" if exe < 1024 * 1024 else "**no**"))
    rows.append(("Stripped module", fmt(module, "KiB"), "–", "–", "–", "–"))
    rows.append(("Executable + module", fmt(exe + module, "KiB") if exe and module else "n/a", "–", "–", "–", "–"))

    plot_lines = []
    curve_ours = [(n, medians[f"BM_MoveEventWriterIdle/{n}"]) for n in (1, 10, 100, 1000)
                  if f"BM_MoveEventWriterIdle/{n}" in medians]
    curve_bare = [(n, medians[f"BM_BareWrite/{n}"]) for n in (1, 10, 100, 1000)
                  if f"BM_BareWrite/{n}" in medians]
    if curve_ours and curve_bare:
        png = os.path.join(os.path.dirname(os.path.abspath(options.out)), "move_event.png")
        x0, x1, y0, y1 = plot.log_log_plot(png, [((200, 40, 40), curve_ours), ((40, 80, 200), curve_bare)])
        plot_lines = ["![move event cost against saved records](move_event.png)", "",
                      f"Move event cost to the main thread, writer idle (red), and bare write of the same bytes (blue) against the number "
                      f"of saved records; log-log, grid lines at powers of ten: records 10^{x0} to 10^{x1}, "
                      f"time 10^{y0} to 10^{y1} µs.", ""]

    # Rows that this run did not measure are taken from the previous report, if it had them.
    previous = read_report(options.previous)
    kept = 0

    def keep_previous(table, width):
        nonlocal kept
        result = []
        for row in table:
            old = previous["rows"].get(strip_mark(row[0]))
            unmeasured = row[-1] == "not measured" or row[1] == "n/a"
            if unmeasured and old and len(old) == width and old[-1] != "not measured" and old[1] != "n/a":
                metric = old[0] if KEPT_MARK in old[0] else f"{old[0]} {KEPT_MARK} {previous['measured']}"
                result.append((metric, *old[1:]))
                kept += 1
            else:
                result.append(row)
        return result

    rows = keep_previous(rows, 6)
    path_rows = keep_previous(path_rows, 9)
    if not plot_lines and any(KEPT_MARK in row[0] and row[0].startswith("Move event") for row in rows):
        plot_lines = previous["plot"]

    if report_live.has_samples(runtime):
        live_lines = report_live.section(runtime)
    else:
        previous_text = ""
        if options.previous and os.path.exists(options.previous):
            with open(options.previous) as f:
                previous_text = f.read()
        live_lines = report_live.kept_section(previous_text, previous["measured"])

    counts = {k: len(v) for k, v in runtime.items() if isinstance(v, list)}
    measured_at = f"{datetime.datetime.now(datetime.timezone.utc):%Y-%m-%d %H:%M} UTC"
    lines = [
        "# Benchmark report",
        "",
        f"Measured {measured_at} by `bench/run.sh`, "
        "every figure against a baseline measured in the same run, interleaved; medians.",
        "",
        *([f"Rows marked {KEPT_MARK} were not measured in this run: they are kept from the run of the "
           "date that follows the mark.", ""] if kept else []),
        "**These machines are shared and noisy** (other builds and tests run at the same time); "
        "read the ratios, not the absolute figures, and expect them to move between runs.",
        "",
        f"Machine: nproc {machine.get('nproc', '?')}, load average before "
        f"{machine.get('load_before', '?')}, after {machine.get('load_after', '?')}; "
        f"{machine.get('cpu', '')}.",
        "",
        *([f"**The machine was loaded during this run** (load average above its {machine['nproc']} "
           "cores): the timings are slower than on a quiet machine, for ours and the baselines alike.", ""]
          if loaded(machine) else []),
        "Ratios are of the medians; \"paired\" is the median of the per-round ratios "
        "(each round runs ours, then its baseline, so a pair shares the machine's load). "
        "Met? judges the ratio of the medians.",
        "",
        "## Both painting paths",
        "",
        "The web engine paints in software where the machine has no GPU (no DRM render node, as "
        "here), and composites with GL where it has one. Each figure runs on both, each against the "
        "bare engine on the same path: \"GPU\" runs the program and the bare engine with a render "
        "node in a mount namespace of their own (`tests/e2e/render_node.py`), where the engine "
        "composites through Mesa's software GL and hands each frame over as with a GPU.",
        "",
        "| Metric | Software: ours | Software: bare | Software: ratio | GPU: ours | GPU: bare | GPU: ratio "
        "| Goal | Met? |",
        "|---|---|---|---|---|---|---|---|---|",
        *[f"| {' | '.join(row)} |" for row in path_rows],
        "",
        *live_lines,
        "## State files, second launch, size, chromium",
        "",
        "| Metric | Ours | Baseline | Ratio | Goal | Met? |",
        "|---|---|---|---|---|---|",
        *[f"| {' | '.join(row)} |" for row in rows],
        "",
        *plot_lines,
        "Samples: " + ", ".join(f"{k} {v}" for k, v in sorted(counts.items())) + "; move events: "
        "Google Benchmark, 5 repetitions, random interleaving.",
        "",
        "How each figure is taken:",
        "",
        "- Round trip: the terminal page awaits `window.corvan.invoke(\"get_app_icon\", {})` "
        "300 times after 20 warm-up calls; the floor is `bench/webkit_floor.c` with a "
        "script-message handler with reply that answers at once, same page, same calls.",
        "- Move event: the main thread's time in `on_popout_window_event` (moved) on the in-memory "
        "host with a temporary HOME and N saved records; the state writer's thread does the disk work. "
        "\"Writer idle\": before each event the writer has finished (as in a drag at normal disk speed: "
        "the event's load reads the file); \"saves coalescing\": events back to back, faster than "
        "the disk. Baseline: open(O_EXCL) + write + fsync + close + rename + fsync of the directory "
        "of the same bytes (what the state-file writer does).",
        "- Drag: the program started over a saved pop-out (restored), its window moved in "
        "120 steps with `xdotool windowmove` while the main window's page awaits "
        "`get_app_icon` in a loop; an LD_PRELOAD shim (`tests/e2e/state_io_shim.c`) logs the "
        "thread of every fsync/fdatasync/rename on the state directory and, in the slow run, "
        "makes every fsync and fdatasync 20 ms slower. Each round drags at normal speed, then "
        "slowed. Final place: after a second, 30-step drag at normal speed, the time from the "
        "last `windowmove` until popouts.json (polled every 2 ms) holds the window's final "
        "frame corner and inner size.",
        "- Start-up: from starting the process to the first request of the terminal page's test "
        "agent (its script is running, the page has been parsed), seen by the site server. "
        "PSS: sum of `Pss` of `/proc/<pid>/smaps_rollup` over the process and all its descendants "
        "(web, network and bwrap processes), the least in 4 s from 2 s (pop-outs: 3 s) after the "
        "page(s) loaded (the pages' memory swings with their garbage collections); with "
        "3 pop-outs of the chart page opened from the main page. Bare engine: `bench/webkit_floor.c "
        "--reply`, one 1440×900 WebKitGTK view on the same page, sandbox on as in the program, whose "
        "page opens 3 related views the same way (below); on the software path with `--software` "
        "(accelerated compositing off, as the program's views paint without a render node). "
        "Chromium: `--app`, `--disable-gpu`, against ours painting in software. The session bus "
        "has no settings portal, so the program's question for the desktop's colour scheme fails "
        "at once; in the row with a portal that never answers, a stand-in "
        "(`tests/e2e/settings_portal.cpp --silent`) owns the portal's name and holds every call.",
        "- Minimized terminal: the program's terminal page runs a 100 ms `setInterval` that writes "
        "its count into the page; the CPU time (user + system, `/proc/<pid>/stat`) of the process "
        "tree over 10 s, 3 s after the window was shown, then 3 s after it was minimized (the page "
        "`hidden`); the timer's own ticks a second over the same spans.",
        "- Pop-out opens: in one running copy, 8 pop-outs of the chart page opened one after the "
        "other from the main window's page, which meanwhile awaits `get_app_icon` and then 15 ms, "
        "over and over; per open, the slowest call that ended at or after the open, read once the "
        "pop-out's page has loaded and 1.5 s more; how late the page's own 15 ms pauses ended "
        "meanwhile (its web process, which the pop-outs share, was busy); and the first look: from "
        "the open (`Date.now()` in the main page just before the call) to the pop-out page's second "
        "animation frame, which the test site's agent notes (the engine runs it once it has taken "
        "the page's first frame: on the GPU path, once the window has drawn it), waited for up to "
        "15 s from the open. Baseline: `bench/webkit_floor.c --reply` (with `--software` on the "
        "software path), whose page asks it (\"open:URL\") for a 520×380 window with a view "
        "related to the main view, built as the engine's examples do (view in the window, load, "
        "show), same page, same calls. Memory in a run of its own (the command loop would add its "
        "own garbage): the main window alone, then with 8 pop-outs opened one after the other, each "
        "read as the least sum over the process tree in 4 s (PSS, and private memory: "
        "Private_Clean + Private_Dirty; and PSS's parts `Pss_Anon`, `Pss_File`, `Pss_Shmem`, each "
        "its own least), from 8 s after the main page loaded and 8 s after the last "
        "open (both programs free megabytes of their start for seconds after it); per pop-out: the "
        "difference over 8. Ours and the baseline run in turns, on one path "
        "and then the other, after one discarded run of each. Two parts of PSS move by more than "
        "a tenth of a pop-out's cost without either program doing anything: library pages "
        "(file) are shared with every process on the machine that maps the same libraries, so a "
        "WebKit program started or ended elsewhere between the two readings moves the difference "
        "by megabytes either way; and the views' painting buffers (memory that the web process "
        "shares with the UI process) count only as far as they are touched at the moment of the "
        "reading: on the software path in steps of up to one pop-out's buffer (520×380×4 bytes, "
        "0.75 MiB) per pop-out. The heap (anon) is the part that the program's own doings per "
        "view would show in.",
        "- Second launch: a launch with a deep link while the program runs; its exit, and the "
        "site server's receipt of the `/auth/desktop` request, against starting `/bin/true` "
        "the same way in the same loop.",
        "- Size: `strip` of a copy of each binary.",
        "",
    ]
    with open(options.out, "w") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main()
