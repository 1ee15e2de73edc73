#!/usr/bin/env python3
"""Packs the page for the site: one file, with its style sheet and its script inside.

The page's source names its style sheet (<link rel="stylesheet" href="page.css">) and its
script (<script type="module" src="page/main.js"></script>), so that it reads as written
and its parts stay files of their own. The site ships one page that needs nothing else to
show its panels: each such element is replaced by the file given for it, the style sheet
without its comments and indentation, the script as the bundler made it. The markup keeps
its lines, trimmed.

Usage: pack_page.py SOURCE OUTPUT [--inline NAME=FILE]...
"""
import os
import re
import sys
import tempfile


def pack_style(text):
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    return "\n".join(line.strip() for line in text.splitlines() if line.strip())


def pack_markup(text):
    return "\n".join(line.strip() for line in text.splitlines() if line.strip())


PART = re.compile(r'<link rel="stylesheet" href="([^"]+)">|'
                  r'<script type="module" src="([^"]+)"></script>|(<style>.*?</style>)', re.S)


def pack(page, parts):
    packed = []
    at = 0
    used = set()
    for match in PART.finditer(page):
        packed.append(pack_markup(page[at:match.start()]))
        at = match.end()
        if match.group(3):
            packed.append("<style>" + pack_style(match.group(3)[7:-8]) + "</style>")
            continue
        name = match.group(1) or match.group(2)
        if name not in parts:
            raise ValueError(f"the page names {name}, and no file is given for it")
        used.add(name)
        text = parts[name]
        if match.group(1):
            packed.append("<style>" + pack_style(text) + "</style>")
        else:
            # The script must not end the element that holds it.
            if re.search(r"</script", text, flags=re.I):
                raise ValueError(f"{name} holds </script, which would end the page's script")
            packed.append("<script>" + text.strip() + "</script>")
    packed.append(pack_markup(page[at:]))
    unused = sorted(set(parts) - used)
    if unused:
        raise ValueError("the page does not name " + ", ".join(unused))
    return "\n".join(piece for piece in packed if piece) + "\n"


def main():
    args = sys.argv[1:]
    if len(args) < 2:
        sys.exit("usage: pack_page.py SOURCE OUTPUT [--inline NAME=FILE]...")
    source, output = args[0], args[1]
    parts = {}
    rest = args[2:]
    try:
        while rest:
            if rest[0] != "--inline" or len(rest) < 2 or "=" not in rest[1]:
                sys.exit(f"pack_page.py: expected --inline NAME=FILE, not {' '.join(rest[:2])}")
            name, file = rest[1].split("=", 1)
            with open(file, encoding="utf-8") as part:
                parts[name] = part.read()
            rest = rest[2:]
        with open(source, encoding="utf-8") as file:
            page = file.read()
        packed = pack(page, parts)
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
