#!/usr/bin/env python3
"""Checks that the layers of src/ only look down.

  programs (print, viewer, install) -> screen -> tex -> common -> platform
  platform: term -> console -> host, printer -> host
  host, in rooms by concern:
    frame  (the program frame, the settings and their check)
    -> dos    (the DOS file system: drive map, files, search, device names)
    -> volume (the volume interface and the media files behind it)
    -> codes  (DOS error codes and file attributes)
       text   (code page 437, ASCII)
       sys    (the system-call seam and process-level services: host
               paths, child processes, signals, clock, heap)

Three checks, each over the sources as they are:
  - every #include "..." in src/ names a folder the including folder may use;
  - no units include each other in a circle (a unit is X.h with X.cpp);
  - every target_link_libraries in src/ links only targets of folders below
    its own, and only the printer library links cairo.
Prints each offence and exits 1 when there is one.
Usage: check_layers.py [ROOT]   (ROOT: the repository, by default this
script's parent folder)
"""
import pathlib
import re
import sys

# The rooms of the host library, each with the rooms it may include.
HOST_ROOMS = {
    "platform/host/sys": [],
    "platform/host/text": [],
    "platform/host/codes": [],
    "platform/host/volume": ["platform/host/codes", "platform/host/text", "platform/host/sys"],
    "platform/host/dos": ["platform/host/volume", "platform/host/codes", "platform/host/text", "platform/host/sys"],
    "platform/host/frame": ["platform/host/dos", "platform/host/volume", "platform/host/codes", "platform/host/text",
                            "platform/host/sys"],
}
# The host library as a whole (its CMakeLists.txt) and every room of it.
HOST = ["platform/host"] + list(HOST_ROOMS)
PLATFORM = HOST + ["platform/console", "platform/printer", "platform/term"]
LIBRARY_PLATFORM = HOST + ["platform/console", "platform/printer"]

# What each folder may include besides itself.
ALLOWED = {
    "platform/host": list(HOST_ROOMS),
    **HOST_ROOMS,
    "platform/console": HOST,
    "platform/printer": HOST,
    "platform/term": HOST + ["platform/console"],
    "common": LIBRARY_PLATFORM,
    "tex": ["common"] + LIBRARY_PLATFORM,
    "screen": ["tex", "common"] + LIBRARY_PLATFORM,
    "print": ["screen", "tex", "common"] + PLATFORM,
    "viewer": ["screen", "tex", "common"] + PLATFORM,
    "install": ["screen", "tex", "common"] + PLATFORM,
}
CAIRO_FOLDER = "platform/printer"

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
LINK = re.compile(r"target_link_libraries\s*\(([^)]*)\)", re.S)
TARGET = re.compile(r"add_(?:library|executable)\s*\(\s*([A-Za-z0-9_.-]+)")


def folder_of(rel):
    """The layer folder of a path below src/ ("platform/term", "screen")."""
    parts = pathlib.PurePosixPath(rel).parts
    if not parts:
        return None
    if parts[0] == "platform":
        if len(parts) > 3 and parts[1] == "host":
            return "platform/host/" + parts[2]
        return "platform/" + parts[1] if len(parts) > 2 else "platform"
    return parts[0] if len(parts) > 1 else None


def check_includes(src, problems):
    units = {}  # unit -> units it includes
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        rel = path.relative_to(src).as_posix()
        own = folder_of(rel)
        if own not in ALLOWED:
            problems.append(f"{rel}: folder {own} has no place in the layers")
            continue
        unit = rel.rsplit(".", 1)[0]
        deps = units.setdefault(unit, set())
        text = path.read_text(encoding="utf-8", errors="replace")
        for line_no, inc in ((text.count("\n", 0, m.start()) + 1, m.group(1)) for m in INCLUDE.finditer(text)):
            target = folder_of(inc)
            if target is None:
                continue  # a header beside the file
            if target != own and target not in ALLOWED[own]:
                problems.append(f"src/{rel}:{line_no}: {own} includes {inc} ({target} is not below it)")
            if (src / inc).exists():
                target_unit = inc.rsplit(".", 1)[0]
                if target_unit != unit:
                    deps.add(target_unit)
    # Circles: a depth-first search over the unit graph.
    state = {}
    stack = []

    def visit(u):
        state[u] = 1
        stack.append(u)
        for v in sorted(units.get(u, ())):
            if state.get(v) == 1:
                cycle = stack[stack.index(v):] + [v]
                problems.append("units include each other in a circle: " + " -> ".join(cycle))
            elif v not in state:
                visit(v)
        stack.pop()
        state[u] = 2

    for u in sorted(units):
        if u not in state:
            visit(u)


def check_links(src, problems):
    folder_of_target = {}
    lists = sorted(src.rglob("CMakeLists.txt"))
    for lst in lists:
        rel = lst.parent.relative_to(src).as_posix() + "/x"
        for m in TARGET.finditer(lst.read_text()):
            folder_of_target[m.group(1)] = folder_of(rel)
    for lst in lists:
        text = re.sub(r"#.*", "", lst.read_text())
        for m in LINK.finditer(text):
            words = m.group(1).split()
            if not words:
                continue
            name, libs = words[0], [w for w in words[1:] if w not in ("PUBLIC", "PRIVATE", "INTERFACE")]
            own = folder_of_target.get(name)
            where = lst.relative_to(src.parent).as_posix()
            for lib in libs:
                if "cairo" in lib.lower() and own != CAIRO_FOLDER:
                    problems.append(f"{where}: {name} links {lib}; only the printer library links cairo")
                target = folder_of_target.get(lib)
                if own is None or target is None or target == own:
                    continue
                if target not in ALLOWED.get(own, []):
                    problems.append(f"{where}: {name} ({own}) links {lib} ({target} is not below it)")


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    src = root / "src"
    problems = []
    check_includes(src, problems)
    check_links(src, problems)
    for p in problems:
        print(p)
    if problems:
        print(f"layers: {len(problems)} offence(s)")
        return 1
    print("layers: every include and link looks down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
