#!/usr/bin/env python3
"""The native tree's shape, read from its #include lines and definitions.

Checks, over native/**/*.{h,cpp}:
  1. audio/ (the processor) includes nothing from editor/, bridge/ or export/;
  2. no include circle between units (a unit is X.h with its X.cpp beside it), so no two
     concepts lean on each other;
  3. no file implements another file's class: an out-of-line member definition `Foo::bar (`
     sits in the .cpp named after the header that declares Foo;
  4. no include circle between folders, so the folders stack in layers (codec/ and desktop/
     at the bottom, editor/ at the top).

Usage: include_graph.py [NATIVE_DIR]   (default: ../../native from this file)
       include_graph.py --self-test    (each check must catch a small tree built to break it)
Prints one line per fault and exits 1 when there is any.
"""
import os
import re
import sys
import tempfile

AUDIO_MUST_NOT_INCLUDE = ("editor", "bridge", "export")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
CLASS = re.compile(r"^\s*(?:class|struct)\s+(?:\[\[\w+\]\]\s+)?(\w+)\b[^;]*$", re.M)
# An out-of-line definition at namespace scope: column 0, qualified name, then "(".
DEFINITION = re.compile(r"^(?![\s#/}])[^;{=]*?\b((?:\w+::)+)~?\w+\s*\(", re.M)


def sources(root):
    for folder, _, names in os.walk(root):
        for name in sorted(names):
            if name.endswith((".h", ".cpp")):
                yield os.path.relpath(os.path.join(folder, name), root)


def unit_of(path):
    return os.path.splitext(path)[0]


def resolve(root, including, target):
    beside = os.path.normpath(os.path.join(os.path.dirname(including), target))
    if os.path.exists(os.path.join(root, beside)):
        return beside
    if os.path.exists(os.path.join(root, target)):
        return os.path.normpath(target)
    return None  # a framework or system header


def read(root, path):
    with open(os.path.join(root, path), encoding="utf-8") as f:
        return f.read()


def check(root):
    files = list(sources(root))
    texts = {path: read(root, path) for path in files}
    faults = []

    includes = {path: [] for path in files}
    for path, text in texts.items():
        for target in INCLUDE.findall(text):
            resolved = resolve(root, path, target)
            if resolved is not None:
                includes[path].append(resolved)

    # 1. The processor's folder.
    for path, targets in includes.items():
        if path.split(os.sep)[0] != "audio":
            continue
        for target in targets:
            if target.split(os.sep)[0] in AUDIO_MUST_NOT_INCLUDE:
                faults.append(f"{path} includes {target}: audio/ names nothing of editor/, bridge/ or export/")

    # 2. Circles between units.
    faults += circles(includes, unit_of, "include circle")

    # 3. Definitions in the file named after their class's header.
    declared_in = {}
    for path, text in texts.items():
        if path.endswith(".h"):
            for name in CLASS.findall(text):
                declared_in.setdefault(name, set()).add(unit_of(path))
    for path, text in texts.items():
        if not path.endswith(".cpp"):
            continue
        owners = {next((q for q in qualifiers.split("::") if q in declared_in), None)
                  for qualifiers in DEFINITION.findall(text)}
        for owner in sorted(o for o in owners if o is not None):
            if unit_of(path) not in declared_in[owner]:
                homes = " or ".join(sorted(u + ".cpp" for u in declared_in[owner]))
                faults.append(f"{path} implements {owner}, whose home is {homes}")

    # 4. Circles between folders.
    faults += circles(includes, folder_of, "folder circle")
    return faults


def folder_of(path):
    return path.split(os.sep)[0]


def circles(includes, node_of, label):
    """One fault per circle in the include graph taken between nodes (units or folders)."""
    graph = {}
    for path, targets in includes.items():
        edges = graph.setdefault(node_of(path), set())
        edges.update(node_of(t) for t in targets if node_of(t) != node_of(path))
    state, seen_loops, faults = {}, set(), []

    def visit(node, trail):
        if state.get(node) == "done":
            return
        if state.get(node) == "open":
            loop = trail[trail.index(node):] + [node]
            key = frozenset(loop)
            if key not in seen_loops:
                seen_loops.add(key)
                faults.append(f"{label}: " + " -> ".join(loop))
            return
        state[node] = "open"
        for nxt in sorted(graph.get(node, ())):
            visit(nxt, trail + [node])
        state[node] = "done"

    sys.setrecursionlimit(10000)
    for node in sorted(graph):
        visit(node, [])
    return faults


def self_test():
    broken = {
        "audio/Engine.h": '#pragma once\n#include "editor/Window.h"\nclass Engine\n{\n};\n',
        "editor/Window.h": '#pragma once\n#include "bridge/Router.h"\nclass Window\n{\n};\n',
        "bridge/Router.h": '#pragma once\nclass Router\n{\n    void go();\n};\n',
        "bridge/Router.cpp": '#include "Router.h"\n#include "editor/Window.h"\n',
        "editor/Window.cpp": '#include "Window.h"\n\nvoid Router::go()\n{\n}\n',
    }
    with tempfile.TemporaryDirectory() as root:
        for path, text in broken.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                f.write(text)
        faults = check(root)
    expected = (
        "audio/Engine.h includes editor/Window.h",
        "include circle:",
        "editor/Window.cpp implements Router",
        "folder circle: editor -> bridge -> editor",
    )
    missed = [e for e in expected if not any(f.startswith(e) for f in faults)]
    for e in missed:
        print(f"self-test: a tree built to break it was not caught: {e}")
    return 1 if missed else 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    here = os.path.dirname(os.path.abspath(__file__))
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "native")
    faults = check(os.path.normpath(root))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
