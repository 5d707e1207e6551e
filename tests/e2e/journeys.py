#!/usr/bin/python3
"""A user's journeys through the real Fragmetto, seen and driven through the accessibility bus
only: joining a series the program was started with, splitting a file chosen in the real open
dialog, a look at the about and settings windows, the same split with the keyboard alone, and
closing the program.

    journeys.py PROGRAM

Runs inside tests/e2e/session.sh, which provides the screen, the buses and a temporary home."""
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import atspi_ui as ui  # noqa: E402
from atspi_ui import UiError  # noqa: E402
from xwindows import close_window, give_focus, window_of  # noqa: E402

TITLE = "Fragmetto v1.2.3"


def check(condition, message):
    if not condition:
        raise UiError(message)


def random_file(path, size, seed):
    data = random.Random(seed).randbytes(size)
    with open(path, "wb") as f:
        f.write(data)
    return data


def read(path):
    with open(path, "rb") as f:
        return f.read()


def answer_box(program, text):
    """The completion box: caption "Informacja", the text, one OK button that closes it; then the
    main window is idle again, its progress bar gone."""
    box = program.window("Informacja")
    shown = [ui.name(acc) for acc in ui.walk(box) if ui.role(acc) == "label" and ui.name(acc)]
    check(text in shown, "the box says %r, expected %r" % (shown, text))
    ui.press(program.control(box, "push button", "OK"))
    program.no_window("Informacja")
    main = program.window(TITLE)
    program.until(lambda: ui.extents(main)[2:] == (322, 385),
                  lambda: "the main window to be 322x385 again (it is %dx%d)" % ui.extents(main)[2:])


def join_series(program, folder, original):
    """The program was started with the first part of a series: it lists the series, sums it up,
    suggests the output name, and joins it into a copy of the original."""
    name = "nagranie z wakacji.mp4"
    parts = [os.path.join(folder, "%s.%03d" % (name, n)) for n in (1, 2, 3)]
    main = program.window(TITLE)

    # The joining tab is open, with the whole series listed in order and summed up.
    tab = program.control(main, "page tab list")
    check(ui.name(tab) == "Łączenie plików", "the open tab is %r, not the joining tab" % ui.name(tab))
    listbox = program.control(main, "list", "Lista plików do połączenia")
    entries = lambda: [ui.name(item) for item in ui.children(listbox)]  # noqa: E731
    program.until(lambda: entries() == parts, lambda: "the list %r (it shows %r)" % (parts, entries()))
    # 120000 + 120000 + 67200 bytes are exactly 300 KB (the session's locale writes a point).
    program.control(main, "label", "Ilość plików : 3  Łączny rozmiar : 300.00 KB")
    output = program.control(main, "text", "Nazwa pliku wyjściowego")
    check(ui.text(output) == name, "the suggested output name is %r, expected %r" % (ui.text(output), name))
    target = os.path.join(folder, name)
    check(not os.path.exists(target), "the output exists before the join")

    join = program.control(main, "push button", "Połącz pliki")
    check(ui.enabled(join), "'Połącz pliki' is disabled with a series listed")
    ui.press(join)
    answer_box(program, "Zakończono łączenie plików")
    check(os.path.exists(target), "the join wrote no %s" % target)
    joined = read(target)
    check(len(joined) == len(original), "the joined file has %d bytes, the original %d" % (len(joined), len(original)))
    check(joined == original, "the joined file differs from the original")
    for part, start in zip(parts, (0, 120000, 240000)):
        check(read(part) == original[start:start + 120000], "the join changed its part %s" % part)


def split_file(program, folder):
    """A file chosen in the real open dialog, planned as 4 parts with Enter, split beside itself."""
    name = "zdjęcia z gór.tar"
    source = os.path.join(folder, name)
    original = random_file(source, 1_000_001, seed=2)
    main = program.window(TITLE)

    ui.press(program.control(main, "page tab", "Dzielenie plików"))
    choose = program.control(main, "push button", "Wybierz", description_text="Wybierz plik do podzielenia")
    before = {ui.name(w) for w in program.windows()}
    ui.press(choose)

    # The real open dialog: the full path typed into its file name field, then accepted.
    dialog = ui.wait_for(lambda: next((w for w in program.windows()
                                       if ui.role(w) == "dialog" and ui.name(w) not in before), None),
                         "the open dialog")
    check(ui.name(dialog) == "Open", "the open dialog is titled %r" % ui.name(dialog))
    title = ui.name(dialog)
    field = program.control(dialog, "text")
    ui.set_text(field, source)
    program.wait_text(field, source, "the dialog's file name field to show")
    accept = program.control(dialog, "push button", "Open")
    program.wait_enabled(accept, "the dialog's Open button")
    ui.press(accept)
    program.no_window(title)

    edit1 = program.control(main, "text", "Plik do podzielenia")
    program.wait_text(edit1, name, "the chosen file's name")
    check(ui.description(edit1) == source, "the chosen file's hint is %r, expected %r" % (ui.description(edit1), source))
    program.control(main, "label", "Rozmiar : 976.56 KB (1000001 B)")
    edit2 = program.control(main, "text", "Katalog wyjściowy")
    check(ui.text(edit2) == folder + "/", "the output folder is %r, expected %r" % (ui.text(edit2), folder + "/"))

    # Four parts: the number typed and Enter pressed in the field re-plans 250001 bytes a part.
    count = program.control(main, "text", "Ilość części")
    program.wait_enabled(count, "the number of parts")
    information = program.control(main, "panel", "Informacje : ")
    labels = lambda: [ui.name(acc) for acc in ui.children(information)]  # noqa: E731
    check(labels() == ["Ilość plików :", "1", "po :", "1000001 B"], "the plan of one part shows %r" % labels())
    ui.set_text(count, "4")
    program.wait_text(count, "4", "the number of parts")
    ui.focus(count)
    program.key_in(main, "Return")
    planned = ["Ilość plików :", "4", "po :", "250001 B"]
    program.until(lambda: labels() == planned, lambda: "the plan %r (it shows %r)" % (planned, labels()))

    ui.press(program.control(main, "push button", "Podziel plik"))
    answer_box(program, "Zakończono dzielenie plików")
    made = sorted(f for f in os.listdir(folder) if f != name)
    expected = ["%s.%03d" % (name, n) for n in (1, 2, 3, 4)]
    check(made == expected, "the split made %r, expected %r" % (made, expected))
    sizes = [os.path.getsize(os.path.join(folder, f)) for f in made]
    check(sizes == [250001, 250001, 250001, 249998], "the parts have %r bytes" % sizes)
    joined = b"".join(read(os.path.join(folder, f)) for f in made)
    check(joined == original, "the parts put together differ from the source")
    check(read(source) == original, "the split changed its source")


def stop_a_split(program, folder):
    """The split planned before, started again and stopped by its own button, which reads
    "Przerwij" while the split runs: the folder is left exactly as it was."""
    main = program.window(TITLE)
    before = {f: read(os.path.join(folder, f)) for f in os.listdir(folder)}
    ui.press(program.control(main, "push button", "Podziel plik"))
    stop = program.control(main, "push button", "Przerwij")
    check(ui.enabled(stop), "'Przerwij' is disabled during the split")
    ui.press(stop)
    answer_box(program, "Przerwano dzielenie plików")
    program.control(main, "push button", "Podziel plik")
    after = {f: read(os.path.join(folder, f)) for f in os.listdir(folder)}
    check(sorted(after) == sorted(before), "the stopped split left %r, before %r" % (sorted(after), sorted(before)))
    check(after == before, "the stopped split changed a file")


def side_windows(program):
    """The about window opens on a click on the speech bubble and closes on a click on it; the
    settings window opens from the cog and closes with Escape."""
    main = program.window(TITLE)
    bubble = program.control(main, "push button", "o programie")
    program.click_on(bubble)
    about = program.window("o programie")
    texts = [ui.name(acc) for acc in ui.walk(about)]
    check(TITLE in texts and "Autor programu :" in texts, "the about window shows %r" % texts)
    x, y, width, height = ui.extents(about)
    check((width, height) == (350, 224), "the about window is %dx%d" % (width, height))
    # Left of the title, above the author: no link there.
    ui.click(x + 20, y + 30)
    program.no_window("o programie")

    cog = program.control(main, "push button", "Ustawienia programu")
    ui.press(cog)
    settings = program.window("Ustawienia programu")
    for caption in ("Przypisz do programu pliki *.001", "Sprawdź na stronie nową wersję"):
        program.control(settings, "push button", caption)
    program.key_in(settings, "Escape")
    program.no_window("Ustawienia programu")
    program.window(TITLE)


def keyboard_only(program, folder):
    """Without a mouse: Tab reaches the file button and Space opens the real open dialog, where the
    file's path is typed; Tab reaches the count box, where the number is typed and Enter plans;
    Tab and Space on the split button split, Enter closes the completion box; Tab and Space on the
    speech bubble open the about window, and Escape closes it. (The session has no window manager:
    the test gives each window the keyboard focus when it appears, as a window manager does.)"""
    name = "film.mkv"
    source = os.path.join(folder, name)
    original = random_file(source, 600_000, seed=3)
    main = program.window(TITLE)

    def focus_on(title):
        window = program.window(title)
        give_focus(ui.wait_for(lambda: window_of(program.pid, title), "the X window %r" % title))
        return window

    focus_on(TITLE)

    def now():
        acc = program.focus_in(main)
        return None if acc is None else (ui.role(acc), ui.name(acc))

    def tab_to(target):
        """Presses Tab until `target` (role, name) has the focus; the controls passed on the way."""
        passed = []
        for _ in range(25):
            here = now()
            if here == target:
                return passed
            passed.append(here)
            program.key_in(main, "Tab")
            program.until(lambda: now() != here, "the focus to move on from %r" % (here,))
        raise UiError("Tab never reached %r (it passed %r)" % (target, passed))

    choose = ("push button", "Wybierz")
    tab_to(choose)
    check(ui.description(program.focus_in(main)) == "Wybierz plik do podzielenia",
          "the focused 'Wybierz' is not the file button")
    before = {ui.name(w) for w in program.windows()}
    program.key_in(main, "space")
    dialog = ui.wait_for(lambda: next((w for w in program.windows()
                                       if ui.role(w) == "dialog" and ui.name(w) not in before), None),
                         "the open dialog")
    title = ui.name(dialog)
    focus_on(title)
    field = program.control(dialog, "text")
    program.until(lambda: ui.focused(field), "the dialog's file name field to have the focus")
    program.type_in(dialog, source)
    program.wait_text(field, source, "the typed path in the dialog's file name field")
    program.key_in(dialog, "Return")
    program.no_window(title)
    focus_on(TITLE)
    program.wait_text(program.control(main, "text", "Plik do podzielenia"), name, "the chosen file's name")

    # From the file button: the checked mode button, then the count box.
    passed = tab_to(("text", "Ilość części"))
    check(passed == [choose, ("radio button", "Ilości :")], "Tab passed %r on the way to the count box" % passed)
    program.type_in(main, "5")
    program.key_in(main, "Return")
    information = program.control(main, "panel", "Informacje : ")
    labels = lambda: [ui.name(acc) for acc in ui.children(information)]  # noqa: E731
    planned = ["Ilość plików :", "5", "po :", "120000 B"]
    program.until(lambda: labels() == planned, lambda: "the plan %r (it shows %r)" % (planned, labels()))

    passed = tab_to(("push button", "Podziel plik"))
    check(passed == [("text", "Ilość części"), ("text", "Katalog wyjściowy"), choose],
          "Tab passed %r on the way to the split button" % passed)
    program.key_in(main, "space")
    box = focus_on("Informacja")
    program.key_in(box, "Return")
    program.no_window("Informacja")
    focus_on(TITLE)
    made = sorted(f for f in os.listdir(folder) if f != name)
    check(made == ["%s.%03d" % (name, n) for n in range(1, 6)], "the split made %r" % made)
    check(b"".join(read(os.path.join(folder, f)) for f in made) == original, "the parts differ from the source")

    # The pictures come last: the split button, the cog, then the speech bubble.
    passed = tab_to(("push button", "o programie"))
    check(passed[-2:] == [("push button", "Podziel plik"), ("push button", "Ustawienia programu")],
          "Tab passed %r on the way to the speech bubble" % passed)
    program.key_in(main, "space")
    about = focus_on("o programie")
    program.key_in(about, "Escape")
    program.no_window("o programie")
    program.window(TITLE)


def close_program(program, process):
    """Asked to close as a desktop asks, the window closes and the program ends with exit code 0."""
    close_window(window_of(process.pid, TITLE))
    try:
        code = process.wait(timeout=ui.TIMEOUT)
    except subprocess.TimeoutExpired:
        raise UiError("the program did not end after its window was asked to close") from None
    check(code == 0, "the program ended with exit code %d" % code)


def main():
    program_path = os.path.abspath(sys.argv[1])
    # Ended from outside (a time-out): the program and the scratch files go all the same.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    work = tempfile.mkdtemp(prefix="fragmetto-e2e.")
    series = os.path.join(work, "seria")
    splits = os.path.join(work, "podział")
    keyboard = os.path.join(work, "klawiatura")
    os.mkdir(series)
    os.mkdir(splits)
    os.mkdir(keyboard)
    source = os.path.join(work, "oryginał.mp4")
    original = random_file(source, 307200, seed=1)
    # The series is cut by coreutils, not by the program: 120000 + 120000 + 67200 bytes.
    prefix = os.path.join(series, "nagranie z wakacji.mp4.")
    subprocess.run(["split", "-b", "120000", "-d", "-a", "3", "--numeric-suffixes=1", source, prefix], check=True)

    log_path = os.path.join(work, "program.log")
    log = open(log_path, "wb")
    # Every chunk of a run pauses, so that a run lasts long enough to be stopped by hand.
    environment = dict(os.environ, FRAGMETTO_TEST_CHUNK_PAUSE_MS="700")
    process = subprocess.Popen([program_path, prefix + "001"], cwd=work, stdout=log, stderr=subprocess.STDOUT,
                               env=environment)
    journeys = [
        ("join the series given on the command line", lambda: join_series(program, series, original)),
        ("split a file chosen in the open dialog into 4 parts", lambda: split_file(program, splits)),
        ("stop a split by its own button: nothing changes", lambda: stop_a_split(program, splits)),
        ("open and close the about and settings windows", lambda: side_windows(program)),
        ("split with the keyboard alone: open dialog, count box, split, about window",
         lambda: keyboard_only(program, keyboard)),
        ("close the main window: exit code 0", lambda: close_program(program, process)),
    ]
    passed = 0
    try:
        try:
            program = ui.Program(process.pid)
        except Exception:
            program = None
            journeys.insert(0, ("the program appears on the accessibility bus", None))
            print("not ok - the program appears on the accessibility bus")
            traceback.print_exc(file=sys.stdout)
        for title, journey in journeys if program is not None else []:
            try:
                journey()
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
        shutil.rmtree(work, ignore_errors=True)
    # Each journey goes on from where the one before left the program: after a failure, none runs.
    print("%d passed, %d failed" % (passed, len(journeys) - passed))
    return 0 if passed == len(journeys) else 1


if __name__ == "__main__":
    sys.exit(main())
