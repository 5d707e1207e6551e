"""Drives a running program through the accessibility bus (AT-SPI), as an assistive tool does:
controls are found by role and name, read through their names and texts, and worked through
their actions, their editable texts, and keys and clicks sent by the bus's device controller."""
import os
import time

import gi

gi.require_version("Atspi", "2.0")
import pyatspi  # noqa: E402
from gi.repository import Atspi  # noqa: E402

# Generous: a loaded machine may be slow, but a control that never comes must still end the run.
TIMEOUT = float(os.environ.get("E2E_TIMEOUT", "30"))

# A call into the program may wait while it is busy serving a run.
Atspi.set_timeout(15000, 30000)


class UiError(AssertionError):
    pass


def role(acc):
    try:
        return acc.getRoleName()
    except Exception:  # the object went away
        return ""


def name(acc):
    try:
        return acc.name or ""
    except Exception:
        return ""


def description(acc):
    try:
        return acc.description or ""
    except Exception:
        return ""


def states(acc):
    try:
        return set(acc.getState().getStates())
    except Exception:
        return set()


def showing(acc):
    return pyatspi.STATE_SHOWING in states(acc)


def enabled(acc):
    return pyatspi.STATE_ENABLED in states(acc)


def children(acc):
    try:
        count = acc.childCount
    except Exception:
        return []
    result = []
    for i in range(count):
        try:
            child = acc.getChildAtIndex(i)
        except Exception:
            child = None
        if child is not None:
            result.append(child)
    return result


def walk(acc):
    yield acc
    for child in children(acc):
        yield from walk(child)


def text(acc):
    """The text of a text control, the name of anything else."""
    try:
        t = acc.queryText()
    except NotImplementedError:
        return name(acc)
    return t.getText(0, t.characterCount)


def actions(acc):
    try:
        a = acc.queryAction()
    except NotImplementedError:
        return []
    return [a.getName(i) for i in range(a.nActions)]


def extents(acc):
    """(x, y, width, height) on the screen."""
    box = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def describe(acc):
    return "%s %r" % (role(acc), name(acc))


def wait_for(condition, what, timeout=TIMEOUT, interval=0.05):
    """Polls `condition` until it gives something true and returns that; fails naming `what`
    (a text, or a callable giving one, for a message that tells what was seen instead)."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = condition()
            if value:
                return value
        except Exception as error:  # a control may vanish while it is looked at
            last_error = error
        if time.monotonic() > deadline:
            message = what() if callable(what) else what
            raise UiError("timed out waiting for %s%s" % (message, "" if last_error is None else " (%s)" % last_error))
        time.sleep(interval)


def press(acc, action="Press"):
    """Runs the control's action, as a screen reader's 'activate' does."""
    names = actions(acc)
    if action not in names:
        raise UiError("%s offers no %r action (it has %s)" % (describe(acc), action, names))
    if not acc.queryAction().doAction(names.index(action)):
        raise UiError("%s refused its %r action" % (describe(acc), action))


def set_text(acc, value):
    """Replaces the text of an editable field."""
    if not acc.queryEditableText().setTextContents(value):
        raise UiError("%s refused the text %r" % (describe(acc), value))


def focus(acc):
    if not acc.queryComponent().grabFocus():
        raise UiError("%s refused the focus" % describe(acc))


KEYSYMS = {"Return": 0xFF0D, "Escape": 0xFF1B, "Tab": 0xFF09, "space": 0x0020, "Up": 0xFF52, "Down": 0xFF54}


def key(keysym_name):
    """Presses and releases one key through the bus's device controller."""
    pyatspi.Registry.generateKeyboardEvent(KEYSYMS[keysym_name], None, pyatspi.KEY_SYM)


def type_text(text):
    """Types `text` key by key through the bus's device controller."""
    pyatspi.Registry.generateKeyboardEvent(0, text, pyatspi.KEY_STRING)


def focused(acc):
    return pyatspi.STATE_FOCUSED in states(acc)


def move(x, y):
    pyatspi.Registry.generateMouseEvent(x, y, pyatspi.MOUSE_ABS)


def click(x, y):
    """A left click at a screen position through the bus's device controller."""
    move(x, y)
    pyatspi.Registry.generateMouseEvent(x, y, pyatspi.MOUSE_B1C)


def centre(acc):
    x, y, width, height = extents(acc)
    return x + width // 2, y + height // 2


class Program:
    """One running program, found on the accessibility bus by its process id."""

    def __init__(self, pid):
        self.pid = pid
        self.desktop = pyatspi.Registry.getDesktop(0)
        self.app = wait_for(self._find_app, "process %d on the accessibility bus" % pid)

    def _find_app(self):
        self.desktop.clear_cache()
        for app in children(self.desktop):
            try:
                if app.get_process_id() == self.pid:
                    return app
            except Exception:
                pass
        return None

    def refresh(self):
        # Read everything afresh: names, texts and states change while the program runs.
        self.app.clear_cache()

    def until(self, condition, what, timeout=TIMEOUT):
        """wait_for, reading the program afresh before each look."""
        def look():
            self.refresh()
            return condition()
        return wait_for(look, what, timeout)

    def windows(self):
        self.refresh()
        return children(self.app)

    def window(self, title, timeout=TIMEOUT):
        return wait_for(lambda: next((w for w in self.windows() if name(w) == title), None),
                        lambda: "a window titled %r (there are %s)" % (title, [describe(w) for w in self.windows()]),
                        timeout)

    def no_window(self, title, timeout=TIMEOUT):
        wait_for(lambda: all(name(w) != title for w in self.windows()), "the window %r to close" % title, timeout)

    def find(self, root, what, match, timeout=TIMEOUT):
        """The first control under `root` that `match` accepts."""
        return self.until(lambda: next((acc for acc in walk(root) if match(acc)), None), what, timeout)

    def control(self, root, role_name, control_name=None, description_text=None, visible=True, timeout=TIMEOUT):
        """A control by role and name (and description); `visible` keeps to what is on screen,
        the current tab."""
        def match(acc):
            return (role(acc) == role_name and (control_name is None or name(acc) == control_name)
                    and (description_text is None or description(acc) == description_text)
                    and (not visible or showing(acc)))
        what = "%s %r%s under %s" % (role_name, control_name,
                                     "" if description_text is None else " (%s)" % description_text, describe(root))
        return self.find(root, what, match, timeout)

    def wait_enabled(self, acc, what):
        self.until(lambda: enabled(acc), "%s to become enabled" % what)

    def wait_text(self, acc, expected, what):
        """Waits until the control shows `expected`; the failure tells what it shows instead."""
        self.until(lambda: text(acc) == expected, lambda: "%s %r (it shows %r)" % (what, expected, text(acc)))

    def key_in(self, window, keysym_name):
        """A key for `window`: the pointer is brought over it first, so that the key reaches it
        whichever window has the X input focus (there is no window manager to give it)."""
        move(*centre(window))
        key(keysym_name)

    def focus_in(self, window):
        """The control of `window` that has the keyboard focus; None if there is none."""
        self.refresh()
        return next((acc for acc in walk(window) if focused(acc) and acc is not window), None)

    def type_in(self, window, text):
        """Types `text` into `window` (the pointer brought over it first, as for key_in)."""
        move(*centre(window))
        type_text(text)

    def click_on(self, acc):
        click(*centre(acc))
