#!/usr/bin/env python3
"""Holds the code to the library graph of CMakeLists.txt.

Every cadence_library(NAME PLACE... USES LIB...) line declares a library: its folders under src/ (their
own files, not their subfolders') or single headers, and the libraries it may use. This check fails when

  - the declared graph has a circle (two libraries that use each other, directly or through others);
  - a file includes a header of a library its own library may not use (directly or through others);
  - a source file under src/ belongs to no library (a new folder needs its own line);
  - a CADENCE_COMPONENT, CADENCE_STATE_HOOK or CADENCE_CONSOLE_COMMANDS under src/ is not called from the
    start-up lists (src/app/Registration.cpp, src/app/EngineComponents.cpp);
  - a file looks up a level part (a component of the level's libraries with a class-wide `instance`)
    through `Part::instance` outside the part's own library more often than KNOWN_LOOKUPS allows: inside
    a level, parts reach each other through the level's context (src/track/LevelContext.h) and the
    interfaces of src/level/LevelLinks.h, and each library finds its own parts for that context;

and prints each problem with the file, the line and what to do. Run from anywhere:
  scripts/check-layers.py [CHECKOUT]
  scripts/check-layers.py --count-lookups [CHECKOUT]   (the look-ups of level parts outside their own
                                                       library, by file, and nothing checked)
"""
import os
import re
import sys

ARGS = [a for a in sys.argv[1:] if not a.startswith("--")]
COUNT_LOOKUPS = "--count-lookups" in sys.argv[1:]
ROOT = os.path.abspath(ARGS[0] if ARGS else os.path.join(os.path.dirname(__file__), ".."))
SRC = os.path.join(ROOT, "src")

# Wrong-way includes that exist today and are being taken apart: (library, library it includes). Each
# entry is allowed until its last include is gone; then the check asks for the entry to go too, so this
# list only shrinks. Adding to it is not the way to land a change.
KNOWN_WRONG_WAY = set()

# The libraries whose components make up a level. A class of theirs with a class-wide `instance` is a
# level part.
LEVEL_LIBRARIES = ("cadence_gameplay", "cadence_runner", "cadence_track", "cadence_song")

# Look-ups of a level part outside its own library that exist today and are being taken apart:
# (file under src/, part) -> how many. A file may look a part up at most this often; once it does so less,
# the check asks for the entry to be lowered (or to go), so this list only shrinks. Adding to it is not
# the way to land a change: hand the part over in the level's context instead.
KNOWN_LOOKUPS = {
    ("app/Autoplayer.cpp", "BattleManager"): 1,
    ("app/CourseCommand.cpp", "BattleManager"): 1,
    ("app/LevelPlayClock.cpp", "BattleManager"): 1,
    ("app/ScreenDriver.cpp", "BattleManager"): 2,
    ("screens/BattleScreen.cpp", "BattleManager"): 1,
    ("screens/EndScreen.cpp", "BattleManager"): 1,
    ("screens/PausePopup.cpp", "BattleManager"): 1,
    ("screens/PopupMessage.cpp", "PlaybackManager"): 1,
    ("track/LevelContext.cpp", "MusicVisualManager"): 1,
    ("track/LevelContext.cpp", "PlaybackManager"): 1,
}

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


def level_parts(owners):
    """Classes of the level's libraries that keep a class-wide `instance`: {class: library}."""
    parts = {}
    decl = re.compile(r"\bstatic\s+inline\s+engine::Ref<(\w+)>\s+instance\b")
    for rel, lib in owners.items():
        if lib not in LEVEL_LIBRARIES or not rel.endswith(".h"):
            continue
        text = open(os.path.join(SRC, rel), encoding="utf-8", errors="replace").read()
        for m in decl.finditer(text):
            parts[m.group(1)] = lib
    return parts


def strip_comments(line, in_block):
    """The code of one line, without // and /* */ comments and string literals; whether a block
    comment is still open after it."""
    out, i, n = [], 0, len(line)
    while i < n:
        if in_block:
            end = line.find("*/", i)
            if end < 0:
                return "".join(out), True
            i, in_block = end + 2, False
        elif line.startswith("//", i):
            break
        elif line.startswith("/*", i):
            in_block, i = True, i + 2
        elif line[i] == '"':
            j = i + 1
            while j < n and line[j] != '"':
                j += 2 if line[j] == "\\" else 1
            i = j + 1
        else:
            out.append(line[i])
            i += 1
    return "".join(out), in_block


def lookups(owners, parts):
    """Every `Part::instance` outside the part's own library: {(file, part): [line, ...]}."""
    found = {}
    if not parts:
        return found
    use = re.compile(r"\b(" + "|".join(sorted(parts)) + r")::instance\b")
    for rel, lib in sorted(owners.items()):
        in_block = False
        with open(os.path.join(SRC, rel), encoding="utf-8", errors="replace") as fh:
            for lineno, line in enumerate(fh, 1):
                code, in_block = strip_comments(line, in_block)
                for m in use.finditer(code):
                    if parts[m.group(1)] != lib:
                        found.setdefault((rel, m.group(1)), []).append(lineno)
    return found


def lookup_problems(owners):
    parts = level_parts(owners)
    found = lookups(owners, parts)
    problems = []
    for (rel, part), lines in sorted(found.items()):
        allowed = KNOWN_LOOKUPS.get((rel, part), 0)
        if len(lines) > allowed:
            where = ", ".join(str(n) for n in lines)
            problems.append(f"src/{rel}:{lines[-1]}: looks up {part}::instance, a part of {parts[part]}, from "
                            f"{owners[rel]} ({len(lines)} time(s), lines {where}; allowed {allowed}): take it from "
                            f"the level's context (track/LevelContext.h) or a level interface (level/LevelLinks.h)")
    for (rel, part), allowed in sorted(KNOWN_LOOKUPS.items()):
        now = len(found.get((rel, part), []))
        if now < allowed:
            what = "remove the entry" if now == 0 else f"lower it to {now}"
            problems.append(f"scripts/check-layers.py: KNOWN_LOOKUPS allows {allowed} look-up(s) of {part}::instance "
                            f"in src/{rel}, which now has {now}: {what}")
    return problems


def count_lookups(owners):
    parts = level_parts(owners)
    found = lookups(owners, parts)
    by_file = {}
    for (rel, part), lines in found.items():
        by_file.setdefault(rel, []).append((part, len(lines)))
    total = 0
    for rel in sorted(by_file):
        n = sum(c for _, c in by_file[rel])
        total += n
        detail = ", ".join(f"{p} {c}" for p, c in sorted(by_file[rel]))
        print(f"{n:4d}  src/{rel} ({owners[rel]}): {detail}")
    print(f"{total:4d}  look-ups of level parts outside their own library "
          f"({len(parts)} parts: {', '.join(sorted(parts))})")
    return 0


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
    if COUNT_LOOKUPS:
        return count_lookups(owners)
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
    problems.extend(lookup_problems(owners))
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
    print(f"check-layers: no new look-up of a level part outside its library; "
          f"{sum(KNOWN_LOOKUPS.values())} known ones left")
    return 0


if __name__ == "__main__":
    sys.exit(main())
