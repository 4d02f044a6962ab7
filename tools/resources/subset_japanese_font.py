#!/usr/bin/env python3
"""Cuts the Japanese UI face down to the characters the program can show.

Usage: subset_japanese_font.py <collection.ttc> <output> <text file>...

Keeps face 0 of the collection (the Japanese face) with: printable ASCII and
Latin-1, general and CJK punctuation, kana (full and half width), full-width
forms, every character of the given text files (the translation), and the
first-level kanji of JIS X 0208 (the 2965 kanji in common use).
"""
import sys

from fontTools import subset
from fontTools.ttLib import TTFont


def first_level_kanji():
    # Rows 16 to 47 of JIS X 0208 hold the first-level kanji; in EUC-JP a
    # row r, cell c is the byte pair (0xA0 + r, 0xA0 + c).
    chars = set()
    for row in range(16, 48):
        for cell in range(1, 95):
            try:
                chars.add(bytes([0xA0 + row, 0xA0 + cell]).decode("euc_jp"))
            except UnicodeDecodeError:
                pass
    return chars


def main(argv):
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    collection, output, texts = argv[1], argv[2], argv[3:]
    codepoints = set(range(0x20, 0x7F)) | set(range(0xA0, 0x100))
    for first, last in ((0x2000, 0x206F), (0x2190, 0x21FF), (0x2460, 0x24FF),
                        (0x25A0, 0x25FF), (0x3000, 0x30FF), (0xFF00, 0xFFEF)):
        codepoints |= set(range(first, last + 1))
    codepoints |= {ord(c) for c in first_level_kanji()}
    for path in texts:
        with open(path, encoding="utf-8") as text:
            codepoints |= {ord(c) for c in text.read() if ord(c) >= 0x20}

    font = TTFont(collection, fontNumber=0, lazy=False)
    options = subset.Options()
    # The GUI framework maps characters through the cmap alone and never
    # applies OpenType layout, so the layout tables and the alternate glyphs
    # they reach (vertical, proportional, older JIS forms) would be dead weight.
    options.layout_features = []
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.notdef_outline = True
    options.hinting = False
    options.desubroutinize = False
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=sorted(codepoints))
    subsetter.subset(font)
    font.save(output)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
