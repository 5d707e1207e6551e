#!/usr/bin/python3
"""Prints the accessible tree of every window of Fragmetto as the accessibility bus (AT-SPI)
shows it, and lists the controls that have no name or cannot be worked through the bus.

    tools/a11y-audit.sh [PROGRAM]

The windows: the main window (both tabs), the settings and about windows, a message box, and
Qt's open, save and folder dialogs, each opened and closed through the bus."""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))

import pyatspi  # noqa: E402

import atspi_ui as ui  # noqa: E402

TITLE = "Fragmetto v1.2.3"

# Roles a user works with: each needs a name and, when enabled, a way to be worked.
CONTROLS = {"push button", "toggle button", "radio button", "check box", "combo box", "text", "password text",
            "spin button", "slider", "list", "tree", "table", "link", "page tab", "menu item", "list item",
            "table cell", "scroll bar", "progress bar"}
# Controls worked by their text or selection rather than by an action.
BY_CONTENT = {"text", "list", "tree", "table", "scroll bar", "progress bar", "list item", "table cell"}

findings = []


def relations(acc):
    result = []
    try:
        for relation in acc.getRelationSet():
            kind = str(relation.getRelationType()).split("RELATION_")[-1].split()[0].lower()
            targets = [ui.name(relation.getTarget(i)) for i in range(relation.getNTargets())]
            result.append("%s%s" % (kind, targets))
    except Exception:
        pass
    return result


def interfaces(acc):
    try:
        return acc.get_interfaces()
    except Exception:
        return []


def dump(window, heading):
    print("\n== %s ==" % heading)
    seen = set()

    def visit(acc, depth, parent_role=""):
        role = ui.role(acc)
        name = ui.name(acc)
        states = ui.states(acc)
        flags = "".join(mark for mark, state in (("E", pyatspi.STATE_ENABLED), ("F", pyatspi.STATE_FOCUSABLE),
                                                 ("S", pyatspi.STATE_SHOWING), ("*", pyatspi.STATE_FOCUSED))
                        if state in states)
        line = "%s%s %r [%s]" % ("  " * depth, role, name, flags)
        description = ui.description(acc)
        if description:
            line += " description=%r" % description
        if "Text" in interfaces(acc) and role not in ("label",):
            line += " text=%r" % ui.text(acc)
        if "Value" in interfaces(acc):
            value = acc.queryValue()
            line += " value=%g of %g..%g" % (value.currentValue, value.minimumValue, value.maximumValue)
        acts = ui.actions(acc)
        if acts:
            line += " actions=%s" % acts
        rels = [r for r in relations(acc) if not r.startswith("controller_for")]
        if rels:
            line += " relations=%s" % rels
        print(line)
        key = (heading, role, name, depth)
        if role == "list" and parent_role == "combo box":
            pass  # the drop-down list of a combo box: Qt's, named by the combo box
        elif role in CONTROLS and key not in seen:
            seen.add(key)
            where = "%s: %s" % (heading, ui.describe(acc))
            if not name:
                findings.append("%s has no name" % where)
            enabled = pyatspi.STATE_ENABLED in states
            if enabled and role not in BY_CONTENT and not [a for a in acts if a != "SetFocus"]:
                findings.append("%s cannot be worked: no action" % where)
        elif role in ("image", "label", "icon") and not name and pyatspi.STATE_SHOWING in states:
            findings.append("%s: an unnamed %s (a picture or text nobody can read)" % (heading, role))
        for child in ui.children(acc):
            visit(child, depth + 1, role)

    visit(window, 0)


def new_dialog(program, before):
    return ui.wait_for(lambda: next((w for w in program.windows() if ui.name(w) not in before), None),
                       "a new window")


def cancel(program, dialog):
    title = ui.name(dialog)
    ui.press(program.control(dialog, "push button", "Cancel"))
    program.no_window(title)


def main():
    program_path = sys.argv[1]
    work = tempfile.mkdtemp(prefix="fragmetto-a11y.")
    with open(os.path.join(work, "film.avi"), "wb") as f:
        f.write(os.urandom(300000))
    for n in (1, 2, 3):
        with open(os.path.join(work, "film.avi.%03d" % n), "wb") as f:
            f.write(os.urandom(100000))
    open(os.path.join(work, "pusty.txt"), "wb").close()
    process = subprocess.Popen([program_path, os.path.join(work, "film.avi.001")], cwd=work,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        program = ui.Program(process.pid)
        main_window = program.window(TITLE)
        program.control(main_window, "list item", os.path.join(work, "film.avi.003"))
        dump(main_window, "main window, joining tab with a series")

        before = {ui.name(w) for w in program.windows()}
        ui.press(program.control(main_window, "push button", "Dodaj pliki do listy"))
        dump(new_dialog(program, before), "open dialog (Dodaj pliki do listy)")
        cancel(program, new_dialog(program, before))

        ui.press(program.control(main_window, "push button", "Wybierz", "Wybierz inną nazwę wynikowego pliku"))
        dialog = new_dialog(program, before)
        dump(dialog, "save dialog (Wybierz, output name)")
        cancel(program, dialog)

        ui.press(program.control(main_window, "page tab", "Dzielenie plików"))
        ui.press(program.control(main_window, "push button", "Wybierz", "Wybierz plik do podzielenia"))
        dialog = new_dialog(program, before)
        ui.set_text(program.control(dialog, "text"), os.path.join(work, "pusty.txt"))
        ui.press(program.control(dialog, "push button", "Open"))
        box = program.window("Błąd")
        dump(box, "message box (an empty file chosen)")
        ui.press(program.control(box, "push button", "OK"))
        program.no_window("Błąd")

        ui.press(program.control(main_window, "push button", "Wybierz", "Wybierz plik do podzielenia"))
        dialog = new_dialog(program, before)
        ui.set_text(program.control(dialog, "text"), os.path.join(work, "film.avi"))
        ui.press(program.control(dialog, "push button", "Open"))
        program.no_window(ui.name(dialog))
        program.control(main_window, "text", "Ilość części")
        program.until(lambda: ui.enabled(program.control(main_window, "text", "Ilość części")), "a planned file")
        dump(main_window, "main window, splitting tab with a file chosen")

        ui.press(program.control(main_window, "push button", "Wybierz", "Wybierz katalog wyjściowy"))
        dialog = new_dialog(program, before)
        dump(dialog, "folder dialog (Wybierz, output folder)")
        cancel(program, dialog)

        ui.press(program.control(main_window, "push button", "Ustawienia programu"))
        settings = program.window("Ustawienia programu")
        dump(settings, "settings window")
        program.key_in(settings, "Escape")
        program.no_window("Ustawienia programu")

        ui.press(program.control(main_window, "push button", "o programie"))
        about = program.window("o programie")
        dump(about, "about window")
        x, y, _, _ = ui.extents(about)
        ui.click(x + 20, y + 30)
        program.no_window("o programie")
    finally:
        process.kill()
        process.wait()
        shutil.rmtree(work, ignore_errors=True)

    print("\n== findings: %d ==" % len(findings))
    for finding in findings:
        print("- " + finding)
    return 0


if __name__ == "__main__":
    sys.exit(main())
