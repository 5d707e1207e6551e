#!/usr/bin/python3
"""The real window under a headless sway, seen through the accessibility bus and sway's own
description of its windows: joining the series the program was started with, splitting a file
chosen in the real open dialog, a screenshot of the completion box over the window, the window's
app id and its end.

    wayland.py PROGRAM APPLICATION_ID WORK_FOLDER

Runs inside wayland_test.sh, which starts sway and the session bus."""
import json
import os
import subprocess
import sys
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))

import atspi_ui as ui  # noqa: E402
from atspi_ui import UiError  # noqa: E402
from journeys import TITLE, answer_box, check, join_series, random_file, read  # noqa: E402


def sway_windows():
    """Every window sway shows: its process, title, app id and the protocol it speaks."""
    tree = json.loads(subprocess.run(["swaymsg", "-t", "get_tree", "-r"], check=True, capture_output=True).stdout)
    found = []

    def walk(node):
        if node.get("pid"):
            found.append(node)
        for child in node.get("nodes", []) + node.get("floating_nodes", []):
            walk(child)
    walk(tree)
    return found


def main_window_in_sway(pid):
    return next((w for w in sway_windows() if w.get("pid") == pid and w.get("name") == TITLE), None)


def app_id(pid, application_id):
    """The window is a native Wayland one (xdg-shell) whose app id names its desktop entry."""
    window = ui.wait_for(lambda: main_window_in_sway(pid), "sway to show the window %r" % TITLE)
    check(window.get("shell") == "xdg_shell", "the window speaks %r, not xdg_shell" % window.get("shell"))
    check(window.get("app_id") == application_id,
          "the window's app id is %r, its desktop entry %s.desktop" % (window.get("app_id"), application_id))


def split_file(program, folder, screenshot):
    """A file chosen in the real open dialog, planned as 4 parts, split beside itself; the
    completion box is photographed before it is closed."""
    name = "zdjęcia z gór.tar"
    source = os.path.join(folder, name)
    original = random_file(source, 1_000_001, seed=2)
    main = program.window(TITLE)

    ui.press(program.control(main, "page tab", "Dzielenie plików"))
    before = {ui.name(w) for w in program.windows()}
    ui.press(program.control(main, "push button", "Wybierz", description_text="Wybierz plik do podzielenia"))
    dialog = ui.wait_for(lambda: next((w for w in program.windows()
                                       if ui.role(w) == "dialog" and ui.name(w) not in before), None),
                         "the open dialog")
    title = ui.name(dialog)
    field = program.control(dialog, "text")
    ui.set_text(field, source)
    program.wait_text(field, source, "the dialog's file name field to show")
    accept = program.control(dialog, "push button", "Open")
    program.wait_enabled(accept, "the dialog's Open button")
    ui.press(accept)
    program.no_window(title)
    program.wait_text(program.control(main, "text", "Plik do podzielenia"), name, "the chosen file's name")

    # Four parts: the number typed, then the keyboard focus moved on to the next field, which
    # re-plans as leaving the field does. (A key through sway would need a keyboard on its seat,
    # which a headless sway has not.)
    count = program.control(main, "text", "Ilość części")
    program.wait_enabled(count, "the number of parts")
    ui.set_text(count, "4")
    program.wait_text(count, "4", "the number of parts")
    ui.focus(count)
    program.until(lambda: ui.focused(count), "the number of parts to have the keyboard focus")
    information = program.control(main, "panel", "Informacje : ")
    labels = lambda: [ui.name(acc) for acc in ui.children(information)]  # noqa: E731
    check(labels() == ["Ilość plików :", "1", "po :", "1000001 B"], "the plan of one part shows %r" % labels())
    ui.focus(program.control(main, "text", "Katalog wyjściowy"))
    planned = ["Ilość plików :", "4", "po :", "250001 B"]
    program.until(lambda: labels() == planned, lambda: "the plan %r (it shows %r)" % (planned, labels()))

    ui.press(program.control(main, "push button", "Podziel plik"))
    program.window("Informacja")
    # The box is drawn once sway shows it: then the whole output is photographed.
    ui.wait_for(lambda: any(w.get("name") == "Informacja" and w.get("visible") for w in sway_windows()),
                "sway to show the box 'Informacja'")
    subprocess.run(["grim", screenshot], check=True)
    check(os.path.getsize(screenshot) > 0, "grim wrote an empty screenshot")
    answer_box(program, "Zakończono dzielenie plików")
    made = sorted(f for f in os.listdir(folder) if f != name)
    check(made == ["%s.%03d" % (name, n) for n in (1, 2, 3, 4)], "the split made %r" % made)
    check(b"".join(read(os.path.join(folder, f)) for f in made) == original, "the parts put together differ from the source")


def close_program(process):
    """Asked by sway to close, as a desktop asks, the window closes and the program ends with 0."""
    subprocess.run(["swaymsg", "-q", "[pid=%d] kill" % process.pid], check=True)
    try:
        code = process.wait(timeout=ui.TIMEOUT)
    except subprocess.TimeoutExpired:
        raise UiError("the program did not end after sway asked its window to close") from None
    check(code == 0, "the program ended with exit code %d" % code)


def main():
    program_path, application_id, work = sys.argv[1:4]
    series = os.path.join(work, "seria")
    splits = os.path.join(work, "podział")
    os.mkdir(series)
    os.mkdir(splits)
    source = os.path.join(work, "oryginał.mp4")
    original = random_file(source, 307200, seed=1)
    # The series is cut by coreutils: 120000 + 120000 + 67200 bytes.
    prefix = os.path.join(series, "nagranie z wakacji.mp4.")
    subprocess.run(["split", "-b", "120000", "-d", "-a", "3", "--numeric-suffixes=1", source, prefix], check=True)

    log_path = os.path.join(work, "program.log")
    log = open(log_path, "wb")
    process = subprocess.Popen([program_path, prefix + "001"], cwd=work, stdout=log, stderr=subprocess.STDOUT)
    program = None
    steps = [
        ("the program appears on the accessibility bus", lambda: None),
        ("a native Wayland window whose app id is %s" % application_id, lambda: app_id(process.pid, application_id)),
        ("join the series given on the command line", lambda: join_series(program, series, original)),
        ("split a file chosen in the open dialog into 4 parts; a screenshot",
         lambda: split_file(program, splits, os.path.join(work, "screenshot.png"))),
        ("closed by sway: exit code 0", lambda: close_program(process)),
    ]
    passed = 0
    try:
        for title, step in steps:
            try:
                if program is None:
                    program = ui.Program(process.pid)
                step()
            except Exception:
                print("not ok - %s" % title)
                traceback.print_exc(file=sys.stdout)
                log.flush()
                print("--- the program's output ---")
                sys.stdout.write(read(log_path).decode(errors="replace"))
                break
            print("ok - %s" % title)
            passed += 1
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        log.close()
    # Each step goes on from where the one before left the program: after a failure, none runs.
    print("%d passed, %d failed" % (passed, len(steps) - passed))
    return 0 if passed == len(steps) else 1


if __name__ == "__main__":
    sys.exit(main())
