#!/usr/bin/env python3
"""The layering check: reads the table of libraries in docs/architecture.md
(between the `layers:` markers) and fails when

- a source file includes a header of a library that its own library may not
  use (directly or through the libraries it may use); tests in tests/<folder>/
  count as their folder's library and may include tests/support/ too;
- the table itself has a cycle;
- with --build DIR: a link edge of CMake's graph between two hostbind
  libraries is not allowed by the table, or the graph has a cycle; or a
  headless library's test executable, or its shared library, needs
  gnustep-gui, libX11 or cairo at run time (ldd); a library whose headless
  value is `cairo` may need cairo and libX11 (which cairo brings), never
  gnustep-gui.
"""
import argparse
import os
import re
import subprocess
import sys

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DOC = os.path.join(TOP, "docs", "architecture.md")
SOURCE_ENDINGS = (".h", ".hpp", ".c", ".cc", ".cpp", ".m", ".mm")
GUI_LIBRARIES = ("libgnustep-gui", "libX11", "libcairo")
# What a library marked headless `cairo` may link of those.
CAIRO_LIBRARIES = ("libX11", "libcairo")
INCLUDE = re.compile(r'^\s*#\s*(?:include|import)\s*"([^"]+)"')


def read_table():
    text = open(DOC, encoding="utf-8").read()
    match = re.search(r"<!-- layers: begin -->(.*?)<!-- layers: end -->", text, re.S)
    if not match:
        sys.exit(f"check_layers: no layers table between the markers in {DOC}")
    libraries = {}
    for line in match.group(1).splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) != 4 or cells[0] in ("library", "") or set(cells[0]) <= set("-"):
            continue
        name, folders, uses, headless = cells
        if headless not in ("yes", "no", "cairo"):
            sys.exit(f"check_layers: {name} has the headless value {headless!r} (yes, no or cairo)")
        libraries[name] = {
            "folders": folders.split(),
            "uses": uses.split(),
            "headless": headless in ("yes", "cairo"),
            "cairo": headless == "cairo",
        }
    for name, library in libraries.items():
        for used in library["uses"]:
            if used not in libraries:
                sys.exit(f"check_layers: {name} may use {used}, which the table does not list")
    return libraries


def find_cycle(edges):
    """A cycle of the directed graph as a list of nodes, or None."""
    state = {}
    stack = []

    def visit(node):
        state[node] = "open"
        stack.append(node)
        for nxt in sorted(edges.get(node, ())):
            if state.get(nxt) == "open":
                return stack[stack.index(nxt):] + [nxt]
            if nxt not in state:
                cycle = visit(nxt)
                if cycle:
                    return cycle
        stack.pop()
        state[node] = "done"
        return None

    for node in sorted(edges):
        if node not in state:
            cycle = visit(node)
            if cycle:
                return cycle
    return None


def closure(libraries):
    allowed = {}

    def reach(name):
        if name in allowed:
            return allowed[name]
        found = set()
        for used in libraries[name]["uses"]:
            found.add(used)
            found |= reach(used)
        allowed[name] = found
        return found

    for name in libraries:
        reach(name)
    return allowed


def library_of(path, folder_owner):
    """The library whose folder holds the path (the longest folder wins)."""
    best = None
    for folder, owner in folder_owner.items():
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best[0]):
                best = (folder, owner)
    return best[1] if best else None


def project_files():
    listed = subprocess.run(
        ["git", "ls-files", "--cached", "--others", "--exclude-standard"],
        cwd=TOP, capture_output=True, text=True, check=True).stdout.split("\n")
    return [f for f in listed if f.endswith(SOURCE_ENDINGS) and os.path.isfile(os.path.join(TOP, f))]


def check_includes(libraries, allowed):
    folder_owner = {f: name for name, lib in libraries.items() for f in lib["folders"]}
    failures = []
    for path in project_files():
        is_test = path.startswith("tests/")
        owner = library_of(path[len("tests/"):] if is_test else path, folder_owner)
        if owner is None:
            continue
        with open(os.path.join(TOP, path), encoding="utf-8", errors="replace") as source:
            for number, line in enumerate(source, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                included = match.group(1)
                target = library_of(included, folder_owner)
                if target is None or target == owner or target in allowed[owner]:
                    continue
                failures.append(f"{path}:{number}: includes \"{included}\" ({target}), "
                                f"which {owner} may not use")
    return failures


def check_graph(build, libraries, allowed):
    graph_dir = os.path.join(build, "graph")
    os.makedirs(graph_dir, exist_ok=True)
    dot = os.path.join(graph_dir, "hostbind.dot")
    subprocess.run(["cmake", "-S", TOP, "-B", build, f"--graphviz={dot}"],
                   check=True, capture_output=True)
    names = {}
    edges = {}
    with open(dot, encoding="utf-8") as graph:
        for line in graph:
            node = re.match(r'\s*"(node\d+)"\s*\[\s*label\s*=\s*"([^"]+)"', line)
            if node:
                names[node.group(1)] = node.group(2)
                continue
            edge = re.match(r'\s*"(node\d+)"\s*->\s*"(node\d+)"', line)
            if edge:
                edges.setdefault(edge.group(1), set()).add(edge.group(2))
    failures = []
    ours = {}
    for source, targets in edges.items():
        a = names.get(source, "")
        for target in targets:
            b = names.get(target, "")
            if a in libraries and b.startswith("hostbind_"):
                ours.setdefault(a, set()).add(b)
                if b not in libraries:
                    failures.append(f"link: {a} -> {b}: {b} is not in the layers table")
                elif b != a and b not in allowed[a]:
                    failures.append(f"link: {a} -> {b}, which the layers table does not allow")
    cycle = find_cycle(ours)
    if cycle:
        failures.append("link cycle: " + " -> ".join(cycle))
    return failures


def elf_files(build, names):
    for root, _, files in os.walk(build):
        for name in files:
            if name in names:
                path = os.path.join(root, name)
                with open(path, "rb") as f:
                    if f.read(4) == b"\x7fELF":
                        yield path


def check_headless(build, libraries):
    wanted = {}
    for name, library in libraries.items():
        if library["headless"]:
            short = name[len("hostbind_"):]
            wanted[f"{short}_tests"] = name
            wanted[f"lib{name}.so"] = name
    failures = []
    checked = 0
    for path in elf_files(build, set(wanted)):
        checked += 1
        needed = subprocess.run(["ldd", path], capture_output=True, text=True).stdout
        allowed = CAIRO_LIBRARIES if libraries[wanted[os.path.basename(path)]]["cairo"] else ()
        for gui in GUI_LIBRARIES:
            if gui in allowed:
                continue
            if re.search(rf"\b{re.escape(gui)}[.-]", needed):
                failures.append(f"{os.path.relpath(path, build)} ({wanted[os.path.basename(path)]}, headless) "
                                f"needs {gui}")
    if checked == 0:
        failures.append(f"no test executable of a headless library found under {build}")
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", help="a configured and built build folder: check link edges and ldd too")
    args = parser.parse_args()

    libraries = read_table()
    allowed = closure(libraries)
    failures = []
    cycle = find_cycle({name: set(lib["uses"]) for name, lib in libraries.items()})
    if cycle:
        failures.append("the layers table has a cycle: " + " -> ".join(cycle))
    failures += check_includes(libraries, allowed)
    if args.build:
        build = os.path.abspath(args.build)
        failures += check_graph(build, libraries, allowed)
        failures += check_headless(build, libraries)
    for failure in failures:
        print(failure, file=sys.stderr)
    if failures:
        print(f"check_layers: {len(failures)} violation(s)", file=sys.stderr)
        return 1
    print("check_layers: the layers hold" + (" (includes, links, headless executables)" if args.build else " (includes)"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
