#!/usr/bin/env python3
"""Reads a plot file on its own, from the file layout alone, and prints its header and every
filled row from the newest (age 1) to the oldest. The plot buffer tests compare this output
with the rows they appended.

Layout (little-endian): a 96-byte header (u32 header size, u32 slot offset, 64-byte type name,
u32 data offset D, u32 record size, u32 capacity C, u32 channels K, u32 valid rows v, u32 write
index w), 200 bytes per channel and 1024 reserved bytes, then C rows at D, each a f64 time and
K cells of (i32 valid, 4 padding bytes, f64 minimum, f64 maximum, f64 average). The file is
D + record size x C bytes long.
"""
import os
import struct
import sys

HEADER = struct.Struct("<II64sIIIIII")
CELL = struct.Struct("<i4xddd")


def main(path):
    size = os.path.getsize(path)
    with open(path, "rb") as f:
        data = f.read()
    hs, slot, name, d, rec, c, k, v, w = HEADER.unpack_from(data, 0)
    name = name.rstrip(b"\0").decode("ascii", "replace")
    print("size=%d header=%d slot=%d name=%s D=%d record=%d C=%d K=%d v=%d w=%d"
          % (size, hs, slot, name, d, rec, c, k, v, w))
    zeros = all(b == 0 for b in data[96:d])
    print("slots_zero=%d length_ok=%d" % (zeros, size == d + rec * c))
    stride = 8 + 32 * k
    for age in range(1, v + 1):
        row = (w - age) % c
        at = d + row * stride
        (t,) = struct.unpack_from("<d", data, at)
        cells = []
        for ch in range(k):
            valid, mn, mx, av = CELL.unpack_from(data, at + 8 + 32 * ch)
            cells.append("%d:%.6g/%.6g/%.6g" % (valid, mn, mx, av))
        print("age=%d row=%d t=%.3f %s" % (age, row, t, " ".join(cells)))


if __name__ == "__main__":
    main(sys.argv[1])
