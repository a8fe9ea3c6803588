#!/bin/sh
# Makes docs/screenshot.png, the picture of the program in README.md: the demo
# terminal page in the main window with two pop-outs beside it, on a virtual display
# (Xvfb + openbox) with the bundled demo site. Run it again after the look changes:
#   tools/screenshot.sh [output.png]
# It needs no display of its own and leaves nothing running.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
out=${1:-$root/docs/screenshot.png}

./tools/setup.sh
# xwd (x11-apps, from the set-up) takes the picture, netpbm turns it into a small PNG.
extras=""
for p in netpbm; do
  dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' || extras="$extras $p"
done
if [ -n "$extras" ]; then
  if [ "$(id -u)" -ne 0 ]; then sudo=sudo; else sudo=; fi
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends $extras
fi

bundle_id=$(cmake -S . -B build -G Ninja | sed -n 's/.*; bundle identifier: //p')
cmake --build build --target corvan-exchange corvan-demo-site

work=$(mktemp -d)
pids=""
cleanup() {
  for pid in $pids; do kill "$pid" 2>/dev/null || true; done
  for pid in $pids; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# A display wide enough for the centred 1440x900 main window and a pop-out on each
# side of it.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 2400x960x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids="$pids $!"
exec 3>&-
tries=0
until [ -s "$work/display" ]; do
  tries=$((tries + 1)); [ "$tries" -le 100 ] || { cat "$work/xvfb.log" >&2; exit 1; }
  sleep 0.1
done
export DISPLAY=":$(cat "$work/display")"
HOME="$work/wm" openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids="$pids $!"

./build/tools/demo_server/corvan-demo-site --host 127.0.0.1 --port 47615 --root demo \
  >"$work/site.log" 2>&1 &
pids="$pids $!"
tries=0
until grep -q '^corvan-demo-site: serving' "$work/site.log" 2>/dev/null; do
  tries=$((tries + 1))
  [ "$tries" -le 100 ] || { cat "$work/site.log" >&2; echo "screenshot.sh: is port 47615 in use?" >&2; exit 1; }
  sleep 0.1
done

# Two saved pop-outs, which the program opens again at start, one each side of the
# main window.
state="$work/home/.config/$bundle_id"
mkdir -p "$state"
printf '%s' \
  '{"chart":{"h":420.0,"path":"/terminal/popout/chart","title":"Chart","w":440.0,"x":8.0,"y":120.0},' \
  '"orderbook":{"h":560.0,"path":"/terminal/popout/orderbook","title":"Order book","w":440.0,"x":1950.0,"y":60.0}}' \
  >"$state/popouts.json"

HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
  XDG_CACHE_HOME="$work/home/.cache" NO_AT_BRIDGE=1 \
  dbus-run-session -- ./build/corvan-exchange >"$work/program.log" 2>&1 &
pids="$pids $!"

# GTK keeps hidden windows with the same titles: count only visible ones.
tries=0
until [ "$(xdotool search --onlyvisible --name 'Corvan|Chart|Order book' 2>/dev/null | wc -l)" -ge 3 ]; do
  tries=$((tries + 1))
  [ "$tries" -le 600 ] || { cat "$work/program.log" >&2; echo "screenshot.sh: the windows did not show" >&2; exit 1; }
  sleep 0.1
done
# Let the pages load and the order book and chart draw their first data.
sleep 6

mkdir -p "$(dirname "$out")"
xwd -root -silent | xwdtopnm 2>/dev/null | pamscale -width 1600 | pnmquant 256 2>/dev/null \
  | pnmtopng -compression 9 >"$out"
echo "wrote $out ($(($(wc -c <"$out") / 1024)) KiB)"
