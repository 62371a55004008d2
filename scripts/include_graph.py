#!/usr/bin/env python3
"""The program's include graph between its parts, drawn from the #include lines.

A part is a top-level folder of the code, except that the windows of a folder (the units its
CMakeLists adds to vp_windows, and all of app/) are a part of their own: journal/ holds the
day files and the history window, and only the window may use what the windows are handed.

  include_graph.py          prints which part includes which
  include_graph.py --check  fails, saying why, on a circle between parts, on a window that
                            includes the main window, on a lower layer reaching up, or on Qt
                            below the windows and ui/
  --root DIR                looks at the sources under DIR instead of this checkout
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CODE = ["platform", "store", "journal", "rental", "backup", "shop", "ui",
        "app", "signin", "catalog", "clients", "tools"]
# What a lower layer may include besides itself: arrows point down only.
ALLOWED = {
    "platform": set(),
    "store": {"platform"},
    "ui": {"platform", "store"},
}
MAIN_WINDOW = "app/Procat.h"
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
QT_INCLUDE = re.compile(r'^\s*#\s*include\s+<(Q[A-Za-z]*)>', re.M)
WINDOW_SOURCES = re.compile(r"target_sources\(\s*vp_windows\s+PRIVATE([^)]*)\)")


def window_units():
    """The units (path without extension) that are windows."""
    units = set()
    for folder in CODE:
        cmake = os.path.join(ROOT, folder, "CMakeLists.txt")
        if not os.path.exists(cmake):
            continue
        with open(cmake, encoding="utf-8") as f:
            for match in WINDOW_SOURCES.finditer(f.read()):
                for source in match.group(1).split():
                    units.add(os.path.splitext(f"{folder}/{source}")[0])
    return units


def part_of(path, windows):
    folder = path.split("/", 1)[0]
    if folder == "app" or os.path.splitext(path)[0] in windows:
        return folder + " windows"
    return folder


def sources():
    for folder in CODE:
        for dirpath, _, names in os.walk(os.path.join(ROOT, folder)):
            for name in sorted(names):
                if name.endswith((".h", ".cpp")):
                    full = os.path.join(dirpath, name)
                    yield os.path.relpath(full, ROOT).replace(os.sep, "/"), full


def graph():
    windows = window_units()
    edges = {}    # part -> {part: an example "file -> include"}
    faults = []
    for path, full in sources():
        src = part_of(path, windows)
        edges.setdefault(src, {})
        with open(full, encoding="utf-8") as f:
            text = f.read()
        # Below the windows and their toolkit the program is standard C++.
        if not src.endswith(" windows") and src != "ui":
            for header in QT_INCLUDE.findall(text):
                faults.append(f"{path} includes <{header}>: {src}/ works without Qt")
        for target in INCLUDE.findall(text):
            folder = target.split("/", 1)[0]
            if folder not in CODE:
                continue  # a header of this folder's own tests or a system one
            dst = part_of(target, windows)
            if target == MAIN_WINDOW and not path.startswith("app/"):
                faults.append(f"{path} includes the main window ({target}): hand it what it uses instead")
            if dst != src:
                edges[src].setdefault(dst, f"{path} -> {target}")
            allowed = ALLOWED.get(path.split("/", 1)[0])
            if allowed is not None and folder != path.split("/", 1)[0] and folder not in allowed:
                faults.append(f"{path} includes {target}: {path.split('/', 1)[0]}/ may use only "
                              f"{', '.join(sorted(allowed)) or 'itself'}")
    return edges, faults


def circles(edges):
    """Every circle between parts, each once, as a list of parts."""
    found = []
    seen = set()
    def walk(start, node, trail):
        for nxt in sorted(edges.get(node, {})):
            if nxt == start:
                circle = trail[:]
                key = frozenset(circle)
                if key not in seen:
                    seen.add(key)
                    found.append(circle)
            elif nxt not in trail and nxt > start:
                walk(start, nxt, trail + [nxt])
    for start in sorted(edges):
        walk(start, start, [start])
    return found


def main():
    global ROOT
    if "--root" in sys.argv[1:]:
        ROOT = os.path.abspath(sys.argv[sys.argv.index("--root") + 1])
    edges, faults = graph()
    for circle in circles(edges):
        steps = [edges[a][b] for a, b in zip(circle, circle[1:] + circle[:1])]
        faults.append("a circle between parts: " + " -> ".join(circle + circle[:1]) +
                      " (" + "; ".join(steps) + ")")
    if "--check" in sys.argv[1:]:
        for fault in faults:
            print(fault)
        return 1 if faults else 0
    for part in sorted(edges):
        print(f"{part} -> {', '.join(sorted(edges[part])) or '(nothing)'}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
