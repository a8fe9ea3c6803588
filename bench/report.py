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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runtime", help="samples of bench_runtime.py")
    parser.add_argument("--move", help="Google Benchmark JSON of corvan_bench_move_event")
    parser.add_argument("--sizes", help="JSON: stripped sizes in bytes")
    parser.add_argument("--machine", help="JSON: nproc, load before and after")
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

    # 1. Round trip.
    ratio_row("Command round trip (get_app_icon), per call", median(runtime, "ours_rtt"),
              median(runtime, "floor_rtt"), "page_ms", 1.5, "≤ 1.5× bare reply",
              ("ours_rtt", "floor_rtt"))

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
        rows.append(("Drag, fsync +20 ms: state-file fsync/rename on the main thread", "n/a", "n/a", "n/a", "0",
                     "not measured"))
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
        rows.append(("Final place on disk after the last move event (normal disk)", "n/a", "–", "–",
                     "≤ 200 ms", "not measured"))

    # 2c. Pop-outs opened while the main page calls a command every 15 ms.
    ours_opens, floor_opens = (runtime.get("popout_open_slowest_ours") or [],
                               runtime.get("popout_open_slowest_floor") or [])
    if ours_opens and floor_opens:
        ratio_row("Pop-out open: slowest main-page call from the open onwards, median of opens, "
                  "vs bare related view", statistics.median(ours_opens), statistics.median(floor_opens),
                  "page_ms", 1.0, "≤ 1× bare")
        rows.append(("Pop-out open: slowest main-page call from the open onwards, worst open",
                     fmt(max(ours_opens), "page_ms"), fmt(max(floor_opens), "page_ms"), "–", "≤ 100 ms",
                     "yes" if max(ours_opens) <= 100 else "**no**"))
        over = [sum(1 for v in opens if v > 100) for opens in (ours_opens, floor_opens)]
        # An open whose page never loaded ends its run and is not among the measured.
        stuck = [len(runtime.get(f"popout_open_stuck_{s}") or []) for s in ("ours", "floor")]
        told = [f"{over[i]} of {len(opens)}" + (f" ({stuck[i]} never loaded)" if stuck[i] else "")
                for i, opens in enumerate((ours_opens, floor_opens))]
        rows.append(("Pop-out open: opens with a main-page call over 100 ms", told[0], told[1], "–", "0",
                     "yes" if over[0] == 0 and stuck[0] == 0 else "**no**"))
        late = [runtime.get(f"popout_open_timer_late_{s}") or [] for s in ("ours", "floor")]
        if late[0] and late[1]:
            rows.append(("Pop-out open: main page's own 15 ms pause, latest end from the open onwards "
                         "(its web process busy), median / worst open",
                         f"{statistics.median(late[0]):.0f} / {max(late[0]):.0f} ms",
                         f"{statistics.median(late[1]):.0f} / {max(late[1]):.0f} ms", "–", "(the page's floor)", "–"))
        ratio_row("Pop-out opens: PSS per pop-out (main + 8 pop-outs, less main alone), vs bare related views",
                  median(runtime, "popout_pss_each_ours"), median(runtime, "popout_pss_each_floor"), "MiB",
                  1.1, "≤ 1.1×", ("popout_pss_each_ours", "popout_pss_each_floor"))
        ratio_row("Pop-out opens: PSS, main + 8 pop-outs, vs bare related views", median(runtime, "popout_pss_ours"),
                  median(runtime, "popout_pss_floor"), "MiB", 1.1, "≤ 1.1×", ("popout_pss_ours", "popout_pss_floor"))
    else:
        rows.append(("Pop-out open: slowest main-page call from the open onwards", "n/a", "n/a", "n/a",
                     "≤ 100 ms", "not measured"))

    # 3. Start-up and memory.
    ratio_row("Start-up to terminal page, vs bare WebKitGTK", median(runtime, "ours_startup"),
              median(runtime, "floor_startup"), "ms", 1.10, "≤ 1.10×",
              ("ours_startup", "floor_startup"))
    ratio_row("PSS, main window, vs bare WebKitGTK", median(runtime, "ours_pss"),
              median(runtime, "floor_pss"), "MiB", 1.05, "≤ 1.05×", ("ours_pss", "floor_pss"))
    ratio_row("PSS, main + 3 pop-outs, vs one bare view", median(runtime, "ours_pss_popouts"),
              median(runtime, "floor_pss"), "MiB", 1.4, "≤ 1.4×",
              ("ours_pss_popouts", "floor_pss"))
    # Without a GPU the program's views paint in software; the same bare view doing
    # so tells how much of the difference that choice makes (no goal).
    for metric, key in (("PSS, main window, vs bare view painting in software", "ours_pss"),
                        ("PSS, main + 3 pop-outs, vs bare view painting in software",
                         "ours_pss_popouts")):
        ours, base = median(runtime, key), median(runtime, "floor_software_pss")
        ratio = f"{ours / base:.2f}×" if ours and base else "n/a"
        rows.append((metric, fmt(ours, "MiB"), fmt(base, "MiB"), ratio, "(same painting)", "–"))
    ratio_row("Start-up, vs chromium --app", median(runtime, "ours_startup"),
              median(runtime, "chromium_startup"), "ms", 0.65, "≤ 0.65×",
              ("ours_startup", "chromium_startup"))
    ratio_row("PSS, main window, vs chromium --app", median(runtime, "ours_pss"),
              median(runtime, "chromium_pss"), "MiB", 0.8, "≤ 0.8×",
              ("ours_pss", "chromium_pss"))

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
    if exe is not None:
        rows.append(("Stripped executable", fmt(exe, "KiB"), "–", "–", "< 1 MiB",
                     "yes" if exe < 1024 * 1024 else "**no**"))
    if module is not None:
        rows.append(("Stripped module", fmt(module, "KiB"), "–", "–", "–", "–"))
        rows.append(("Executable + module", fmt(exe + module, "KiB"), "–", "–", "–", "–"))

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

    counts = {k: len(v) for k, v in runtime.items() if isinstance(v, list)}
    lines = [
        "# Benchmark report",
        "",
        f"Measured {datetime.datetime.now(datetime.timezone.utc):%Y-%m-%d %H:%M} UTC by `bench/run.sh`, "
        "every figure against a baseline measured in the same run, interleaved; medians.",
        "",
        "**These machines are shared and noisy** (other builds and tests run at the same time); "
        "read the ratios, not the absolute figures, and expect them to move between runs.",
        "",
        f"Machine: nproc {machine.get('nproc', '?')}, load average before "
        f"{machine.get('load_before', '?')}, after {machine.get('load_after', '?')}; "
        f"{machine.get('cpu', '')}.",
        "",
        "Ratios are of the medians; \"paired\" is the median of the per-round ratios "
        "(each round runs ours, then its baseline, so a pair shares the machine's load). "
        "Met? judges the ratio of the medians.",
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
        "(web, network and bwrap processes), 2 s (pop-outs: 3 s) after the page(s) loaded. "
        "Floor: one 1440×900 WebKitGTK view on the same page, sandbox on as in the program, "
        "with the engine's default settings. \"Painting in software\": the same view with "
        "accelerated compositing off (`webkit_floor --software`), as the program's views run "
        "on a machine without a GPU (no DRM render node, as here).",
        "- Pop-out opens: in one running copy, 8 pop-outs of the chart page opened one after the "
        "other from the main window's page, which meanwhile awaits `get_app_icon` and then 15 ms, "
        "over and over; per open, the slowest call that ended at or after the open, read once the "
        "pop-out's page has loaded and 1.5 s more; and how late the page's own 15 ms pauses ended "
        "meanwhile (its web process, which the pop-outs share, was busy). Baseline: `bench/webkit_floor.c --reply "
        "--software`, whose page asks it (\"open:URL\") for a 520×380 window with a view related "
        "to the main view, built as the engine's examples do (view in the window, load, show), "
        "same page, same calls. PSS of the whole process tree 2 s after the main page loaded and "
        "3 s after the last open; per pop-out: the difference over 8. Ours and the baseline run in turns, after one discarded run of each.",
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
