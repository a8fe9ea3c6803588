#!/bin/sh
# Installs what the build needs, builds the default (demo) build into build/, serves
# the bundled demo exchange site on http://127.0.0.1:47615 and runs the program on
# it. The site server stops when the program ends, also on Ctrl-C.
set -eu
cd "$(dirname "$0")/.."
./tools/setup.sh

cmake -S . -B build -G Ninja
cmake --build build --target corvan-exchange corvan-demo-site

log=build/demo-site.log
./build/tools/demo_server/corvan-demo-site --host 127.0.0.1 --port 47615 --root demo >"$log" 2>&1 &
server=$!
stop_server() {
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
}
trap stop_server EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Wait until the site answers (or the server has given up, e.g. the port is taken).
tries=0
until grep -q '^corvan-demo-site: serving' "$log" 2>/dev/null; do
  if ! kill -0 "$server" 2>/dev/null; then
    cat "$log" >&2
    echo "run.sh: the demo site server did not start (is port 47615 in use?)" >&2
    exit 1
  fi
  tries=$((tries + 1))
  [ "$tries" -le 100 ] || { echo "run.sh: the demo site server did not start" >&2; exit 1; }
  sleep 0.1
done
echo "Demo site on http://127.0.0.1:47615 (log: $log)"

status=0
./build/corvan-exchange "$@" || status=$?
exit "$status"
