"""Reads the test window's accessibility tree over AT-SPI: the page is a
document labelled "Document" with its description, and the copy button is a
push button that assistive technology can press."""
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def find(node, role):
    if node.get_role_name() == role:
        return node
    for i in range(node.get_child_count()):
        found = find(node.get_child_at_index(i), role)
        if found:
            return found
    return None


desktop = Atspi.get_desktop(0)
document = find(desktop, "document text")
if not document:
    sys.exit("no document in the accessibility tree")
if document.get_name() != "Document" or document.get_description() != "A striped test page":
    sys.exit(f"document reads '{document.get_name()}' / '{document.get_description()}'")
button = find(document, "push button")
if not button or button.get_name() != "Copy code":
    sys.exit("no 'Copy code' button inside the document")
if not Atspi.Action.do_action(button, 0):
    sys.exit("the button could not be pressed")
