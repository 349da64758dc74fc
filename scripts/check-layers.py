#!/usr/bin/env python3
"""Holds the code to the library graph of CMakeLists.txt.

Every cadence_library(NAME PLACE... USES LIB...) line declares a library: its folders under src/ (their
own files, not their subfolders') or single headers, and the libraries it may use. This check fails when

  - the declared graph has a circle (two libraries that use each other, directly or through others);
  - a file includes a header of a library its own library may not use (directly or through others);
  - a source file under src/ belongs to no library (a new folder needs its own line);
  - a CADENCE_COMPONENT, CADENCE_STATE_HOOK or CADENCE_CONSOLE_COMMANDS under src/ is not called from the
    start-up lists (src/app/Registration.cpp, src/app/EngineComponents.cpp);

and prints each problem with the file, the line and what to do. Run from anywhere:
  scripts/check-layers.py [CHECKOUT]
"""
import os
import re
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
SRC = os.path.join(ROOT, "src")

# Wrong-way includes that exist today and are being taken apart: (library, library it includes). Each
# entry is allowed until its last include is gone; then the check asks for the entry to go too, so this
# list only shrinks. Adding to it is not the way to land a change.
KNOWN_WRONG_WAY = set()

KEYWORDS = {"USES", "LINKS", "EXCLUDE"}


def read_libraries():
    text = open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8").read()
    text = re.sub(r"#[^\n]*", "", text)
    libs = {}
    for m in re.finditer(r"\bcadence_library\s*\(([^)]*)\)", text):
        words = m.group(1).split()
        if not words or words[0].startswith("$"):
            continue  # the helper's own definition
        name, places, uses, part = words[0], [], [], None
        for w in words[1:]:
            if w in KEYWORDS:
                part = w
            elif part is None:
                places.append(w)
            elif part == "USES":
                uses.append(w)
        libs[name] = {"places": places, "uses": uses}
    return libs


def find_circle(libs):
    state, stack = {}, []

    def visit(n):
        state[n] = 1
        stack.append(n)
        for u in libs[n]["uses"]:
            if u not in libs:
                continue
            if state.get(u) == 1:
                return stack[stack.index(u):] + [u]
            if u not in state:
                found = visit(u)
                if found:
                    return found
        stack.pop()
        state[n] = 2
        return None

    for n in libs:
        if n not in state:
            found = visit(n)
            if found:
                return found
    return None


def closure(libs, name):
    seen, todo = set(), list(libs[name]["uses"])
    while todo:
        n = todo.pop()
        if n in seen or n not in libs:
            continue
        seen.add(n)
        todo.extend(libs[n]["uses"])
    return seen


def owner_map(libs):
    # A header named on its own belongs to its library even when it stands in another's folder.
    owners, headers = {}, {}
    for name, lib in libs.items():
        for place in lib["places"]:
            path = os.path.join(ROOT, place)
            if place.endswith(".h"):
                headers[os.path.relpath(path, SRC)] = name
            elif os.path.isdir(path):
                for f in os.listdir(path):
                    if f.endswith((".h", ".cpp")) and os.path.isfile(os.path.join(path, f)):
                        owners[os.path.relpath(os.path.join(path, f), SRC)] = name
    owners.update(headers)
    return owners


REGISTRATION_LISTS = ("src/app/Registration.cpp", "src/app/EngineComponents.cpp")
KINDS = {"COMPONENT": "component", "STATE_HOOK": "state_hook", "CONSOLE_COMMANDS": "console_commands"}


def unregistered():
    listed = ""
    for f in REGISTRATION_LISTS:
        path = os.path.join(ROOT, f)
        if os.path.exists(path):
            listed += open(path, encoding="utf-8").read()
    out = []
    macro = re.compile(r"^\s*CADENCE_(COMPONENT|STATE_HOOK|CONSOLE_COMMANDS)\((\w+)\)", re.M)
    for dirpath, _, files in os.walk(SRC):
        for f in sorted(files):
            if not f.endswith(".cpp"):
                continue
            text = open(os.path.join(dirpath, f), encoding="utf-8", errors="replace").read()
            for m in macro.finditer(text):
                fn = f"cadence_register_{KINDS[m.group(1)]}_{m.group(2)}"
                if re.search(r"\b" + fn + r"\(\);", listed) is None:
                    rel = os.path.relpath(os.path.join(dirpath, f), SRC)
                    out.append(f"src/{rel}: {m.group(2)} is never registered: declare and call {fn}() in "
                               f"src/app/Registration.cpp (the engine's own: EngineComponents.cpp)")
    return out


def main():
    libs = read_libraries()
    problems = []
    if not libs:
        print("check-layers: no cadence_library lines in CMakeLists.txt")
        return 1
    circle = find_circle(libs)
    if circle:
        problems.append("the library graph has a circle: " + " -> ".join(circle) +
                        " (a library may not use one that uses it; move what both need below both)")
    owners = owner_map(libs)
    reach = {n: closure(libs, n) for n in libs}
    seen_wrong_way = set()
    include = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
    for dirpath, _, files in os.walk(SRC):
        for f in sorted(files):
            if not f.endswith((".h", ".cpp")):
                continue
            rel = os.path.relpath(os.path.join(dirpath, f), SRC)
            lib = owners.get(rel)
            if lib is None:
                if f.endswith(".cpp"):
                    problems.append(f"src/{rel}: belongs to no library (add a cadence_library line for its folder)")
                continue
            with open(os.path.join(dirpath, f), encoding="utf-8", errors="replace") as fh:
                for lineno, line in enumerate(fh, 1):
                    m = include.match(line)
                    if not m:
                        continue
                    target = owners.get(os.path.normpath(m.group(1)))
                    if target is None or target == lib or target in reach[lib]:
                        continue
                    if (lib, target) in KNOWN_WRONG_WAY:
                        seen_wrong_way.add((lib, target))
                        continue
                    uses = ", ".join(sorted(reach[lib])) or "nothing"
                    problems.append(f"src/{rel}:{lineno}: includes {m.group(1)} of {target}, which {lib} may not use "
                                    f"(it may use: {uses})")
    problems.extend(unregistered())
    for lib, target in sorted(KNOWN_WRONG_WAY - seen_wrong_way):
        problems.append(f"scripts/check-layers.py: {lib} no longer includes {target}: remove the pair from KNOWN_WRONG_WAY")
    for p in problems:
        print(p)
    if problems:
        print(f"check-layers: {len(problems)} problem(s)")
        return 1
    if KNOWN_WRONG_WAY:
        print(f"check-layers: {len(libs)} libraries, no new wrong-way include; {len(KNOWN_WRONG_WAY)} known ones left")
    else:
        print(f"check-layers: {len(libs)} libraries, every include goes down the graph")
    return 0


if __name__ == "__main__":
    sys.exit(main())
