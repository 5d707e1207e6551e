#!/usr/bin/python3
"""The settings window's association button, pressed in the program as installed from the package:
the package's desktop entry becomes the default application for .001 files in the user's
mimeapps.list, and no user copies of the installed entry, MIME package or icon are written.

    association.py PROGRAM APPLICATION_ID MIME_TYPE [--no-user-copies | --copies-of SHARE]

Without --no-user-copies only the default is judged (the copies are listed all the same). With
--copies-of, the program is one that is not installed (a build's): it writes user copies of the
desktop entry and the MIME package, which must be those of the package unpacked in SHARE, the
entry's Exec and TryExec lines naming the program.

Runs inside tests/e2e/session.sh (a temporary home and XDG folders), with the package's share
folder in XDG_DATA_DIRS."""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))

import atspi_ui as ui  # noqa: E402
from atspi_ui import UiError  # noqa: E402
from xwindows import close_window, window_of  # noqa: E402

TITLE = "Fragmetto v1.2.3"


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def compare_copies(program_path, application_id, data_home, share):
    """The written MIME package is the installed one; the written entry is the installed one but
    for its Exec and TryExec lines, which name the program."""
    results = []
    package = os.path.join("mime", "packages", application_id + ".xml")
    written, installed = read(os.path.join(data_home, package)), read(os.path.join(share, package))
    results.append(("the written %s is the installed one" % package, written == installed))
    entry = os.path.join("applications", application_id + ".desktop")
    written, installed = read(os.path.join(data_home, entry)), read(os.path.join(share, entry))
    expected = []
    for line in installed.splitlines(keepends=True):
        if line.startswith("Exec="):
            # (a build's path holds nothing that the Exec key would escape)
            _, blank, arguments = line.partition(" ")
            line = 'Exec="%s"%s%s' % (program_path, blank, arguments)
        elif line.startswith("TryExec="):
            line = "TryExec=%s\n" % program_path
        expected.append(line)
    same = written == "".join(expected)
    if not same:
        print("# written:\n%s# installed, the program's path filled in:\n%s" % (written, "".join(expected)))
    results.append(("the written %s is the installed one with Exec and TryExec naming %s" % (entry, program_path),
                    same))
    return results


def main():
    program_path, application_id, mime_type = sys.argv[1:4]
    judge_copies = "--no-user-copies" in sys.argv[4:]
    share = sys.argv[sys.argv.index("--copies-of") + 1] if "--copies-of" in sys.argv[4:] else None
    entry = application_id + ".desktop"
    data_home = os.environ["XDG_DATA_HOME"]
    mimeapps = os.path.join(os.environ["XDG_CONFIG_HOME"], "mimeapps.list")
    process = subprocess.Popen([program_path], stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT)
    results = []
    try:
        program = ui.Program(process.pid)
        main_window = program.window(TITLE)
        ui.press(program.control(main_window, "push button", "Ustawienia programu"))
        settings = program.window("Ustawienia programu")
        ui.press(program.control(settings, "push button", "Przypisz do programu pliki *.001"))
        ui.wait_for(lambda: os.path.exists(mimeapps), "the user's mimeapps.list to be written")
        program.key_in(settings, "Escape")
        program.no_window("Ustawienia programu")
        close_window(window_of(process.pid, TITLE))
        process.wait(timeout=ui.TIMEOUT)

        query = subprocess.run(["xdg-mime", "query", "default", mime_type], capture_output=True, text=True)
        answer = query.stdout.strip()
        results.append(("xdg-mime query default %s answers %s (it answers %r)" % (mime_type, entry, answer),
                        answer == entry))
        copies = [os.path.join(folder, name) for folder, name in (
            ("applications", entry), ("mime/packages", application_id + ".xml"),
            ("icons/hicolor/scalable/apps", application_id + ".svg"))
            if os.path.exists(os.path.join(data_home, folder, name))]
        if share is not None:
            results += compare_copies(program_path, application_id, data_home, share)
        elif judge_copies:
            results.append(("no user copies of the installed files (found %s)" % (copies or "none"), not copies))
        else:
            print("# user copies of the installed files: %s" % (copies or "none"))
    except UiError as error:
        results.append(("the settings window's button in the installed program: %s" % error, False))
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    for text, ok in results:
        print("%s - %s" % ("ok" if ok else "not ok", text))
    failed = sum(1 for _, ok in results if not ok)
    print("%d passed, %d failed" % (len(results) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
