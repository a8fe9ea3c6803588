#!/usr/bin/env python3
"""What the engine's levers do to the live market on the software path (no render
node): the bare engine (bench/webkit_floor.c) in variants, and the program, one after
the other in each round, each run measured as in the live part (bench_live.py):

  shared          --software: the views related, one web process (the program's way)
  separate        --software --separate: a web process per window
  compositing     accelerated compositing through Mesa's software GL (no --software)
  compositing-cpu the same, painting with the CPU (WEBKIT_SKIA_ENABLE_CPU_RENDERING=1)
  threads-N       compositing, N CPU painting threads (WEBKIT_SKIA_CPU_PAINTING_THREADS)
  feature:ID=0|1  --software with one of the engine's features switched
  ours            the program (software path)
  chromium        Chromium --app --disable-gpu (--chromium)

  bench/live_levers.py --floor build/bench/corvan_bench_webkit_floor --program build/corvan-exchange \\
      --demo-dir demo --work-dir /tmp/levers --port 47815 --rounds 2 shared separate compositing ours

Prints one line per run and a table of medians."""
import argparse
import collections
import os
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from bench_live import LiveRun  # noqa: E402
from bench_runtime import Bench, memory_kib  # noqa: E402


def variant(name):
    """(subject, flags, env) of a variant's name."""
    if name in ("ours", "chromium"):
        return name, (), {}
    if name == "shared":
        return "floor", ("--software",), {}
    if name == "separate":
        return "floor", ("--software", "--separate"), {}
    if name == "compositing":
        return "floor", (), {}
    if name == "compositing-cpu":
        return "floor", (), {"WEBKIT_SKIA_ENABLE_CPU_RENDERING": "1"}
    if name.startswith("threads-"):
        return "floor", (), {"WEBKIT_SKIA_CPU_PAINTING_THREADS": name.split("-", 1)[1]}
    if name.startswith("feature:"):
        return "floor", ("--software", "--feature", name.split(":", 1)[1]), {}
    raise ValueError(f"unknown variant {name}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--floor", required=True)
    parser.add_argument("--program")
    parser.add_argument("--chromium")
    parser.add_argument("--demo-dir", required=True)
    parser.add_argument("--work-dir", required=True)
    parser.add_argument("--port", type=int, default=47815)
    parser.add_argument("--rounds", type=int, default=2)
    parser.add_argument("variants", nargs="+")
    options = parser.parse_args()
    options.other_port = options.port + 1
    options.build_dir = None
    options.bundle_id = "local.corvanbench.desktop"
    variants = {name: variant(name) for name in options.variants}
    os.makedirs(options.work_dir, exist_ok=True)
    samples = collections.defaultdict(list)
    bench = Bench(options)
    try:
        for round_number in range(options.rounds):
            print(f"round {round_number + 1}/{options.rounds}", flush=True)
            for name, (subject, flags, env) in variants.items():
                LiveRun(bench, subject, "software", memory_kib, name=name, flags=flags, env=env).measure(samples)
    finally:
        bench.close()
    figures = ("cores", "fps_main", "fps_popouts", "late_median", "late_worst", "after_arrival_median",
               "pss", "hidden_cores")
    print("| variant | " + " | ".join(figures) + " | lost |")
    for name in variants:
        cells = []
        for figure in figures:
            values = samples.get(f"live_{figure}_{name}")
            value = statistics.median(values) if values else None
            cells.append("n/a" if value is None else f"{value / 1024:.0f} MiB" if figure == "pss" else f"{value:.2f}")
        lost = samples.get(f"live_lost_{name}", [])
        print(f"| {name} | " + " | ".join(cells) + f" | {sum(lost)} of {len(lost)} |")


if __name__ == "__main__":
    main()
