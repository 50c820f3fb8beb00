#!/usr/bin/python3
"""keep-overlays-on-top.py: keeps Pexlor's overlay windows above
every other window of the X display.

On Windows the overlays are topmost windows, which no ordinary window can
cover. Under Wine they are override-redirect X windows raised once when shown;
on a display without a window manager any window that raises itself later
(a browser window asking for the focus, each new window) goes over them.
This watches the stacking and lifts the overlays back on top, in their own
order, whenever another window ends up above one of them. It ends with the
display, or when it is stopped.
"""
import sys

from Xlib import X, display, error

# Wine names each window's X window after its Windows title.
OVERLAY_TITLE = "Pexlor"


def is_overlay(window):
    try:
        attributes = window.get_attributes()
        if not attributes.override_redirect or attributes.map_state != X.IsViewable:
            return False
        return window.get_wm_name() == OVERLAY_TITLE
    except error.XError:
        return False  # gone meanwhile


def is_shown(window):
    try:
        return window.get_attributes().map_state == X.IsViewable
    except error.XError:
        return False


def restack(screen_root):
    """Raises the overlays when a shown window lies above one of them."""
    try:
        windows = screen_root.query_tree().children  # bottom to top
    except error.XError:
        return
    overlays = [index for index, window in enumerate(windows) if is_overlay(window)]
    if not overlays:
        return
    above = [index for index in range(overlays[0] + 1, len(windows))
             if index not in overlays and is_shown(windows[index])]
    if above:
        for index in overlays:  # bottom first, so their own order stays
            try:
                windows[index].raise_window()
            except error.XError:
                pass


def main():
    connection = display.Display()
    # A window that vanishes between the query and the raise is not an error worth dying for.
    connection.set_error_handler(lambda *_: None)
    screen_root = connection.screen().root
    screen_root.change_attributes(event_mask=X.SubstructureNotifyMask)
    restack(screen_root)
    connection.flush()
    while True:
        event = connection.next_event()
        if event.type in (X.ConfigureNotify, X.MapNotify, X.CirculateNotify):
            # One restack for a burst of events.
            while connection.pending_events():
                connection.next_event()
            restack(screen_root)
            connection.flush()


if __name__ == "__main__":
    try:
        main()
    except (error.ConnectionClosedError, KeyboardInterrupt):
        sys.exit(0)
