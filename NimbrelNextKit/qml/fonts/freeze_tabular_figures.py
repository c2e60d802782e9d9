#!/usr/bin/env python3
"""Writes a copy of an OpenType font whose digits are its tabular figures.

The font's 'tnum' feature (single substitutions in GSUB) is frozen into the character map for
the ten digits 0-9, their advance widths are made exactly equal, the font is cut down to the
Latin, punctuation and currency characters, and its family is renamed, so the copy can be
installed beside the source font and picked by name wherever numbers must not shift as they change.

usage: freeze_tabular_figures.py SOURCE.otf OUTPUT.otf "New Family"
"""
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

DIGITS = [ord(c) for c in "0123456789"]
# Latin, Latin-1, Latin Extended-A/B, general punctuation, currency signs, the minus sign.
KEPT_UNICODES = [*range(0x20, 0x250), *range(0x2000, 0x2070), *range(0x20A0, 0x20C1), 0x2212]


def tabular_substitutions(font):
    gsub = font["GSUB"].table if "GSUB" in font else None
    if gsub is None or gsub.FeatureList is None:
        return {}
    mapping = {}
    for record in gsub.FeatureList.FeatureRecord:
        if record.FeatureTag != "tnum":
            continue
        for index in record.Feature.LookupListIndex:
            lookup = gsub.LookupList.Lookup[index]
            for table in lookup.SubTable:
                if lookup.LookupType == 7:  # extension: the real subtable is wrapped
                    table = table.ExtSubTable
                if hasattr(table, "mapping"):  # single substitution
                    mapping.update(table.mapping)
    return mapping


def freeze(source, output, family):
    font = TTFont(source)
    substitutions = tabular_substitutions(font)
    best = font.getBestCmap()
    tabular = {}
    for code in DIGITS:
        glyph = best.get(code)
        if glyph not in substitutions:
            sys.exit(f"{source}: no tabular form of {chr(code)!r} in the font's 'tnum' feature")
        tabular[code] = substitutions[glyph]

    for table in font["cmap"].tables:
        if table.isUnicode():
            for code, glyph in tabular.items():
                if code in table.cmap:
                    table.cmap[code] = glyph

    # The tabular figures are drawn for one advance; a unit or two of drift in some weights
    # would still let a number shift by a fraction of a pixel, so all take the widest.
    metrics = font["hmtx"].metrics
    advance = max(metrics[g][0] for g in tabular.values())
    for glyph in set(tabular.values()):
        metrics[glyph] = (advance, metrics[glyph][1])

    options = subset.Options()
    options.layout_features = ["*"]
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.notdef_outline = True
    options.glyph_names = True
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=KEPT_UNICODES)
    subsetter.subset(font)

    name = font["name"]
    old_family = name.getDebugName(16) or name.getDebugName(1)
    old_ps = old_family.replace(" ", "")
    new_ps = family.replace(" ", "")
    for record in name.names:
        text = record.toUnicode()
        if record.nameID in (1, 4, 16, 18, 21) and text.startswith(old_family):
            record.string = family + text[len(old_family):]
        elif record.nameID in (3, 6, 20) and old_ps in text:
            record.string = text.replace(old_ps, new_ps, 1)
    if "CFF " in font:
        cff = font["CFF "].cff
        cff.fontNames = [n.replace(old_ps, new_ps, 1) for n in cff.fontNames]
        top = cff.topDictIndex[0]
        for key in ("FamilyName", "FullName"):
            value = getattr(top, key, None)
            if value and value.startswith(old_family):
                setattr(top, key, family + value[len(old_family):])
    font.save(output)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    freeze(sys.argv[1], sys.argv[2], sys.argv[3])
