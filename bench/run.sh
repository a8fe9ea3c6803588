#!/usr/bin/env bash
# Builds what the benchmarks need (build-bench/, RelWithDebInfo), runs every benchmark once,
# each against a baseline measured in the same run, and writes bench/REPORT.md.
#   bench/run.sh                  everything
#   BENCH_ROUNDS=3 bench/run.sh   fewer rounds
#   BENCH_PARTS=startup,popout bench/run.sh   only some parts, any of:
#       startup   start-up, memory and round trip against the bare engine
#       popout    the pop-out opens (slowest main-page call from each open, the pop-out's
#                 first look, memory) against the bare engine's related views
#       state     the state files (move events, the drag on a slow disk)
#       handover  the second launch against /bin/true
#       timers    CPU of a minimized terminal whose page runs a 100 ms timer, against shown
#       live      the live market: main + 3 chart pop-outs fed 20 messages a second, against
#                 the bare engine on each path and chromium --app --disable-gpu (if installed);
#                 BENCH_LIVE_ROUNDS rounds (default 3)
#     The report goes to build-bench/bench-results/REPORT.md, with the rows of the other
#     parts kept from bench/REPORT.md (marked); BENCH_MERGE=1 writes it to bench/REPORT.md.
#   BENCH_PATHS=software bench/run.sh   the painting paths of the startup and popout parts
#                                       (default software,gpu; gpu takes root: a render node
#                                       in a mount namespace, see tests/e2e/render_node.py)
#   BENCH_HANDOVERS=30              hand-overs measured (default 10)
# chromium is installed here when missing (optional: its column is skipped if that fails).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BENCH_BUILD_DIR:-$ROOT/build-bench}
OUT=$BUILD/bench-results
# Our own loopback port, so that a bench run never meets an end-to-end run on the demo port.
PORT=${BENCH_PORT:-47715}
OTHER_PORT=$((PORT + 1))
PARTS=${BENCH_PARTS:-all}
PATHS=${BENCH_PATHS:-software,gpu}
mkdir -p "$OUT"
# Debian's interpreter: the live market's feed needs its python3-websockets.
PYTHON=python3
[[ -x /usr/bin/python3 ]] && PYTHON=/usr/bin/python3

machine_load() { cut -d' ' -f1-3 /proc/loadavg; }
LOAD_BEFORE=$(machine_load)
machine_json() {
  printf '{"nproc": %s, "load_before": "%s", "load_after": "%s", "cpu": "%s"}\n' "$(nproc)" \
    "$LOAD_BEFORE" "$(machine_load)" \
    "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//; s/"//g')" >"$OUT/machine.json"
}
move_events() {
  echo "== move events (Google Benchmark)"
  "$BUILD/bench/corvan_bench_move_event" --benchmark_repetitions=5 \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
    --benchmark_out="$OUT/move_event.json" --benchmark_out_format=json
}

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCORVAN_SITE_ORIGIN="http://127.0.0.1:$PORT" -DCORVAN_BUNDLE_ID=local.corvanbench.desktop \
  -DCORVAN_E2E=OFF -DCORVAN_BENCH=ON >"$OUT/configure.log"

if [[ $PARTS != all ]]; then
  for part in ${PARTS//,/ }; do
    if [[ ! $part =~ ^(startup|popout|state|handover|timers|live)$ ]]; then
      echo "BENCH_PARTS: \"all\" or a comma-separated list of startup, popout, state, handover, timers, live" >&2
      exit 2
    fi
  done
  cmake --build "$BUILD" -j2 --target corvan-exchange corvan_bench_webkit_floor corvan_bench_move_event \
    corvan_bench_settings_portal corvan_state_io_shim
  [[ ,$PARTS, == *,state,* ]] && move_events
  echo "== $PARTS (Xvfb)"
  LIVE=()
  if [[ ,$PARTS, == *,live,* ]]; then
    CHROMIUM=$(command -v chromium || true)
    LIVE=(--live-rounds "${BENCH_LIVE_ROUNDS:-3}" ${CHROMIUM:+--chromium "$CHROMIUM"})
  fi
  $PYTHON "$ROOT/bench/bench_runtime.py" --parts "$PARTS" --paths "$PATHS" --program "$BUILD/corvan-exchange" \
    --floor "$BUILD/bench/corvan_bench_webkit_floor" --portal "$BUILD/bench/corvan_bench_settings_portal" \
    --build-dir "$BUILD" --demo-dir "$ROOT/demo" \
    --work-dir "$OUT/work" --port "$PORT" --other-port "$OTHER_PORT" --rounds "${BENCH_ROUNDS:-5}" \
    --handovers "${BENCH_HANDOVERS:-10}" "${LIVE[@]}" --out "$OUT/runtime.json"
  machine_json
  MOVE=()
  [[ ,$PARTS, == *,state,* ]] && MOVE=(--move "$OUT/move_event.json")
  python3 "$ROOT/bench/report.py" --runtime "$OUT/runtime.json" "${MOVE[@]}" --machine "$OUT/machine.json" \
    --previous "$ROOT/bench/REPORT.md" --out "$OUT/REPORT.md"
  if [[ ${BENCH_MERGE:-0} == 1 ]]; then
    cp "$OUT/REPORT.md" "$ROOT/bench/REPORT.md"
    [[ -f $OUT/move_event.png ]] && cp "$OUT/move_event.png" "$ROOT/bench/move_event.png"
  fi
  cat "$OUT/REPORT.md"
  exit 0
fi

cmake --build "$BUILD" -j2 --target corvan-exchange corvan_bench_move_event corvan_bench_webkit_floor \
  corvan_bench_settings_portal corvan_state_io_shim

CHROMIUM=$(command -v chromium || true)
if [[ -z $CHROMIUM && ${BENCH_NO_CHROMIUM:-0} != 1 ]]; then
  echo "installing chromium (optional baseline)"
  if DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends chromium \
       >"$OUT/chromium-install.log" 2>&1; then
    CHROMIUM=$(command -v chromium || true)
  else
    echo "chromium could not be installed; its column is skipped (see $OUT/chromium-install.log)"
  fi
fi

move_events

echo "== start-up, memory, round trip, second launch (Xvfb)"
$PYTHON "$ROOT/bench/bench_runtime.py" --program "$BUILD/corvan-exchange" \
  --floor "$BUILD/bench/corvan_bench_webkit_floor" --portal "$BUILD/bench/corvan_bench_settings_portal" \
  ${CHROMIUM:+--chromium "$CHROMIUM"} \
  --build-dir "$BUILD" --demo-dir "$ROOT/demo" --work-dir "$OUT/work" --port "$PORT" --other-port "$OTHER_PORT" \
  --paths "$PATHS" --rounds "${BENCH_ROUNDS:-5}" --handovers "${BENCH_HANDOVERS:-10}" \
  --live-rounds "${BENCH_LIVE_ROUNDS:-3}" --out "$OUT/runtime.json"

echo "== sizes"
size_of_stripped() {
  local copy="$OUT/stripped-$(basename "$1")"
  strip -o "$copy" "$1"
  stat -c %s "$copy"
}
EXE_SIZE=$(size_of_stripped "$BUILD/corvan-exchange")
MODULE=$BUILD/libcorvan-gtk.so
if [[ -f $MODULE ]]; then
  printf '{"executable": %s, "module": %s}\n' "$EXE_SIZE" "$(size_of_stripped "$MODULE")" >"$OUT/sizes.json"
else
  printf '{"executable": %s}\n' "$EXE_SIZE" >"$OUT/sizes.json"
fi
cat "$OUT/sizes.json"

machine_json

python3 "$ROOT/bench/report.py" --runtime "$OUT/runtime.json" --move "$OUT/move_event.json" \
  --sizes "$OUT/sizes.json" --machine "$OUT/machine.json" --out "$ROOT/bench/REPORT.md"
cat "$ROOT/bench/REPORT.md"
