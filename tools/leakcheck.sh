#!/bin/sh
# Leak check of one start-stop cycle of the program: under valgrind it starts on a
# virtual display with a fresh home, shows its main window, gets SIGTERM and ends
# normally. Fails when valgrind reports a "definitely lost" block that is not one of
# the toolkit's own one-time allocations listed in tests/leak/toolkit.supp, or when
# the program did not end normally. ctest runs it as leak_start_stop (label leak).
#
# usage: tools/leakcheck.sh [PROGRAM]   (default: build/corvan-exchange)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "${1:-$here/build/corvan-exchange}")
work=$(mktemp -d /tmp/corvan-leak-XXXXXX)
log="$work/valgrind.log"
for tool in valgrind Xvfb dbus-run-session xdotool; do
  command -v "$tool" >/dev/null || { echo "missing $tool (run tools/setup.sh)" >&2; exit 2; }
done

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; [ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
while [ ! -s "$work/display" ]; do sleep 0.2; done
export DISPLAY=":$(head -n1 "$work/display")"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data" \
  XDG_CACHE_HOME="$work/home/cache" XDG_RUNTIME_DIR="$work/run" NO_AT_BRIDGE=1
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"

dbus-run-session -- valgrind --leak-check=full --show-leak-kinds=definite \
  --errors-for-leak-kinds=definite --error-exitcode=0 --num-callers=40 \
  --suppressions="$here/tests/leak/toolkit.supp" --gen-suppressions=all \
  --log-file="$log" "$program" >"$work/program.log" 2>&1 &
session=$!

# The main window, then SIGTERM to the program (valgrind runs it in the same process).
runs() {  # PID: not ended (an ended child stays a zombie until it is waited for)
  [ -r "/proc/$1/status" ] && ! grep -q '^State:[[:space:]]*Z' "/proc/$1/status"
}
waited=0
until xdotool search --name "Corvan Rizarodu" >/dev/null 2>&1; do
  if ! runs "$session"; then
    # Valgrind decodes only the instructions that the processor says it has; some
    # hypervisors run RDTSCP without saying so, and a library of the release may use
    # it as it loads (Debian 13's libhwy): then nothing can be checked on this machine.
    if grep -A1 "Unrecognised instruction" "$log" | grep -q "(in /usr/lib/\|(in /lib/"; then
      echo "SKIP: valgrind cannot run a system library's instruction on this processor:" >&2
      grep -A2 "Unrecognised instruction" "$log" >&2
      exit 77
    fi
    echo "FAIL: the program ended before its main window appeared:" >&2
    tail -n 40 "$log" >&2
    exit 1
  fi
  [ "$waited" -lt 600 ] || { echo "FAIL: no main window appeared" >&2; exit 1; }
  sleep 1; waited=$((waited + 1))
done
pid=$(sed -n 's/^==\([0-9]*\)==.*/\1/p' "$log" | head -n1)
# Under valgrind the program is slow to finish starting its web process; a SIGTERM
# while valgrind itself is still spawning it can meet valgrind's own handling of the
# spawn instead of the program's. Stop the program once its web process runs.
descends_from() {  # PID ANCESTOR
  p=$1
  while [ -n "$p" ] && [ "$p" -gt 1 ]; do
    [ "$p" = "$2" ] && return 0
    p=$(sed -n 's/^PPid:[[:space:]]*//p' "/proc/$p/status" 2>/dev/null)
  done
  return 1
}
web_process_runs() {
  for candidate in $(pgrep -f WebKitWebProcess); do
    descends_from "$candidate" "$pid" && return 0
  done
  return 1
}
waited=0
until web_process_runs; do
  [ "$waited" -lt 300 ] || { echo "FAIL: the program started no web process" >&2; exit 1; }
  sleep 1; waited=$((waited + 1))
done
sleep 5
kill -TERM "$pid"
wait "$session" || true

# A program ended by a signal's default action ran none of its clean-up, and the
# figures below would say nothing about it.
if grep -q "Process terminating with default action" "$log"; then
  echo "FAIL: the program did not end normally on SIGTERM:" >&2
  grep -A5 "Process terminating" "$log" >&2
  exit 1
fi
definite=$(sed -n 's/.*definitely lost: \([0-9,]*\) bytes.*/\1/p' "$log" | tr -d , | tail -n1)
echo "valgrind log: $log (KEEP=1 keeps it)"
grep -E "definitely lost|indirectly lost|suppressed:" "$log" || true
if [ "${definite:-x}" != 0 ]; then
  echo "FAIL: definitely lost blocks outside the suppressions:" >&2
  grep -B2 -A40 "are definitely lost" "$log" >&2
  cp "$log" /tmp/corvan-leak-last.log
  exit 1
fi
echo "OK: no definitely lost block"
