#!/usr/bin/env python3
"""Writes src/mpeg/MpegTableData.{h,cpp} from the plain-text MPEG audio tables.

Usage: gen_mpeg_tables.py TABLE_DIR OUT_DIR

TABLE_DIR holds the ISO reference tables (huffcode, dewindow, alloc_0..3,
l12_scalefactors.txt, l2_quant_classes.txt, l3_*.txt). The output is plain C++
so that the build never needs TABLE_DIR. Running it twice gives the same bytes.
"""
import math
import os
import re
import sys

# Bits looked up at once per Huffman step. The first step of the bigger tables
# resolves most codes; longer codes chain into sub-tables of at most this size.
HUFF_STEP_BITS = 8
# The 24 kHz long-block boundary b[18]: the encoders in wide use assume 332,
# the reference table file says 330.
SFB_LONG_24K_B18 = 332


def data_lines(path):
    with open(path, encoding="ascii") as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith("#"):
                yield line


def read_huffcode(path):
    """Returns {table: (xlen, ylen, linbits, [(value, length, code)])}."""
    tables = {}
    current = None
    with open(path, encoding="ascii") as f:
        for raw in f:
            line = raw.strip()
            if not line or line.startswith("#"):
                continue
            if line == ".end":
                break
            parts = line.split()
            if parts[0] == ".table":
                n = int(parts[1])
                if n >= 32:
                    current = {"xlen": 0, "ylen": 0, "linbits": 0, "codes": [], "ref": None}
                else:
                    current = {"xlen": int(parts[2]), "ylen": int(parts[3]), "linbits": int(parts[4]),
                               "codes": [], "ref": None}
                tables[n] = current
            elif parts[0] in (".reference", ".referenz"):
                current["ref"] = int(parts[1])
            elif len(parts) == 4:
                x, y, hlen, hcod = int(parts[0]), int(parts[1]), int(parts[2]), parts[3]
                assert len(hcod) == hlen
                current["codes"].append(((x << 4) | y, hlen, hcod))
            elif len(parts) == 3:
                val, hlen, hcod = int(parts[0]), int(parts[1]), parts[2]
                assert len(hcod) == hlen
                current["codes"].append((val, hlen, hcod))
            else:
                raise ValueError("unexpected huffcode line: " + line)
    for n, t in tables.items():
        if t["ref"] is not None:
            t["codes"] = tables[t["ref"]]["codes"]
    return tables


def build_lookup(codes, out):
    """Appends multi-level lookup entries for one code to out; returns the first level's start and bits.

    Entry: leaf = (length << 8) | value; link = 0x80000000 | (bits << 24) | start of the next level.
    A leaf's length counts the bits of its own level only.
    """
    def build(items, depth):
        max_len = max(len(c) for _, c in items) - depth
        bits = min(HUFF_STEP_BITS, max_len)
        start = len(out)
        out.extend([None] * (1 << bits))
        groups = {}
        for value, code in items:
            rest = code[depth:]
            if len(rest) <= bits:
                pad = bits - len(rest)
                base = int(rest, 2) << pad if rest else 0
                for k in range(1 << pad):
                    assert out[start + base + k] is None
                    out[start + base + k] = (len(rest) << 8) | value
            else:
                groups.setdefault(rest[:bits], []).append((value, code))
        for prefix, sub in sorted(groups.items()):
            sub_start, sub_bits = build(sub, depth + bits)
            out[start + int(prefix, 2)] = 0x80000000 | (sub_bits << 24) | sub_start
        assert all(e is not None for e in out[start:start + (1 << bits)]), "incomplete code"
        return start, bits

    return build([(v, c) for v, _, c in codes], 0)


def read_dewindow(path):
    text = open(path, encoding="ascii").read()
    values = {}
    for m in re.finditer(r"D\[\s*(\d+)\]=\s*(-?\d+\.\d+)", text):
        values[int(m.group(1))] = float(m.group(2))
    assert sorted(values) == list(range(512))
    # The window is printed to 9 decimals; its entries are whole multiples of 2^-16.
    exact = []
    for i in range(512):
        k = round(values[i] * 65536)
        assert abs(k / 65536 - values[i]) < 1e-8, i
        exact.append(k)
    return exact


def read_alloc(path):
    lines = list(data_lines(path))
    sblimit = int(lines[0])
    nbal = [0] * 32
    classes = [[-1] * 16 for _ in range(32)]
    for line in lines[1:]:
        sb, idx, steps, bits, group, quant = (int(v) for v in line.split())
        if idx == 0:
            nbal[sb] = bits
        else:
            classes[sb][idx] = quant
    for sb in range(sblimit):
        assert nbal[sb] > 0
    return sblimit, nbal, classes


def fmt_float(v):
    s = repr(float(v))
    if "e" not in s and "." not in s:
        s += ".0"
    return s + "f"


def emit_array(lines, decl, values, per_line=8, fmt=str):
    lines.append(decl + " = {")
    for i in range(0, len(values), per_line):
        lines.append("    " + ", ".join(fmt(v) for v in values[i:i + per_line]) + ",")
    lines.append("};")


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: gen_mpeg_tables.py TABLE_DIR OUT_DIR")
    src, out_dir = sys.argv[1], sys.argv[2]
    p = lambda name: os.path.join(src, name)

    huff = read_huffcode(p("huffcode"))
    lookup = []
    huff_info = []
    for n in range(34):
        t = huff.get(n)
        if t is None or not t["codes"]:
            huff_info.append((0, 0, 0))
            continue
        if t["ref"] is not None:
            # Same codes as an earlier table, only linbits differs: share its lookup.
            start, bits, _ = huff_info[t["ref"]]
        else:
            start, bits = build_lookup(t["codes"], lookup)
        huff_info.append((start, bits, t["linbits"]))
    assert len(lookup) < (1 << 24)

    window = read_dewindow(p("dewindow"))

    scalefactors = {}
    for line in data_lines(p("l12_scalefactors.txt")):
        i, v = line.split()
        scalefactors[int(i)] = float(v)
    assert sorted(scalefactors) == list(range(63))
    for i, v in scalefactors.items():
        assert abs(v - 2.0 * 2 ** (-i / 3)) < 1e-12
    # In 16-bit units; index 63 is invalid in a stream and continues the series.
    l12_scale = [scalefactors[i] * 32768 for i in range(63)] + [2.0 * 2 ** (-63 / 3) * 32768]

    quant_classes = []
    for line in data_lines(p("l2_quant_classes.txt")):
        cls, levels, c, d, grouping, spc, bits = line.split()
        levels, bits, grouping = int(levels), int(bits), int(grouping)
        c, d = float(c), float(d)
        # C * (s''' + D) with s''' the code read as a signed fraction equals
        # (code - (levels - 1) / 2) * 2 / levels; check that with the printed C and D.
        nb = bits if not grouping else {3: 2, 5: 3, 9: 4}[levels]
        for code in range(levels):
            frac = (code - 2 ** (nb - 1)) / 2 ** (nb - 1)
            assert abs(c * (frac + d) - (code - (levels - 1) / 2) * 2 / levels) < 1e-9
        quant_classes.append((levels, bits, grouping))

    allocs = [read_alloc(p("alloc_%d" % i)) for i in range(5)]

    sfb_long = []
    for line in data_lines(p("l3_sfb_long.txt")):
        parts = line.split()
        b = [int(v) for v in parts[3:]]
        assert len(b) == 23 and b[0] == 0 and b[22] == 576
        if parts[0] == "24000":
            b[18] = SFB_LONG_24K_B18
        sfb_long.append(b)
    sfb_short = []
    for line in data_lines(p("l3_sfb_short.txt")):
        b = [int(v) for v in line.split()[3:]]
        assert len(b) == 14 and b[0] == 0 and b[13] == 192
        sfb_short.append(b)
    assert len(sfb_long) == 9 and len(sfb_short) == 9

    pretab = [int(v) for v in next(data_lines(p("l3_pretab.txt"))).split()]
    assert len(pretab) == 22
    nr_sfb = [[[0] * 4 for _ in range(3)] for _ in range(6)]
    for line in data_lines(p("l3_lsf_nr_of_sfb_block.txt")):
        t, k, *n = (int(v) for v in line.split())
        nr_sfb[t][k] = n
    alias_ci = [float(v) for v in next(data_lines(p("l3_alias_ci.txt"))).split()]
    assert len(alias_ci) == 8
    slen = [None] * 16
    for line in data_lines(p("l3_slen.txt")):
        i, a, b = (int(v) for v in line.split())
        slen[i] = (a, b)

    h = []
    h.append("#pragma once")
    h.append("// Generated by scripts/gen_mpeg_tables.py from the ISO reference table files. Do not edit.")
    h.append("#include <cstdint>")
    h.append("")
    h.append("namespace repetora::mpeg::tables {")
    h.append("")
    h.append("// Layer III Huffman tables 0..31, count1 tables A (32) and B (33), as multi-level")
    h.append("// lookups into kHuffLookup. Entry: leaf = (bits used at its level << 8) | value")
    h.append("// (x << 4 | y, or v w x y); link = 0x80000000 | (next level's bits << 24) | its start.")
    h.append("struct HuffTable {")
    h.append("  std::uint32_t start;")
    h.append("  std::uint8_t bits;     // first level's bits; 0 = no codes (all values zero)")
    h.append("  std::uint8_t linbits;")
    h.append("};")
    h.append("inline constexpr std::uint32_t kHuffLink = 0x80000000u;")
    h.append("extern const HuffTable kHuffTables[34];")
    h.append("extern const std::uint32_t kHuffLookup[%d];" % len(lookup))
    h.append("")
    h.append("// Synthesis window D[0..511] in units of 2^-16 (exact).")
    h.append("extern const std::int32_t kSynthWindowUnits[512];")
    h.append("// Layer I/II scale factors 2 * 2^(-k/3) in 16-bit sample units, k = 0..63.")
    h.append("extern const float kL12ScaleFactor[64];")
    h.append("// Layer II quantisation classes 0..16.")
    h.append("struct L2QuantClass {")
    h.append("  std::uint16_t levels;")
    h.append("  std::uint8_t bits;     // per grouped triple, or per sample")
    h.append("  std::uint8_t grouped;")
    h.append("};")
    h.append("extern const L2QuantClass kL2QuantClasses[17];")
    h.append("// Layer II allocation tables 0..4: subbands coded, allocation field widths, and the")
    h.append("// quantisation class for every allocation value (-1: not allocated).")
    h.append("extern const std::uint8_t kL2SbLimit[5];")
    h.append("extern const std::uint8_t kL2Nbal[5][32];")
    h.append("extern const std::int8_t kL2AllocClass[5][32][16];")
    h.append("")
    h.append("// Layer III scale-factor band boundaries by sampling-frequency row")
    h.append("// (44100 48000 32000 | 22050 24000 16000 | 11025 12000 8000).")
    h.append("extern const std::int16_t kSfbLong[9][23];")
    h.append("extern const std::int16_t kSfbShort[9][14];")
    h.append("extern const std::uint8_t kPretab[22];")
    h.append("extern const std::uint8_t kLsfNrOfSfb[6][3][4];")
    h.append("extern const float kAliasCi[8];")
    h.append("extern const std::uint8_t kSlen[16][2];")
    h.append("")
    h.append("}  // namespace repetora::mpeg::tables")

    c = []
    c.append("// Generated by scripts/gen_mpeg_tables.py from the ISO reference table files. Do not edit.")
    c.append("// Sources: ISO MPEG audio simulation software (dist10) table files; MPEG-2.5 band tables")
    c.append("// transcribed from FFmpeg. The 24 kHz long-block boundary b[18] is %d." % SFB_LONG_24K_B18)
    c.append('#include "mpeg/MpegTableData.h"')
    c.append("")
    c.append("namespace repetora::mpeg::tables {")
    c.append("")
    c.append("const HuffTable kHuffTables[34] = {")
    for n, (start, bits, lin) in enumerate(huff_info):
        c.append("    {%d, %d, %d},  // %d" % (start, bits, lin, n))
    c.append("};")
    emit_array(c, "const std::uint32_t kHuffLookup[%d]" % len(lookup), lookup, 8, lambda v: "0x%08x" % v)
    c.append("")
    emit_array(c, "const std::int32_t kSynthWindowUnits[512]", window, 8)
    emit_array(c, "const float kL12ScaleFactor[64]", l12_scale, 4, fmt_float)
    c.append("const L2QuantClass kL2QuantClasses[17] = {")
    for levels, bits, grouping in quant_classes:
        c.append("    {%d, %d, %d}," % (levels, bits, grouping))
    c.append("};")
    c.append("const std::uint8_t kL2SbLimit[5] = {%s};" % ", ".join(str(a[0]) for a in allocs))
    c.append("const std::uint8_t kL2Nbal[5][32] = {")
    for a in allocs:
        c.append("    {%s}," % ", ".join(str(v) for v in a[1]))
    c.append("};")
    c.append("const std::int8_t kL2AllocClass[5][32][16] = {")
    for a in allocs:
        c.append("    {")
        for row in a[2]:
            c.append("        {%s}," % ", ".join(str(v) for v in row))
        c.append("    },")
    c.append("};")
    c.append("")
    c.append("const std::int16_t kSfbLong[9][23] = {")
    for b in sfb_long:
        c.append("    {%s}," % ", ".join(str(v) for v in b))
    c.append("};")
    c.append("const std::int16_t kSfbShort[9][14] = {")
    for b in sfb_short:
        c.append("    {%s}," % ", ".join(str(v) for v in b))
    c.append("};")
    c.append("const std::uint8_t kPretab[22] = {%s};" % ", ".join(str(v) for v in pretab))
    c.append("const std::uint8_t kLsfNrOfSfb[6][3][4] = {")
    for t in nr_sfb:
        c.append("    {%s}," % ", ".join("{%s}" % ", ".join(str(v) for v in k) for k in t))
    c.append("};")
    c.append("const float kAliasCi[8] = {%s};" % ", ".join(fmt_float(v) for v in alias_ci))
    c.append("const std::uint8_t kSlen[16][2] = {%s};" % ", ".join("{%d, %d}" % s for s in slen))
    c.append("")
    c.append("}  // namespace repetora::mpeg::tables")

    os.makedirs(out_dir, exist_ok=True)
    with open(os.path.join(out_dir, "MpegTableData.h"), "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(h) + "\n")
    with open(os.path.join(out_dir, "MpegTableData.cpp"), "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(c) + "\n")


if __name__ == "__main__":
    main()
