#!/usr/bin/env python3
"""Every character of the sample lists has a font, and the font comes from one of the packages the
.deb depends on for fonts, so a fresh machine with the package shows no empty boxes.

    fonts-test.py SAMPLES_DIR FONT_PACKAGE...
"""

import subprocess
import sys
from pathlib import Path


def code_points(folder):
    points = set()
    for path in sorted(Path(folder).iterdir()):
        # utf-8-sig: a leading signature is not shown, so it needs no font.
        points |= {ord(c) for c in path.read_text(encoding="utf-8-sig") if c not in "\t\n\r"}
    return sorted(points)


def fonts_for(point):
    out = subprocess.run(["fc-list", f":charset={point:x}", "file"], check=True,
                         capture_output=True, text=True).stdout
    return {line.rstrip().rstrip(":") for line in out.splitlines() if line.strip()}


def owners(files):
    """Package of each font file that dpkg knows."""
    result = subprocess.run(["dpkg", "-S", *sorted(files)], capture_output=True, text=True)
    owner = {}
    for line in result.stdout.splitlines():
        package, _, path = line.partition(": ")
        owner[path] = package.split(":")[0]
    return owner


def main():
    folder, packages = sys.argv[1], set(sys.argv[2:])
    points = code_points(folder)
    fonts = {p: fonts_for(p) for p in points}
    owner = owners(set().union(*fonts.values()))
    missing = [p for p in points if not fonts[p]]
    unpackaged = [p for p in points if fonts[p] and not {owner.get(f) for f in fonts[p]} & packages]
    for p in missing:
        print(f"no font at all for U+{p:04X} {chr(p)}")
    for p in unpackaged:
        print(f"U+{p:04X} {chr(p)} only in fonts of other packages:",
              ", ".join(sorted({owner.get(f, f) for f in fonts[p]})))
    print(f"{len(points)} code points, {len(missing)} without a font, "
          f"{len(unpackaged)} without one from {', '.join(sorted(packages))}")
    return 1 if missing or unpackaged else 0


if __name__ == "__main__":
    sys.exit(main())
