#!/usr/bin/env python3
"""Writes a C++ source holding the bytes of the embedded resource files.

Usage: embed_resources.py <output.cpp> <image folder> <image manifest>
                          [<original file name>=<path>]...

The manifest lists picture file names below the image folder, one a line.
Each file is kept under its resource name: the original file name with the
dot before the extension turned into "_" and every other character that is
not a letter, a digit or "_" dropped.
"""
import os
import re
import sys


def resource_name(original):
    stem, dot, extension = original.rpartition(".")
    if not dot:
        stem, extension = original, ""
    name = re.sub(r"[^A-Za-z0-9_]", "", stem)
    return name + "_" + re.sub(r"[^A-Za-z0-9_]", "", extension) if dot else name


def main(argv):
    if len(argv) < 4:
        sys.stderr.write(__doc__)
        return 2
    output, folder, manifest = argv[1], argv[2], argv[3]
    files = []
    with open(manifest, encoding="utf-8") as listing:
        for line in listing:
            line = line.strip()
            if line:
                files.append((line, os.path.join(folder, line)))
    for pair in argv[4:]:
        original, _, path = pair.partition("=")
        files.append((original, path))

    parts = [
        "// Made by tools/resources at build time; not to be edited.\n",
        '#include "resources/EmbeddedFiles.h"\n\n',
        "namespace BinaryData::Embedded {\n\nnamespace {\n\n",
    ]
    table = []
    for index, (original, path) in enumerate(files):
        with open(path, "rb") as source:
            data = source.read()
        if not data:
            sys.stderr.write(f"{path} is empty\n")
            return 1
        parts.append(f"// {original}\nalignas(8) const unsigned char kData{index}[] = {{\n")
        for start in range(0, len(data), 32):
            parts.append(",".join(map(str, data[start:start + 32])) + ",\n")
        parts.append("};\n\n")
        table.append(f'    {{"{resource_name(original)}", "{original}", kData{index}, '
                     f"sizeof kData{index}}},\n")
    parts.append("}  // namespace\n\nconst File kFiles[] = {\n")
    parts.extend(table)
    parts.append("};\n\nconst std::size_t kFileCount = sizeof kFiles / sizeof kFiles[0];\n\n")
    parts.append("}  // namespace BinaryData::Embedded\n")
    text = "".join(parts)
    # Leave an unchanged source alone so it is not compiled again.
    if os.path.exists(output):
        with open(output, encoding="utf-8") as current:
            if current.read() == text:
                return 0
    with open(output, "w", encoding="utf-8") as out:
        out.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
