#!/usr/bin/env python3
"""Writes src/mp3dec/tables.cpp from the published MPEG audio tables in data/mpeg-audio-tables/.

Run from the repository root after a change to the data:  tools/gen_mp3_tables.py
The build does not run it; the generated file is committed.
"""
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
DATA = ROOT / "data" / "mpeg-audio-tables"
OUT = ROOT / "src" / "mp3dec" / "tables.cpp"

VERSIONS = ["mpeg1", "mpeg2", "mpeg25"]
SAMPLE_RATES = [[44100, 48000, 32000], [22050, 24000, 16000], [11025, 12000, 8000]]

# Huffman lookup: the first level peeks at most this many bits, deeper levels at most SUB_BITS.
FIRST_BITS = 8
SUB_BITS = 8


def data_lines(name):
    for line in (DATA / name).read_text().splitlines():
        line = line.strip()
        if line and not line.startswith("#"):
            yield line.split()


def c_array(values, per_line=16, indent="    "):
    values = list(values)
    rows = [", ".join(str(v) for v in values[i:i + per_line]) for i in range(0, len(values), per_line)]
    return (",\n" + indent).join(rows)


def bitrates():
    table = {}
    for fields in data_lines("bitrates.txt"):
        table[(fields[0], int(fields[1]))] = [int(v) for v in fields[2:]]
    rows = []
    for version in VERSIONS:
        layers = ["{" + ", ".join(str(v) for v in table[(version, layer)]) + "}" for layer in (1, 2, 3)]
        rows.append("    {" + ",\n     ".join(layers) + "}")
    return "const int16_t kBitrateKbps[3][3][16] = {\n" + ",\n".join(rows) + "};\n"


def sample_rates():
    table = {fields[0]: [int(v) for v in fields[1:]] for fields in data_lines("samplerates.txt")}
    for version, expected in zip(VERSIONS, SAMPLE_RATES):
        assert table[version][:3] == expected, version
    rows = ["    {" + ", ".join(str(v) for v in table[version]) + "}" for version in VERSIONS]
    return "const int32_t kSampleRateHz[3][4] = {\n" + ",\n".join(rows) + "};\n"


def scale_factor_bands():
    bands = {}
    for fields in data_lines("sfb_bands.txt"):
        bands[(fields[0], int(fields[1]))] = [int(v) for v in fields[2:]]
    rows = []
    for version_rates in SAMPLE_RATES:
        for rate in version_rates:
            long_b, short_b = bands[("long", rate)], bands[("short", rate)]
            assert len(long_b) == 23 and long_b[-1] == 576
            assert len(short_b) == 14 and short_b[-1] == 192
            rows.append("    {{%s},\n     {%s}}  /* %d Hz */" %
                        (", ".join(map(str, long_b)), ", ".join(map(str, short_b)), rate))
    return "const ScaleFactorBands kScaleFactorBands[9] = {\n" + ",\n".join(rows) + "};\n"


def small_tables():
    pretab = [int(f[1]) for f in data_lines("pretab.txt")]
    assert len(pretab) == 22
    slen = [(int(f[1]), int(f[2])) for f in data_lines("slen.txt")]
    assert len(slen) == 16
    nr = {}
    for f in data_lines("lsf_nr_of_sfb.txt"):
        nr[(int(f[0]), int(f[1]))] = [int(v) for v in f[2:]]
    nr_rows = []
    for t in range(6):
        nr_rows.append("    {" + ", ".join("{" + ", ".join(map(str, nr[(t, r)])) + "}" for r in range(3)) + "}")
    return ("const uint8_t kPretab[22] = {" + ", ".join(map(str, pretab)) + "};\n\n" +
            "const uint8_t kSlen[16][2] = {" + ", ".join("{%d, %d}" % s for s in slen) + "};\n\n" +
            "const uint8_t kLsfNrOfSfb[6][3][4] = {\n" + ",\n".join(nr_rows) + "};\n")


def synthesis_window():
    values = [(int(f[0]), float(f[1])) for f in data_lines("synthesis_window.txt")]
    assert [i for i, _ in values] == list(range(512))
    # Every coefficient is a whole number of 1/65536 steps; the printed digits round the two
    # exact ties, so the step count restores the exact value.
    steps = [round(v * 65536) for _, v in values]
    for (_, v), k in zip(values, steps):
        assert abs(k / 65536 - v) < 1e-9
    return ("// D[i] x 65536 (every coefficient is a whole number of 1/65536 steps).\n"
            "const int32_t kSynthesisWindowSteps[512] = {\n    " + c_array(steps, 12) + "};\n")


def huffman_codes():
    tables, count1 = {}, {}
    current = None
    for f in data_lines("huffman.txt"):
        if f[0] == "table":
            n = int(f[1])
            if f[2] == "unused":
                tables[n] = None
                current = None
                continue
            linbits = int(f[3])
            if f[6] == "codes_of":
                tables[n] = {"linbits": linbits, "codes_of": int(f[7])}
                current = None
            else:
                tables[n] = {"linbits": linbits, "codes": []}
                current = tables[n]["codes"]
        elif f[0] == "count1":
            count1[f[1]] = {"codes": []}
            current = count1[f[1]]["codes"]
        elif len(f) == 4:
            x, y, length, code = int(f[0]), int(f[1]), int(f[2]), f[3]
            assert len(code) == length and x < 16 and y < 16
            current.append((code, (x << 4) | y))
        else:
            v, w, x, y, length, code = int(f[0]), int(f[1]), int(f[2]), int(f[3]), int(f[4]), f[5]
            assert len(code) == length
            current.append((code, (v << 3) | (w << 2) | (x << 1) | y))
    return tables, count1


def build_lookup(codes):
    """Multi-level lookup of uint16 entries, offsets relative to the table start.

    Leaf: bits 8..12 = bits consumed at this level, bits 0..7 = value.
    Link: bit 15 set, bits 11..14 = bits the next level peeks, bits 0..10 = its offset.
    """
    entries = []

    def make(level_codes, bits):
        start = len(entries)
        entries.extend([None] * (1 << bits))
        for i in range(1 << bits):
            prefix = format(i, "0%db" % bits)
            leaves = [(c, v) for c, v in level_codes if len(c) <= bits and prefix.startswith(c)]
            longer = [(c[bits:], v) for c, v in level_codes if len(c) > bits and c.startswith(prefix)]
            if leaves:
                assert len(leaves) == 1 and not longer, "not a prefix code"
                code, value = leaves[0]
                entries[start + i] = (len(code) << 8) | value
            elif longer:
                sub = min(max(len(c) for c, _ in longer), SUB_BITS)
                offset = make(longer, sub)
                assert offset < 2048 and sub < 16
                entries[start + i] = 0x8000 | (sub << 11) | offset
            else:
                entries[start + i] = bits << 8  # no code here: a corrupt stream reads a zero
        return start

    first = min(max(len(c) for c, _ in codes), FIRST_BITS)
    make(codes, first)
    return first, entries


def huffman():
    tables, count1 = huffman_codes()
    lookup, descs = [], []
    built = {}
    for n in range(32):
        t = tables[n]
        if t is None or (("codes" in t) and not t["codes"]):
            descs.append("{0, 0, %d}  /* table %d: no codes */" % (0 if t is None else t["linbits"], n))
            continue
        source = t.get("codes_of", n)
        if source not in built:
            first, entries = build_lookup(tables[source]["codes"])
            built[source] = (len(lookup), first)
            lookup.extend(entries)
        offset, first = built[source]
        descs.append("{%d, %d, %d}  /* table %d */" % (offset, first, t["linbits"], n))
    count1_descs = []
    for name in ("A", "B"):
        first, entries = build_lookup(count1[name]["codes"])
        count1_descs.append("{%d, %d, 0}  /* count1 table %s */" % (len(lookup), first, name))
        lookup.extend(entries)
    return ("const uint16_t kHuffmanLookup[%d] = {\n    %s};\n\n" % (len(lookup), c_array(lookup, 12)) +
            "const HuffmanTable kHuffmanTables[32] = {\n    " + ",\n    ".join(descs) + "};\n\n" +
            "const HuffmanTable kCount1Tables[2] = {\n    " + ",\n    ".join(count1_descs) + "};\n")


def layer2():
    classes = []
    for f in data_lines("layer2_quant_classes.txt"):
        classes.append("{%s, %s, %s, %s, %s, %sf, %sf}" % (f[1], f[2], f[3], f[4], f[5], f[6], f[7]))
    class_levels = [int(f[1]) for f in data_lines("layer2_quant_classes.txt")]

    names, allocs, selects = [], {}, []
    current = None
    for f in data_lines("layer2_alloc.txt"):
        if f[0] == "select":
            selects.append(f[1:])
        elif f[0] == "alloc":
            current = f[1]
            names.append(current)
            allocs[current] = {"sblimit": int(f[3]), "rows": []}
        else:
            sb, nbal, levels = int(f[0]), int(f[1]), [int(v) for v in f[2:]]
            assert sb == len(allocs[current]["rows"]) and len(levels) == (1 << nbal) - 1
            allocs[current]["rows"].append((nbal, [class_levels.index(lv) for lv in levels]))

    alloc_rows = []
    for name in names:
        a = allocs[name]
        rows = []
        for nbal, cls in a["rows"]:
            padded = cls + [-1] * (16 - len(cls))
            rows.append("{%d, {%s}}" % (nbal, ", ".join(map(str, padded))))
        alloc_rows.append("    {%d, {\n        %s}}  /* %s */" % (a["sblimit"], ",\n        ".join(rows), name))

    select_rows = []
    for version, fs, name, *rates in selects:
        v = VERSIONS.index(version)
        rate = 0 if fs == "any" else int(fs)
        if rates == ["any"]:
            select_rows.append("{%d, %d, %d, {}, 0, false, true}" % (v, rate, names.index(name)))
            continue
        free = "free" in rates
        kbps = [int(r) for r in rates if r != "free"]
        select_rows.append("{%d, %d, %d, {%s}, %d, %s, false}" % (v, rate, names.index(name), ", ".join(map(str, kbps)),
                                                                  len(kbps), "true" if free else "false"))
    return ("const Layer2QuantClass kLayer2QuantClasses[17] = {\n    " + ",\n    ".join(classes) + "};\n\n" +
            "const Layer2AllocTable kLayer2AllocTables[5] = {\n" + ",\n".join(alloc_rows) + "};\n\n" +
            "const Layer2AllocSelect kLayer2AllocSelects[%d] = {\n    " % len(select_rows) +
            ",\n    ".join(select_rows) + "};\n")


def main():
    parts = [
        "// Generated by tools/gen_mp3_tables.py from data/mpeg-audio-tables/: do not edit.\n"
        "// clang-format off\n"
        "#include \"mp3dec/tables.h\"\n",
        bitrates(), sample_rates(), scale_factor_bands(), small_tables(), synthesis_window(), huffman(), layer2(),
    ]
    OUT.write_text("\n".join(parts))
    return 0


if __name__ == "__main__":
    sys.exit(main())
