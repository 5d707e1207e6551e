"""The program's X windows, for what the accessibility bus does not do: asking a window to close
as a desktop does, and reading the pixels of the screen."""
from Xlib import X, Xatom, display, protocol


def _display():
    return display.Display()


def window_of(pid, title, screen=None):
    """The id of the mapped top-level X window of process `pid` titled `title`; None if there is none."""
    screen = screen or _display()
    pid_atom = screen.intern_atom("_NET_WM_PID")
    name_atom = screen.intern_atom("_NET_WM_NAME")
    utf8 = screen.intern_atom("UTF8_STRING")
    for window in screen.screen().root.query_tree().children:
        try:
            if window.get_attributes().map_state != X.IsViewable:
                continue
            owner = window.get_full_property(pid_atom, Xatom.CARDINAL)
            if owner is None or owner.value[0] != pid:
                continue
            named = window.get_full_property(name_atom, utf8)
            if named is not None and named.value.decode() == title:
                return window.id
        except Exception:  # a window that went away meanwhile
            continue
    return None


def close_window(window_id, screen=None):
    """Asks a window to close the way a desktop does: a WM_DELETE_WINDOW client message."""
    if window_id is None:
        raise AssertionError("no X window to close")
    screen = screen or _display()
    window = screen.create_resource_object("window", window_id)
    protocols = screen.intern_atom("WM_PROTOCOLS")
    delete = screen.intern_atom("WM_DELETE_WINDOW")
    message = protocol.event.ClientMessage(window=window, client_type=protocols,
                                           data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    window.send_event(message, event_mask=0)
    screen.flush()


def frame_geometry(window_id, screen=None):
    """(x, y, width, height) of the window with the frame its window manager put around it: the
    top-level window that holds it, borders included."""
    screen = screen or _display()
    root = screen.screen().root
    window = screen.create_resource_object("window", window_id)
    outer = window
    while True:
        parent = outer.query_tree().parent
        if parent is None or parent.id == root.id:
            break
        outer = parent
    geometry = outer.get_geometry()
    position = outer.translate_coords(root, 0, 0)
    border = geometry.border_width
    return -position.x - border, -position.y - border, geometry.width + 2 * border, geometry.height + 2 * border


def give_focus(window_id, screen=None):
    """Gives a window the keyboard focus, as a window manager does when the window is shown or
    clicked."""
    if window_id is None:
        raise AssertionError("no X window to give the focus to")
    screen = screen or _display()
    window = screen.create_resource_object("window", window_id)
    window.set_input_focus(X.RevertToParent, X.CurrentTime)
    screen.sync()
