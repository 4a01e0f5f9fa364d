#!/usr/bin/env python3
"""Folder = library = layer (docs/layers.md), checked from the sources alone, no build needed.

Fails, naming file and line, on: an include that runs up the order or into a folder outside it;
two libraries that link each other (a cycle in the link graph) or a link up the order; a folder
with more than one library, or a target compiling another folder's files; a library outside
src/platform/**/sdl that links an SDL-backed one, directly or through other libraries.
"""
import os
import re
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
SRC = os.path.join(ROOT, "src")

# Bottom to top. A folder may include and link only folders before it.
ORDER = [
    "platform",  # the shared math types (platform/math), rackline_math
    "platform/physics",
    "platform/services/wire",
    "platform/engine",
    "platform/device",
    "platform/services",
    "platform/rigidbody",
    "platform/adverts",
    "platform/engine/sdl",
    "platform/device/sdl",
    "rules",
    "catalogue",
    "state",
    "match",
    "table/art",
    "table/sound",
    "table",
    "accounts",
    "ui",
    "config",
    "shop",
    "friends",
    "scenes",
    "app",
]

RANK = {folder: i for i, folder in enumerate(ORDER)}
SOURCE_EXT = (".h", ".hpp", ".cpp", ".cc", ".h.in")
errors = []


def rel(path):
    return os.path.relpath(path, ROOT)


def error(where, message):
    errors.append(f"{where}: {message}")


def folders_with_cmake():
    found = set()
    for root, dirs, files in os.walk(SRC):
        dirs.sort()
        if "CMakeLists.txt" in files and root != SRC:
            found.add(os.path.relpath(root, SRC).replace(os.sep, "/"))
    return found


UNITS = folders_with_cmake()


def unit_of(path):
    """The folder (one with a CMakeLists.txt) a path under src/ belongs to, or None."""
    p = os.path.relpath(os.path.normpath(path), SRC).replace(os.sep, "/")
    if p.startswith(".."):
        return None
    d = os.path.dirname(p)
    while d:
        if d in UNITS:
            return d
        d = os.path.dirname(d)
    return None


# ---- CMake: targets, their sources and links ----------------------------------------------

def cmake_commands(path):
    """(name, args, line) for each command of a CMakeLists.txt."""
    text = open(path, encoding="utf-8").read()
    out, i, line, n = [], 0, 1, len(text)
    while i < n:
        c = text[i]
        if c == "\n":
            line += 1
            i += 1
        elif c == "#":
            while i < n and text[i] != "\n":
                i += 1
        elif c.isalpha() or c == "_":
            m = re.compile(r"[A-Za-z_][A-Za-z0-9_]*\s*\(").match(text, i)
            if not m:
                i += 1
                continue
            name, start = m.group(0).split("(")[0].strip().lower(), line
            i = m.end()
            args, cur, depth = [], "", 1
            while i < n and depth:
                c = text[i]
                if c == '"':
                    j = i + 1
                    while j < n and text[j] != '"':
                        j += 2 if text[j] == "\\" else 1
                    cur += text[i + 1:j]
                    line += text[i:j].count("\n")
                    i = j + 1
                    continue
                if c == "#" and not cur:
                    while i < n and text[i] != "\n":
                        i += 1
                    continue
                if c == "(":
                    depth += 1
                elif c == ")":
                    depth -= 1
                    if not depth:
                        break
                if c.isspace():
                    if cur:
                        args.append(cur)
                    cur = ""
                    line += c == "\n"
                else:
                    cur += c
                i += 1
            if cur:
                args.append(cur)
            out.append((name, args, start))
            i += 1
        else:
            i += 1
    return out


def cmake_files():
    for top in ("src", "tests", "bench", "server"):
        for root, dirs, files in os.walk(os.path.join(ROOT, top)):
            dirs.sort()
            if "CMakeLists.txt" in files:
                yield os.path.join(root, "CMakeLists.txt")


LIB_WORDS = {"STATIC", "SHARED", "OBJECT", "INTERFACE", "MODULE", "EXCLUDE_FROM_ALL"}
SCOPE_WORDS = {"PUBLIC", "PRIVATE", "INTERFACE", "LINK_PUBLIC", "LINK_PRIVATE", "LINK_INTERFACE_LIBRARIES"}

targets = {}  # name -> dict(kind, file, line, dir, sources)
links = []    # (from, to, file, line)
for cm in cmake_files():
    here = os.path.dirname(cm)

    def expand(word):
        word = word.replace("${CMAKE_SOURCE_DIR}", ROOT).replace("${PROJECT_SOURCE_DIR}", ROOT)
        return word.replace("${CMAKE_CURRENT_SOURCE_DIR}", here)

    for name, args, line in cmake_commands(cm):
        if name in ("add_library", "add_executable") and args:
            if "IMPORTED" in args or "ALIAS" in args:
                continue
            rest = [a for a in args[1:] if a not in LIB_WORDS]
            targets[args[0]] = dict(kind="library" if name == "add_library" else "executable",
                                    file=cm, line=line, dir=here, sources=[(expand(a), line) for a in rest])
        elif name == "target_sources" and args:
            targets.setdefault(args[0], dict(kind="?", file=cm, line=line, dir=here, sources=[]))
            targets[args[0]]["sources"] += [(expand(a), line) for a in args[1:] if a not in SCOPE_WORDS]
        elif name == "target_link_libraries" and args:
            for a in args[1:]:
                if a not in SCOPE_WORDS:
                    links.append((args[0], a, cm, line))

links = [(a, b, f, l) for a, b, f, l in links if a in targets and b in targets]


def target_unit(name):
    return unit_of(targets[name]["file"])


def sdl_backed(name):
    u = target_unit(name)
    return u is not None and u.startswith("platform/") and u.endswith("/sdl")


# Each folder one library, each library one folder.
libraries_in = {}
for name, t in targets.items():
    unit = target_unit(name)
    if unit is None:
        continue
    if t["kind"] == "library":
        libraries_in.setdefault(unit, []).append(name)
    for src, line in t["sources"]:
        if "$" in src or not src.endswith(SOURCE_EXT):
            continue
        path = src if os.path.isabs(src) else os.path.join(t["dir"], src)
        if unit_of(path) != unit:
            error(f"{rel(t['file'])}:{line}", f"{name} compiles {rel(path)}, a file of another folder")
for unit, names in sorted(libraries_in.items()):
    if len(names) > 1:
        first = targets[names[1]]
        error(f"{rel(first['file'])}:{first['line']}",
              f"src/{unit} holds more than one library: {', '.join(names)}")

for unit in sorted(UNITS):
    if unit not in RANK:
        error(f"src/{unit}/CMakeLists.txt:1", f"src/{unit} is not in the layer order (docs/layers.md)")

# Links go down; none links an SDL-backed library but the programs.
edges = {}
for a, b, f, l in links:
    edges.setdefault(a, []).append((b, f, l))
    ua, ub = target_unit(a), target_unit(b)
    if ua in RANK and ub in RANK and ua != ub and RANK[ub] > RANK[ua]:
        error(f"{rel(f)}:{l}", f"{a} (src/{ua}) links {b} (src/{ub}), a higher layer")
    if targets[a]["kind"] == "library" and sdl_backed(b) and not sdl_backed(a):
        error(f"{rel(f)}:{l}", f"{a} links the SDL-backed {b}; only programs (the app, tests) may")

for name in sorted(targets):
    if targets[name]["kind"] != "library" or sdl_backed(name):
        continue
    # Through other libraries: the first path found to an SDL-backed one.
    seen, stack = {name}, [(name, [])]
    while stack:
        cur, path = stack.pop()
        for dep, f, l in edges.get(cur, []):
            if dep in seen or targets[dep]["kind"] != "library":
                continue
            seen.add(dep)
            if sdl_backed(dep) and path:
                chain = " -> ".join([name] + [p for p, _, _ in path] + [dep])
                error(f"{rel(path[0][1])}:{path[0][2]}", f"{name} reaches the SDL-backed {dep}: {chain}")
            stack.append((dep, path + [(dep, f, l)]))

# Cycles (Tarjan's strongly connected components).
index, low, on, stack, comps, counter = {}, {}, set(), [], [], [0]


def strong(v):
    index[v] = low[v] = counter[0]
    counter[0] += 1
    stack.append(v)
    on.add(v)
    for w, _, _ in edges.get(v, []):
        if w not in index:
            strong(w)
            low[v] = min(low[v], low[w])
        elif w in on:
            low[v] = min(low[v], index[w])
    if low[v] == index[v]:
        comp = []
        while True:
            w = stack.pop()
            on.discard(w)
            comp.append(w)
            if w == v:
                break
        if len(comp) > 1 or any(w == v for w, _, _ in edges.get(v, [])):
            comps.append(sorted(comp))


sys.setrecursionlimit(10000)
for v in sorted(targets):
    if v not in index:
        strong(v)
for comp in comps:
    inside = [(a, b, f, l) for a in comp for b, f, l in edges.get(a, []) if b in comp]
    where = ", ".join(f"{rel(f)}:{l} ({a} -> {b})" for a, b, f, l in inside)
    error(f"{rel(inside[0][2])}:{inside[0][3]}", f"link cycle between {', '.join(comp)}: {where}")

# ---- Includes ------------------------------------------------------------------------------

INCLUDE = re.compile(r'\s*#\s*include\s*"([^"]+)"')
crossings = 0
for root, dirs, files in os.walk(SRC):
    dirs.sort()
    for fname in sorted(files):
        if not fname.endswith(SOURCE_EXT):
            continue
        path = os.path.join(root, fname)
        unit = unit_of(path)
        for number, text in enumerate(open(path, encoding="utf-8", errors="replace"), 1):
            m = INCLUDE.match(text)
            if not m:
                continue
            inc = m.group(1)
            where = f"{rel(path)}:{number}"
            candidates = [os.path.join(SRC, inc), os.path.join(root, inc)]
            target = next((c for c in candidates if os.path.exists(c) or os.path.exists(c + ".in")), None)
            if target is None:
                error(where, f'includes "{inc}", which is no file under src/')
                continue
            to = unit_of(target)
            if to == unit:
                continue
            crossings += 1
            if unit not in RANK:
                error(where, f"src/{unit} is not in the layer order; it includes {inc}")
            elif to not in RANK:
                error(where, f'includes "{inc}" of src/{to}, a folder not in the layer order')
            elif RANK[to] > RANK[unit]:
                error(where, f'src/{unit} includes "{inc}" of src/{to}, a higher layer')

if errors:
    print("layers broken (docs/layers.md):", file=sys.stderr)
    for e in errors:
        print("  " + e, file=sys.stderr)
    sys.exit(1)

print(f"layers: clean ({len(ORDER)} folders in order, {crossings} includes across folders, "
      f"{len(links)} links between targets)")
