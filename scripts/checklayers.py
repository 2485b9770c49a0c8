#!/usr/bin/env python3
"""Fails when a library under src/ includes a header of a target it does not link, links a
target listed after it in src/CMakeLists.txt (dependencies point down the folder list only), or
links a target none of its files includes a header of."""
import pathlib
import re
import sys

root = pathlib.Path(__file__).resolve().parent.parent
src = root / "src"
order_text = (src / "CMakeLists.txt").read_text()
order = re.search(r"foreach\(dir\s+([^)]*)\)", order_text).group(1).split()

links = {}
for folder in order:
    text = (src / folder / "CMakeLists.txt").read_text()
    found = set()
    for call in re.findall(r"target_link_libraries\(\s*vimbrel_(\w+)([^)]*)\)", text):
        if call[0] == folder:
            found |= set(re.findall(r"\bvimbrel_(\w+)", call[1])) - {"options"}
    links[folder] = found


def reach(folder, seen=None):
    seen = set() if seen is None else seen
    for target in links.get(folder, ()):
        if target not in seen:
            seen.add(target)
            reach(target, seen)
    return seen


problems = []
for index, folder in enumerate(order):
    for target in links[folder]:
        if target not in order[:index]:
            problems.append(f"src/{folder} links vimbrel_{target}, which is not above it")
    allowed = reach(folder) | {folder}
    used = set()
    for path in sorted((src / folder).rglob("*")):
        if path.suffix not in (".cpp", ".h"):
            continue
        for line_no, line in enumerate(path.read_text().splitlines(), 1):
            m = re.match(r'\s*#\s*include\s+"([^/"]+)/', line)
            if m:
                used.add(m.group(1))
            if m and m.group(1) in order and m.group(1) not in allowed:
                problems.append(
                    f"{path.relative_to(root)}:{line_no}: includes {m.group(1)}/ without linking it")

    for target in sorted(links[folder] - used):
        problems.append(f"src/{folder} links vimbrel_{target} but includes none of its headers")

for problem in problems:
    print(problem)
sys.exit(1 if problems else 0)
