"""Prints, as JSON, the accessibility tree that a process shows on the AT-SPI bus, as a screen
reader reads it: each object's role, name, description, states, the names of the labels that
name it (the "labelled by" relation) and its children.

    /usr/bin/python3 atspi_tree.py PID

Run by Debian's own python3 (python3-pyatspi lives there), in a fresh process for each read
so that nothing comes from a cache. Prints [] while the process has no application there."""

import json
import sys

import pyatspi


def labels(accessible):
    return [relation.getTarget(i).name
            for relation in accessible.getRelationSet()
            if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY
            for i in range(relation.getNTargets())]


def node(accessible, depth=0):
    states = accessible.getState().getStates()
    return {
        "role": accessible.getRoleName(),
        "name": accessible.name or "",
        "description": accessible.description or "",
        "states": sorted(pyatspi.stateToString(s) for s in states),
        "labelled_by": labels(accessible),
        # Application, windows, their controls, and what lies on a panel: deeper lie only the
        # entries of the dialog's lists, many and of no interest here.
        "children": [node(child, depth + 1) for child in accessible if child is not None]
        if depth < 3 else [],
    }


def main():
    pid = int(sys.argv[1])
    desktop = pyatspi.Registry.getDesktop(0)
    apps = [app for app in desktop if app is not None and app.get_process_id() == pid]
    print(json.dumps([node(app) for app in apps], ensure_ascii=False))


if __name__ == "__main__":
    main()
