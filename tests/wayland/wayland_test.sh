#!/bin/bash
# Runs the real window natively under Wayland: a headless sway (no screen, no input devices, no
# X server, Xwayland off), the program on Qt's "wayland" platform, driven through the
# accessibility bus (AT-SPI) and sway's own commands (swaymsg). It joins the series it was started with, splits a file chosen in its open dialog, saves
# a screenshot (grim) of the completion box over the window, checks that the window's Wayland app
# id is its desktop entry's name and that it ends with exit code 0 when sway asks it to close.
#
#   wayland_test.sh PROGRAM APPLICATION_ID SCREENSHOT.png
#
# sway refuses to run as root: run as root, the test runs as the user "nobody", in a folder of its
# own with copies of the program and the scripts. Exit code 77 (skip) when a tool is missing.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
skip() { echo "SKIP: $*"; exit 77; }

if [[ ${1:-} != --inside ]]; then
  (($# == 3)) || { echo "usage: $0 PROGRAM APPLICATION_ID SCREENSHOT.png" >&2; exit 2; }
  program=$(realpath "$1") id=$2 screenshot=$(realpath -m "$3")
  for tool in sway swaymsg grim dbus-run-session; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (tools/install-packages.sh --tests installs it)"
  done
  launcher=$(sed -n 's/^Exec=//p' /usr/share/dbus-1/services/org.a11y.Bus.service 2>/dev/null | cut -d' ' -f1)
  [[ -n $launcher && -x $launcher ]] || skip "the accessibility bus launcher is not installed (Debian package at-spi2-core)"
  /usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0"); from gi.repository import Atspi; import pyatspi, Xlib' 2>/dev/null ||
    skip "Debian's python3 cannot load AT-SPI (python3-gi, gir1.2-atspi-2.0, python3-pyatspi, python3-xlib)"
  compgen -G "/usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so" >/dev/null ||
    skip "Qt's Wayland platform is not installed (Debian package qt6-wayland)"

  work=$(mktemp -d "${TMPDIR:-/tmp}/fragmetto-wayland.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  chmod 755 "$work"
  as=()
  script=$here/wayland_test.sh
  if ((EUID == 0)); then
    command -v runuser >/dev/null || skip "sway does not run as root, and there is no runuser to run it as another user"
    # The other user may not reach this clone (a home folder of mode 700): it runs copies of the
    # program and of the scripts, in the same layout.
    mkdir -p "$work/copy/tests/wayland" "$work/copy/tests/e2e"
    cp "$program" "$work/copy/fragmetto"
    cp "$here/wayland_test.sh" "$here/wayland.py" "$work/copy/tests/wayland/"
    cp "$here"/../e2e/*.py "$work/copy/tests/e2e/"
    program=$work/copy/fragmetto script=$work/copy/tests/wayland/wayland_test.sh
    chown -R nobody "$work"
    as=(runuser -u nobody --)
  fi
  # Nothing of the calling session: no X server, no desktop, a home and runtime folder of its own.
  "${as[@]}" env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$work" LANG=C.UTF-8 LC_ALL=C.UTF-8 \
    "$script" --inside "$program" "$id" "$work"
  status=$?
  if [[ -s $work/screenshot.png ]]; then
    cp "$work/screenshot.png" "$screenshot" && echo "screenshot: $screenshot"
  fi
  exit $status
fi

# Inside, as the user that runs sway.
program=$2 id=$3 work=$4
export XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data \
  XDG_CACHE_HOME=$work/cache XDG_STATE_HOME=$work/state
mkdir -p "$work"/{config,data,cache,state}
mkdir -m 700 "$XDG_RUNTIME_DIR"
# One 1024 x 768 output, no bar, no wallpaper, no Xwayland (so that nothing can fall back to X).
cat >"$work/sway.config" <<'CONFIG'
xwayland disable
output * resolution 1024x768
default_border normal
CONFIG

sway=
cleanup() {
  if [[ -n $sway ]]; then
    swaymsg exit >/dev/null 2>&1 || kill "$sway" 2>/dev/null
    wait "$sway" 2>/dev/null
  fi
}
trap cleanup EXIT
WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman sway --config "$work/sway.config" >"$work/sway.log" 2>&1 &
sway=$!
# sway is ready once it answers on its IPC socket.
ready=0
for _ in $(seq 200); do
  socket=$(compgen -G "$XDG_RUNTIME_DIR/sway-ipc.*.sock" | head -n 1)
  if [[ -n $socket ]] && SWAYSOCK=$socket swaymsg -t get_outputs >/dev/null 2>&1; then ready=1; break; fi
  kill -0 "$sway" 2>/dev/null || break
  sleep 0.05
done
if ((!ready)); then
  echo "FAIL: sway did not start"; cat "$work/sway.log"; exit 1
fi
display=$(compgen -G "$XDG_RUNTIME_DIR/wayland-*" | grep -v '\.lock$' | head -n 1)
export SWAYSOCK=$socket WAYLAND_DISPLAY=${display##*/}
echo "sway $(swaymsg -t get_version -r | sed -n 's/.*"human_readable": "\([^"]*\)".*/\1/p') on $WAYLAND_DISPLAY"

unset DISPLAY
export QT_QPA_PLATFORM=wayland QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 PYTHONDONTWRITEBYTECODE=1
# The session bus ends with the script; the accessibility bus and its registry follow it.
dbus-run-session -- /usr/bin/python3 "$here/wayland.py" "$program" "$id" "$work" \
  2> >(grep -v --line-buffered 'Failed to set fd limit' >&2)
