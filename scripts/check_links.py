#!/usr/bin/env python3
"""Checks that every relative link of Markdown files leads somewhere.

check_links.py PATH...   (files, or folders whose *.md files are read)

A link [text](target) or a reference [name]: target without a scheme
(http:, mailto: ...) must name a file or folder relative to the file that
holds it, and its #anchor, if any, a heading of the Markdown file it leads
to (as the anchor is made from a heading: lower case, punctuation dropped,
blanks as hyphens). Links in code blocks and code spans are no links. Each
broken link is one line "FILE:LINE: TARGET: reason"; the exit code is 1
when there is one, else 0.
"""
import os
import re
import sys

INLINE = re.compile(r"\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
REFERENCE = re.compile(r"^\s{0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s.*)?$")
SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")


def prose_lines(path):
    """The lines of a Markdown file with code blocks and code spans blanked."""
    fence = None
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            stripped = line.lstrip()
            if fence:
                if stripped.startswith(fence):
                    fence = None
                continue
            if stripped.startswith("```") or stripped.startswith("~~~"):
                fence = stripped[:3]
                continue
            yield number, re.sub(r"(`+)(?:(?!\1).)*?\1", "", line)


def anchor(heading):
    text = re.sub(r"[^\w\- ]", "", heading.strip().lower())
    return text.replace(" ", "-")


def anchors(path):
    found = set()
    for _, line in prose_lines(path):
        m = re.match(r"^#{1,6}\s+(.*?)\s*#*\s*$", line)
        if m:
            found.add(anchor(m.group(1)))
    return found


def check(path):
    faults = []
    for number, line in prose_lines(path):
        targets = INLINE.findall(line)
        m = REFERENCE.match(line)
        if m:
            targets.append(m.group(1))
        for target in targets:
            if SCHEME.match(target):
                continue
            file_part, _, fragment = target.partition("#")
            where = os.path.normpath(os.path.join(os.path.dirname(path), file_part)) if file_part else path
            if not os.path.exists(where):
                faults.append(f"{path}:{number}: {target}: no such file")
            elif fragment and where.endswith(".md") and fragment.lower() not in anchors(where):
                faults.append(f"{path}:{number}: {target}: no heading of that anchor")
    return faults


def main(args):
    if not args:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    files = []
    for arg in args:
        if os.path.isdir(arg):
            for root, _, names in os.walk(arg):
                files += [os.path.join(root, n) for n in sorted(names) if n.endswith(".md")]
        else:
            files.append(arg)
    faults = [fault for f in files for fault in check(f)]
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
