#!/usr/bin/python3
"""Renders the real windows of Fragmetto into PNG pictures, driving them through the accessibility
bus (AT-SPI) as a user with an assistive tool would, and prints where each control stands.

    tools/screenshots.sh [--english] [PROGRAM [FOLDER]]

The controls are found by the names the window gives them in the session's language: Polish, or
English with --english (the third argument here, "en").

Runs inside tests/e2e/session.sh (an Xvfb screen without a window manager, so the pictures show
client areas without frames). The about window is see-through: with no compositor on the screen,
its picture is blended here over the main window with the opacity the program set on it."""
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))

import pyatspi  # noqa: E402
from Xlib import X, Xatom, display  # noqa: E402

import atspi_ui as ui  # noqa: E402
from xwindows import close_window, window_of  # noqa: E402

TITLE = "Fragmetto v1.2.3"
GIB = 1 << 30

# The names of the controls and windows the pictures need, and the files they show, by language.
NAMES = {
    "pl": {
        "split tab": "Dzielenie plików", "choose": "Wybierz", "choose source": "Wybierz plik do podzielenia",
        "source": "Plik do podzielenia", "count": "Ilość części", "information": "Informacje : ",
        "progress": "Postęp", "split": "Podziel plik", "box": "Informacja", "settings": "Ustawienia programu",
        "about": "o programie", "join list": "Lista plików do połączenia",
        "image": "obraz dysku.img", "series folder": "Filmy", "series": "film z wakacji.avi",
    },
    "en": {
        "split tab": "Splitting files", "choose": "Choose", "choose source": "Choose the file to split",
        "source": "File to split", "count": "Number of parts", "information": "Information:",
        "progress": "Progress", "split": "Split file", "box": "Information", "settings": "Program settings",
        "about": "About the program", "join list": "Files to join",
        "image": "disk image.img", "series folder": "Films", "series": "holiday film.avi",
    },
}
N = NAMES["pl"]

screen = display.Display()
root = screen.screen().root


# --- Pictures ---------------------------------------------------------------------------------

class Picture:
    """An RGB picture: width, height and 3 bytes a pixel, row after row."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, bytearray(rgb)

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.rgb[i:i + 3])

    def crop(self, left, top, width, height):
        rows = [self.rgb[3 * ((top + y) * self.width + left):3 * ((top + y) * self.width + left + width)]
                for y in range(height)]
        return Picture(width, height, b"".join(rows))

    def save(self, path):
        raw = b"".join(b"\0" + bytes(self.rgb[3 * y * self.width:3 * (y + 1) * self.width]) for y in range(self.height))

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0))
                    + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def grab(x, y, width, height):
    """The screen's pixels in a rectangle."""
    image = root.get_image(x, y, width, height, X.ZPixmap, 0xFFFFFFFF)
    data = image.data  # B, G, R, unused: 4 bytes a pixel, rows without padding
    rgb = bytearray(width * height * 3)
    rgb[0::3] = data[2::4]
    rgb[1::3] = data[1::4]
    rgb[2::3] = data[0::4]
    return Picture(width, height, rgb)


def settled(x, y, width, height, timeout=10.0):
    """The rectangle once two looks a while apart see the same pixels: the windows have painted."""
    deadline = time.monotonic() + timeout
    before = grab(x, y, width, height)
    while True:
        time.sleep(0.2)
        now = grab(x, y, width, height)
        if now.rgb == before.rgb or time.monotonic() > deadline:
            return now
        before = now


def blend(base, top, alpha):
    """`top` over `base`, `alpha` of it showing."""
    out = bytearray(len(base.rgb))
    for i, (b, t) in enumerate(zip(base.rgb, top.rgb)):
        out[i] = int(round(t * alpha + b * (1.0 - alpha)))
    return Picture(base.width, base.height, out)


def opacity(window_id):
    """The opacity a program set on its X window; 1.0 when it set none."""
    window = screen.create_resource_object("window", window_id)
    value = window.get_full_property(screen.intern_atom("_NET_WM_WINDOW_OPACITY"), Xatom.CARDINAL)
    return 1.0 if value is None else value.value[0] / 0xFFFFFFFF


# --- The program ------------------------------------------------------------------------------

def away():
    """The pointer off every window, so that nothing shows a hover."""
    ui.move(1, 1)


def layout(program, window, heading):
    """Prints each showing control's place: window client coordinates; tab page coordinates for
    the controls of a tab page, group box coordinates for those of a group box."""
    wx, wy, ww, wh = ui.extents(window)
    print("\n-- %s: window %dx%d" % (heading, ww, wh))
    program.refresh()

    def visit(acc, origin, depth, indent):
        role = ui.role(acc)
        if not ui.showing(acc):
            return
        x, y, w, h = ui.extents(acc)
        inner = origin
        if role == "filler" and depth == 3:  # a tab page: window, tab widget, page stack, page
            print("  tab page at %d,%d %dx%d (window coordinates)" % (x - wx, y - wy, w, h))
            inner = (x, y)
        elif depth > 0 and role not in ("layered pane", "filler"):
            print("  %s%-12s %-45r %4d,%-4d %3dx%-3d" % ("  " * indent, role, ui.name(acc)[:45],
                                                    x - origin[0], y - origin[1], w, h))
            indent += 1
            if role == "panel":  # a group box
                inner = (x, y)
        for child in ui.children(acc):
            visit(child, inner, depth + 1, indent)
    visit(window, (wx, wy), 0, 0)


def shoot(program, folder, name, window, extra=None):
    """Saves the main window (with `extra`, a rectangle it must also take in) as `name`."""
    away()
    x, y, w, h = ui.extents(window)
    if extra is not None:
        ex, ey, ew, eh = extra
        right, bottom = max(x + w, ex + ew), max(y + h, ey + eh)
        x, y = min(x, ex), min(y, ey)
        w, h = right - x, bottom - y
    picture = settled(x, y, w, h)
    picture.save(os.path.join(folder, name))
    print("wrote %s (%dx%d)" % (name, w, h))
    return picture


def choose_file(program, main, path):
    ui.press(program.control(main, "page tab", N["split tab"]))
    ui.press(program.control(main, "push button", N["choose"], N["choose source"]))
    before = {ui.name(w) for w in program.windows()}
    dialog = ui.wait_for(lambda: next((w for w in program.windows() if ui.name(w) not in before), None),
                         "the open dialog")
    title = ui.name(dialog)
    ui.set_text(program.control(dialog, "text"), path)
    # The accepting button comes first in the dialog's button box, whatever the language.
    buttons = program.find(dialog, "the dialog's buttons",
                           lambda acc: ui.role(acc) == "panel" and ui.role(ui.children(acc)[0]) == "push button")
    accept = ui.children(buttons)[0]
    program.wait_enabled(accept, "the dialog's accepting button")
    ui.press(accept)
    program.no_window(title)
    program.wait_text(program.control(main, "text", N["source"]), os.path.basename(path), "the chosen file")


def plan(program, main, parts):
    count = program.control(main, "text", N["count"])
    program.wait_enabled(count, "the number of parts")
    ui.set_text(count, str(parts))
    ui.focus(count)
    program.key_in(main, "Return")
    information = program.control(main, "panel", N["information"])
    program.until(lambda: ui.name(ui.children(information)[1]) == str(parts), "a plan of %d parts" % parts)
    # The focus back on the tab bar, as when the window opened: no blinking text cursor.
    ui.focus(program.control(main, "page tab list"))


def capture_run(program, main, folder, source, parts):
    """Starts the split and pictures the window while its progress bar is part-way."""
    bar = program.control(main, "progress bar", N["progress"], visible=False)
    for attempt in range(3):
        ui.press(program.control(main, "push button", N["split"]))
        picture = None
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and picture is None:
            program.refresh()
            if any(ui.name(w) == N["box"] for w in ui.children(program.app)):
                break
            try:
                value = bar.queryValue()
                done = value.currentValue / value.maximumValue if value.maximumValue else 0
            except Exception:
                done = 0
            if ui.showing(bar) and 0.35 <= done <= 0.6:
                away()
                x, y, w, h = ui.extents(main)
                picture = grab(x, y, w, h)
                print("run at %.0f%%: window %dx%d" % (100 * done, w, h))
            time.sleep(0.01)
        box = program.window(N["box"], timeout=120)
        ui.press(program.control(box, "push button"))
        program.no_window(N["box"])
        for n in range(1, parts + 1):
            part = "%s.%03d" % (source, n)
            if os.path.exists(part):
                os.remove(part)
        if picture is not None:
            return picture
    raise ui.UiError("the run ended each time before it could be pictured")


def main():
    global N
    program_path = os.path.abspath(sys.argv[1])
    N = NAMES[sys.argv[3] if len(sys.argv) > 3 else "pl"]
    # Ended from outside (a time-out): the program and the scratch files go all the same.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    folder = os.path.abspath(sys.argv[2])
    os.makedirs(folder, exist_ok=True)
    work = tempfile.mkdtemp(prefix="fragmetto-shots.")
    big = tempfile.mkdtemp(prefix="fragmetto-shots.", dir="/dev/shm" if os.path.isdir("/dev/shm") else None)
    processes = []

    def start(*arguments):
        # Every chunk of a run pauses a little, so that the run lasts long enough for its bar to
        # show the speed and the time left when it is pictured.
        environment = dict(os.environ, FRAGMETTO_TEST_CHUNK_PAUSE_MS="4")
        process = subprocess.Popen([program_path, *arguments], cwd=work, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, env=environment)
        processes.append(process)
        program = ui.Program(process.pid)
        return process, program, program.window(TITLE)

    try:
        # The splitting tab: idle, then a 4 GiB file (sparse: no memory is used until the run)
        # planned in 5 parts, then that plan running.
        process, program, main_window = start()
        away()
        shoot(program, folder, "split-idle.png", main_window)
        layout(program, main_window, "split-idle")

        source = os.path.join(big, N["image"])
        with open(source, "wb") as f:
            f.truncate(4 * GIB)
        choose_file(program, main_window, source)
        plan(program, main_window, 5)
        shoot(program, folder, "split-planned.png", main_window)
        layout(program, main_window, "split-planned")

        picture = capture_run(program, main_window, big, source, 5)
        picture.save(os.path.join(folder, "run-progress.png"))
        print("wrote run-progress.png (%dx%d)" % (picture.width, picture.height))
        os.remove(source)

        # The side windows over the main window.
        ui.press(program.control(main_window, "push button", N["settings"]))
        settings = program.window(N["settings"])
        shoot(program, folder, "settings.png", main_window, ui.extents(settings))
        layout(program, settings, "settings")
        program.key_in(settings, "Escape")
        program.no_window(N["settings"])

        ui.press(program.control(main_window, "push button", N["about"]))
        about = program.window(N["about"])
        area = ui.extents(about)
        top = shoot(program, folder, "about.png", main_window, area)
        layout(program, about, "about")
        alpha = opacity(ui.wait_for(lambda: window_of(process.pid, N["about"]), "the about window's X window"))
        ui.click(area[0] + 20, area[1] + 30)
        program.no_window(N["about"])
        away()
        x, y, w, h = ui.extents(main_window)
        right, bottom = max(x + w, area[0] + area[2]), max(y + h, area[1] + area[3])
        left, upper = min(x, area[0]), min(y, area[1])
        base = settled(left, upper, right - left, bottom - upper)
        blend(base, top, alpha).save(os.path.join(folder, "about.png"))
        print("blended about.png over the main window at opacity %.4f (%d/255)" % (alpha, round(alpha * 255)))
        close_window(window_of(process.pid, TITLE))
        process.wait(timeout=ui.TIMEOUT)

        # The joining tab with a series, two rows (one odd, one even) selected.
        series = os.path.join(work, N["series folder"])
        os.mkdir(series)
        for n, size in enumerate((1_468_006, 1_468_006, 1_468_006, 1_468_006, 734_003), start=1):
            with open(os.path.join(series, "%s.%03d" % (N["series"], n)), "wb") as f:
                f.truncate(size)
        process, program, main_window = start(os.path.join(N["series folder"], N["series"] + ".001"))
        listbox = program.control(main_window, "list", N["join list"])
        program.until(lambda: len(ui.children(listbox)) == 5, "five listed parts")
        for row in (1, 2):
            ui.press(ui.children(listbox)[row], "Toggle")
        program.until(lambda: sum(pyatspi.STATE_SELECTED in ui.states(item) for item in ui.children(listbox)) == 2,
                      "two selected rows")
        shoot(program, folder, "join-series.png", main_window)
        layout(program, main_window, "join-series")
        close_window(window_of(process.pid, TITLE))
        process.wait(timeout=ui.TIMEOUT)
    finally:
        for process in processes:
            if process.poll() is None:
                process.kill()
                process.wait()
        shutil.rmtree(work, ignore_errors=True)
        shutil.rmtree(big, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
