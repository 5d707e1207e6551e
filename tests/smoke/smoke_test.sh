#!/bin/bash
# Starts the real program in a real X window under Xvfb: the window must be titled
# "Fragmetto v1.2.3" with a client area of 322 x 385, and the program must end with exit code 0
# when the window is asked to close as a desktop asks it.
set -uo pipefail
program=$1
here=$(cd "$(dirname "$0")" && pwd)
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
/usr/bin/python3 -c 'import Xlib' 2>/dev/null || { echo "SKIP: python3-xlib is not installed"; exit 77; }

work=$(mktemp -d)
cleanup() {
  [[ -n ${app:-} ]] && kill "$app" 2>/dev/null
  [[ -n ${server:-} ]] && kill "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
server=$!
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
[[ -s $work/display ]] || { echo "FAIL: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=:$(cat "$work/display")

HOME=$work QT_QPA_PLATFORM=xcb "$program" &
app=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Fragmetto v1\.2\.3$' | head -n1)
[[ -n $window ]] || { echo "FAIL: no window titled 'Fragmetto v1.2.3' appeared"; exit 1; }

title=$(xdotool getwindowname "$window")
geometry=$(xdotool getwindowgeometry "$window" | sed -n 's/ *Geometry: //p')
echo "window $window: '$title', $geometry"
status=0
[[ $title == "Fragmetto v1.2.3" ]] || { echo "FAIL: title '$title'"; status=1; }
[[ $geometry == "322x385" ]] || { echo "FAIL: client area $geometry, expected 322x385"; status=1; }

/usr/bin/python3 -c "import sys; sys.path.insert(0, sys.argv[1]); from xwindows import close_window; close_window(int(sys.argv[2]))" "$here/../e2e" "$window"
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app" 2>/dev/null; then
  echo "FAIL: the program did not end after its window was asked to close"
  exit 1
fi
wait "$app"
code=$?
app=
echo "exit code $code"
[[ $code == 0 ]] || { echo "FAIL: exit code $code"; status=1; }
exit $status
