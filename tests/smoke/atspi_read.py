#!/usr/bin/python3
# Reads one thing of an application's accessibility tree over AT-SPI, for startup_smoke, and prints
# it as lines of "role<TAB>name" (names on one line). Nothing printed: the state is not there yet.
#
# Usage: atspi_read.py <pid> windows | focus | controls | texts
#   windows   the application's top-level windows; a message dialog adds its texts after the name
#   focus     the focused object of the page, then its ancestors up to the page's document
#   controls  the focusable controls of the dialog that holds the focus, in the tree's order
#   texts     every name and text inside the dialog that holds the focus
import sys
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

warnings.filterwarnings("ignore")


def one_line(text):
    return " ".join((text or "").split())


def line(obj, *extra):
    print("\t".join([obj.get_role_name(), one_line(obj.get_name()), *extra]))


def children(obj):
    for i in range(obj.get_child_count()):
        child = obj.get_child_at_index(i)
        if child is not None:
            yield child


def descendants(obj):
    for child in children(obj):
        yield child
        yield from descendants(child)


def application(pid):
    desktop = Atspi.get_desktop(0)
    return next((app for app in children(desktop) if app.get_process_id() == pid), None)


def has(obj, state):
    return obj.get_state_set().contains(state)


def document(app):
    frame = next((w for w in children(app) if w.get_role() == Atspi.Role.FRAME), None)
    if frame is None:
        return None
    # The view's document lies a few fillers below the frame.
    stack = [(frame, 0)]
    while stack:
        obj, depth = stack.pop()
        if obj.get_role() == Atspi.Role.DOCUMENT_WEB:
            return obj
        if depth < 6:
            stack.extend((c, depth + 1) for c in children(obj))
    return None


def focused(doc):
    rule = Atspi.MatchRule.new(
        Atspi.StateSet.new([Atspi.StateType.FOCUSED]), Atspi.CollectionMatchType.ALL,
        {}, Atspi.CollectionMatchType.NONE, [], Atspi.CollectionMatchType.NONE,
        [], Atspi.CollectionMatchType.NONE, False)
    found = doc.get_collection_iface().get_matches(rule, Atspi.CollectionSortOrder.CANONICAL, 1,
                                                    True)
    return found[0] if found else None


def enclosing_dialog(obj):
    while obj is not None and obj.get_role() not in (Atspi.Role.DIALOG, Atspi.Role.ALERT):
        if obj.get_role() == Atspi.Role.DOCUMENT_WEB:
            return None
        obj = obj.get_parent()
    return obj


def text_of(obj):
    text = obj.get_text_iface()
    return one_line(text.get_text(0, text.get_character_count())) if text else ""


def main():
    pid, query = int(sys.argv[1]), sys.argv[2]
    Atspi.init()
    # A page behind a modal dialog of WebKit's own answers nothing: give up rather than hang.
    Atspi.set_timeout(1000, 5000)
    app = application(pid)
    if app is None:
        return
    if query == "windows":
        for window in children(app):
            texts = []
            if window.get_role() in (Atspi.Role.ALERT, Atspi.Role.DIALOG):
                texts = [one_line(o.get_name()) for o in descendants(window)
                         if o.get_role() == Atspi.Role.LABEL and o.get_name()]
            line(window, *texts)
        return
    doc = document(app)
    focus = focused(doc) if doc is not None else None
    if focus is None:
        return
    if query == "focus":
        obj = focus
        while obj is not None:
            line(obj)
            if obj.get_role() == Atspi.Role.DOCUMENT_WEB:
                break
            obj = obj.get_parent()
        return
    dialog = enclosing_dialog(focus)
    if dialog is None:
        return
    if query == "controls":
        for obj in descendants(dialog):
            if has(obj, Atspi.StateType.FOCUSABLE) and has(obj, Atspi.StateType.SHOWING):
                line(obj)
    elif query == "texts":
        for obj in descendants(dialog):
            for text in {one_line(obj.get_name()), text_of(obj)}:
                if text:
                    print(text)


if __name__ == "__main__":
    try:
        main()
    except gi.repository.GLib.Error:
        pass  # an object gone or a call timed out: the caller asks again
