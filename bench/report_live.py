"""The live market's section of bench/REPORT.md (samples of bench_live.py)."""
import statistics

HEADING = "## A live market: main + 3 chart pop-outs"
SUBJECTS = (("ours", "software", "ours, software path"), ("floor", "software", "bare engine, software path"),
            ("chromium", "software", "Chromium `--app --disable-gpu`"), ("ours", "gpu", "ours, GPU path"),
            ("floor", "gpu", "bare engine, GPU path"))
GOAL_FPS = 50
GOAL_LATE_MEDIAN = 10
GOAL_LATE_WORST = 60


def _median(runtime, key):
    values = runtime.get(key) or []
    return statistics.median(values) if values else None


def _text(value, form):
    return "n/a" if value is None else form.format(value)


def _ratio(a, b):
    return "–" if a is None or b is None or b == 0 else f"{a / b:.2f}×"


def has_samples(runtime):
    return any(key.startswith("live_") for key in runtime)


def section(runtime, note=None):
    """The section's lines, from this run's samples; `note` (a line of text) says when
    and under what load they were measured."""
    def get(figure, subject, path):
        return _median(runtime, f"live_{figure}_{subject}_{path}")

    chromium_cores = get("cores", "chromium", "software")
    chromium_pss = get("pss", "chromium", "software")
    rows = []
    for subject, path, label in SUBJECTS:
        runs = runtime.get(f"live_lost_{subject}_{path}") or []
        if not runs:
            continue
        cores, fps_main, fps_popouts = (get(f, subject, path) for f in ("cores", "fps_main", "fps_popouts"))
        late, worst = get("late_median", subject, path), get("late_worst", subject, path)
        bare = get("cores", "floor", path)
        met = "–"
        if subject == "ours":
            checks = [fps_main is not None and min(fps_main, fps_popouts) >= GOAL_FPS,
                      late is not None and late <= GOAL_LATE_MEDIAN and worst < GOAL_LATE_WORST,
                      cores is not None and chromium_cores is not None and cores <= chromium_cores,
                      sum(runs) == 0]
            met = "yes" if all(checks) else "**no**"
        rows.append((
            label, _text(cores, "{:.2f}"),
            f"{_ratio(cores, bare) if subject == 'ours' else '–'} / {_ratio(cores, chromium_cores)}",
            f"{_text(fps_main, '{:.0f}')} / {_text(fps_popouts, '{:.0f}')}",
            f"{_text(late, '{:.0f}')} / {_text(worst, '{:.0f}')} ms",
            _text(get("after_arrival_median", subject, path), "{:.0f} ms"),
            f"{_text(None if get('pss', subject, path) is None else get('pss', subject, path) / 1024, '{:.0f}')} MiB"
            f" ({_ratio(get('pss', subject, path), chromium_pss)})",
            _text(get("hidden_cores", subject, path), "{:.2f}"),
            f"{sum(runs)} of {len(runs)}", met))
    return [
        HEADING,
        "",
        *([note, ""] if note else []),
        "The main window on the live terminal page (`tests/e2e/live/`: a canvas candlestick chart of "
        "5000 one-second candles drawn at every animation frame, a 2×20 order book and a 50-row tape "
        "rebuilt at every message) and three chart pop-outs (520×380) of the same feed: a WebSocket "
        "on loopback, 20 messages a second, each stamped with its send time. Per run, after "
        "6 s of warm-up, 20 s measured; subjects in turns within each round. Medians over the rounds "
        "whose runs lost no web process.",
        "",
        f"Goal for ours, per path: each window at least {GOAL_FPS} frames a second, messages drawn at "
        f"most {GOAL_LATE_MEDIAN} ms after they were sent (median; worst under {GOAL_LATE_WORST} ms), "
        "at no more tree CPU than Chromium, no web process lost.",
        "",
        "| Subject | Tree CPU (cores) | CPU vs bare / vs Chromium | Frames/s, main / pop-outs "
        "| Lateness after send, median / worst | After the page got it, median | PSS (vs Chromium) "
        "| Tree CPU, all windows minimized | Runs that lost a web process | Met? |",
        "|---|---|---|---|---|---|---|---|---|---|",
        *[f"| {' | '.join(row)} |" for row in rows],
        "",
        "Tree CPU: CPU seconds of the process and all its descendants over the measured seconds. "
        "Frames/s: the pages' own count of animation frames (pop-outs: the mean of the three). "
        "Lateness: for every message in every window, the time of the first animation frame after "
        "its arrival (when the chart draws it) less its send time (same clock), pooled over the "
        "four windows; \"after the page got it\": less the time its `onmessage` ran instead (what "
        "is left is the wait for the next frame). Minimized: every window minimized, "
        "3 s to settle, then 10 s. PSS: the least of three readings over the tree. The bare "
        "engine is `bench/webkit_floor.c` (`--software` on the software path), its pop-outs "
        "related views; Chromium's pop-outs are further `--app` windows of the same profile.",
        "",
    ]


def kept_section(previous_text, measured):
    """The section of an earlier report, marked as kept, or no lines."""
    if HEADING not in previous_text:
        return []
    text = previous_text.split(HEADING, 1)[1]
    body = text.split("\n## ", 1)[0].rstrip("\n").split("\n")
    note = f"Not measured in this run: kept from the run of {measured}."
    body = [line for line in body if not line.startswith("Not measured in this run")]
    return [HEADING, "", note, *body[1:], ""]
