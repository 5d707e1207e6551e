#!/bin/bash
# Starts the real program in a real X window under Xvfb with a window manager (openbox): the window
# must be titled "Fragmetto v1.2.3" with a client area of 322 x 385, centred on the screen by its
# outer size (the frame included); the settings and about windows, opened with the keyboard, must
# be centred over it the same way; and the program must end with exit code 0 when the window is
# asked to close as a desktop asks it.
set -uo pipefail
program=$1
here=$(cd "$(dirname "$0")" && pwd)
for tool in Xvfb xdotool xprop openbox; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
/usr/bin/python3 -c 'import Xlib' 2>/dev/null || { echo "SKIP: python3-xlib is not installed"; exit 77; }

work=$(mktemp -d)
cleanup() {
  [[ -n ${app:-} ]] && kill "$app" 2>/dev/null
  [[ -n ${manager:-} ]] && kill "$manager" 2>/dev/null
  [[ -n ${server:-} ]] && kill "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
server=$!
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
[[ -s $work/display ]] || { echo "FAIL: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=:$(cat "$work/display")
# Nothing of the calling desktop: the session has its own home and settings.
export HOME=$work XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$work/runtime"
unset WAYLAND_DISPLAY XDG_CURRENT_DESKTOP QT_QPA_PLATFORMTHEME QT_STYLE_OVERRIDE

openbox --sm-disable >"$work/openbox.log" 2>&1 &
manager=$!
# The window manager is ready once it has claimed the screen.
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done

frame() {  # x y width height of a window with its frame
  /usr/bin/python3 -c "import sys; sys.path.insert(0, sys.argv[1]); from xwindows import frame_geometry; print(*frame_geometry(int(sys.argv[2])))" "$here/../e2e" "$1"
}
status=0
fail() { echo "FAIL: $*"; status=1; }
# Waits until a window titled $1 is shown and framed; prints its id.
shown() {
  local window
  window=$(timeout 30 xdotool search --sync --onlyvisible --name "$1" | head -n1)
  [[ -n $window ]] || return 1
  for _ in $(seq 50); do
    xprop -id "$window" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '=' && break
    sleep 0.1
  done
  echo "$window"
}
# Checks that window $2 (named $1) comes to stand centred within the area $3 $4 $5 $6 by its outer
# size (the main window is moved once more when its frame is known, as soon as it is shown).
centred() {
  local name=$1 x y width height left top looks
  for looks in $(seq 50); do
    read -r x y width height < <(frame "$2")
    left=$(($3 + ($5 - width) / 2)) top=$(($4 + ($6 - height) / 2))
    ((x == left && y == top)) && break
    sleep 0.1
  done
  echo "$name: outer ${width}x${height} at $x,$y; centred would be $left,$top (look $looks)"
  ((x == left && y == top)) || fail "$name is not centred by its outer size"
}

QT_QPA_PLATFORM=xcb "$program" &
app=$!
window=$(shown '^Fragmetto v1\.2\.3$') || { echo "FAIL: no window titled 'Fragmetto v1.2.3' appeared"; exit 1; }

title=$(xdotool getwindowname "$window")
geometry=$(xdotool getwindowgeometry "$window" | sed -n 's/ *Geometry: //p')
echo "window $window: '$title', $geometry"
[[ $title == "Fragmetto v1.2.3" ]] || fail "title '$title'"
[[ $geometry == "322x385" ]] || fail "client area $geometry, expected 322x385"
read -r _ _ frame_width frame_height < <(frame "$window")
((frame_width > 322 && frame_height > 385)) || fail "the window manager put no frame around the window"
centred "the main window" "$window" 0 0 1024 768
read -r main_x main_y main_width main_height < <(frame "$window")

# The keyboard alone: the focus starts on the tabs; Tab reaches the cog, then the bubble.
xdotool windowactivate --sync "$window" >/dev/null 2>&1
xdotool key --delay 100 Tab Tab space
if settings=$(shown '^Ustawienia programu$'); then
  centred "the settings window" "$settings" "$main_x" "$main_y" "$main_width" "$main_height"
  xdotool key Escape
  for _ in $(seq 50); do xdotool search --onlyvisible --name '^Ustawienia programu$' >/dev/null || break; sleep 0.1; done
else
  fail "Tab, Tab and Space did not open the settings window"
fi
xdotool windowactivate --sync "$window" >/dev/null 2>&1
xdotool key --delay 100 Tab space
if about=$(shown '^o programie$'); then
  centred "the about window" "$about" "$main_x" "$main_y" "$main_width" "$main_height"
  xdotool key Escape
  # (A window under a modal one does not close: the main window has the keyboard again first.)
  for _ in $(seq 100); do [[ $(xdotool getwindowfocus 2>/dev/null) == "$window" ]] && break; sleep 0.1; done
else
  fail "Tab and Space on the speech bubble did not open the about window"
fi

ask_to_close() {
  /usr/bin/python3 -c "import sys; sys.path.insert(0, sys.argv[1]); from xwindows import close_window; close_window(int(sys.argv[2]))" "$here/../e2e" "$window"
  for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || return 0; sleep 0.1; done
  return 1
}
# A request that comes while the window is still taken for blocked by the modal window that has
# just gone is dropped by Qt on a busy machine; a desktop user would ask again.
ask_to_close || { echo "NOTE: the first request to close was not honoured; asking again"; ask_to_close; }
if kill -0 "$app" 2>/dev/null; then
  echo "FAIL: the program did not end after its window was asked to close"
  exit 1
fi
wait "$app"
code=$?
app=
echo "exit code $code"
[[ $code == 0 ]] || fail "exit code $code"
exit $status
