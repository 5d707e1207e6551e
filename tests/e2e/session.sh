#!/bin/bash
# Runs a command in a private desktop session of its own: an Xvfb screen, a D-Bus session bus
# that starts the accessibility bus (AT-SPI) on demand, a temporary home with empty XDG folders,
# and Qt told to serve the accessibility bus on the xcb platform. The command's exit code is
# returned; 77 (skip) when a tool the session needs is missing.
#
#   session.sh [--screen WIDTHxHEIGHT] [--locale NAME] COMMAND [ARGUMENT...]
#
# The locale is C.UTF-8 unless NAME is given (Qt reads it from the environment, so a Polish
# session needs no generated system locale).
# Inside, DISPLAY, DBUS_SESSION_BUS_ADDRESS, HOME and the XDG folders are the session's and
# SESSION_DIR is a scratch folder that is removed afterwards.
set -uo pipefail

screen=1024x768
locale=C.UTF-8
while [[ ${1:-} == --screen || ${1:-} == --locale ]]; do
  case $1 in
    --screen) screen=$2 ;;
    --locale) locale=$2 ;;
  esac
  shift 2
done
(($#)) || { echo "usage: $0 [--screen WIDTHxHEIGHT] [--locale NAME] COMMAND [ARGUMENT...]" >&2; exit 2; }

skip() { echo "SKIP: $*"; exit 77; }
command -v Xvfb >/dev/null || skip "Xvfb is not installed (Debian package xvfb)"
command -v dbus-run-session >/dev/null || skip "dbus-run-session is not installed (Debian package dbus-daemon)"
command -v dbus-daemon >/dev/null || skip "dbus-daemon is not installed (Debian package dbus-daemon)"
launcher=$(sed -n 's/^Exec=//p' /usr/share/dbus-1/services/org.a11y.Bus.service 2>/dev/null | cut -d' ' -f1)
[[ -n $launcher && -x $launcher ]] || skip "the accessibility bus launcher is not installed (Debian package at-spi2-core)"
[[ -x /usr/bin/python3 ]] || skip "/usr/bin/python3 is not installed (Debian package python3)"
/usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0"); from gi.repository import Atspi' 2>/dev/null ||
  skip "Debian's python3 cannot load AT-SPI (Debian packages python3-gi and gir1.2-atspi-2.0)"
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || skip "Debian's python3 lacks pyatspi (Debian package python3-pyatspi)"
/usr/bin/python3 -c 'import Xlib' 2>/dev/null || skip "Debian's python3 lacks Xlib (Debian package python3-xlib)"

SESSION_DIR=$(mktemp -d "${TMPDIR:-/tmp}/fragmetto-session.XXXXXX")
server=
cleanup() {
  if [[ -n $server ]]; then
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  fi
  rm -rf "$SESSION_DIR"
}
trap cleanup EXIT
trap 'exit 143' TERM INT

Xvfb -displayfd 3 -screen 0 "${screen}x24" -dpi 96 -nolisten tcp -noreset \
  3>"$SESSION_DIR/display" 2>"$SESSION_DIR/xvfb.log" &
server=$!
for _ in $(seq 200); do
  [[ -s $SESSION_DIR/display ]] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.05
done
if [[ ! -s $SESSION_DIR/display ]]; then
  echo "FAIL: Xvfb did not start"
  cat "$SESSION_DIR/xvfb.log"
  exit 1
fi

mkdir -p "$SESSION_DIR"/{home,config,data,cache,state,runtime}
chmod 700 "$SESSION_DIR/runtime"
# Nothing of the calling desktop may leak in: a platform theme would bring other dialogs.
unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS NO_AT_BRIDGE XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP \
  DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID SESSION_MANAGER QT_QPA_PLATFORMTHEME \
  QT_STYLE_OVERRIDE QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_FONT_DPI LANGUAGE WAYLAND_DISPLAY
export DISPLAY=:$(tr -d '\n' <"$SESSION_DIR/display")
export SESSION_DIR HOME=$SESSION_DIR/home XDG_CONFIG_HOME=$SESSION_DIR/config XDG_DATA_HOME=$SESSION_DIR/data \
  XDG_CACHE_HOME=$SESSION_DIR/cache XDG_STATE_HOME=$SESSION_DIR/state XDG_RUNTIME_DIR=$SESSION_DIR/runtime
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 PYTHONDONTWRITEBYTECODE=1
# (bash itself warns when the system has no such locale; the programs read it all the same)
{ export LC_ALL=$locale LANG=$locale; } 2>/dev/null

# The session bus ends with the command; the accessibility bus and its registry follow it.
dbus-run-session -- "$@" 2> >(grep -v --line-buffered 'Failed to set fd limit' >&2)
status=$?
exit $status
