#!/usr/bin/python3
"""Asks an X window to close the way a desktop does: a WM_DELETE_WINDOW client message."""
import sys

from Xlib import X, display, protocol


def main() -> None:
    screen = display.Display()
    window = screen.create_resource_object("window", int(sys.argv[1], 0))
    protocols = screen.intern_atom("WM_PROTOCOLS")
    delete = screen.intern_atom("WM_DELETE_WINDOW")
    message = protocol.event.ClientMessage(window=window, client_type=protocols,
                                           data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    window.send_event(message, event_mask=0)
    screen.flush()


if __name__ == "__main__":
    main()
