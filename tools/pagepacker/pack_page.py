#!/usr/bin/env python3
"""Packs the page for the site: the same page without its comments and indentation.

The page's source stays written for people; the site ships it without what only people
read. Each line keeps its own line, so the script's line ends (and where a statement
ends without a semicolon) stay as written. Lines are only trimmed, never joined.

Usage: pack_page.py SOURCE OUTPUT
"""
import os
import re
import sys
import tempfile


def pack_style(text):
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    return "\n".join(line.strip() for line in text.splitlines() if line.strip())


def pack_script(text):
    kept = []
    for line in text.splitlines():
        line = line.strip()
        if line and not line.startswith("//"):
            kept.append(line)
    return "\n".join(kept)


def pack_markup(text):
    return "\n".join(line.strip() for line in text.splitlines() if line.strip())


def pack(page):
    if "\\\n" in page or "`" in re.sub(r"//[^\n]*", "", page):
        # A string continued over a line end or a template would change if trimmed.
        raise ValueError("the page holds a string over a line end, which packing would change")
    parts = re.split(r"(<style>.*?</style>|<script>.*?</script>)", page, flags=re.S)
    packed = []
    for part in parts:
        if part.startswith("<style>"):
            packed.append("<style>" + pack_style(part[7:-8]) + "</style>")
        elif part.startswith("<script>"):
            packed.append("<script>" + pack_script(part[8:-9]) + "</script>")
        else:
            packed.append(pack_markup(part))
    return "\n".join(piece for piece in packed if piece) + "\n"


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: pack_page.py SOURCE OUTPUT")
    source, output = sys.argv[1], sys.argv[2]
    try:
        with open(source, encoding="utf-8") as file:
            page = file.read()
        packed = pack(page)
        folder = os.path.dirname(os.path.abspath(output))
        with tempfile.NamedTemporaryFile("w", encoding="utf-8", dir=folder, delete=False,
                                         prefix=".page.") as file:
            file.write(packed)
            temporary = file.name
        # A temporary file is private to its maker; the page is served to everyone.
        os.chmod(temporary, 0o644)
        os.replace(temporary, output)
    except (OSError, ValueError) as error:
        sys.exit(f"pack_page.py: {source}: {error}")


if __name__ == "__main__":
    main()
