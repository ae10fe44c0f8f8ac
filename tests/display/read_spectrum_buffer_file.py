#!/usr/bin/env python3
"""Reads a spectrum buffer file ("SpectrumBuffer.bin") on its own, from the file layout
alone, and prints its header, its index sample and every record found by walking the records
from the end of the header. The spectrum buffer tests compare this output with the records
they wrote.

Layout (little-endian): a 1,696-byte header (64-byte text, u32 header size, u32 last record
size, u32 maximum file size, u32 reserved, u64 next index, u32 write position, u32 reserved,
100 sample entries of u64 index, u32 offset, u32 zero), then records. A record is a 168-byte
header, its bins, and a trailing copy of the magic word 0x31415926 at block size - 4.
"""
import struct
import sys

MAGIC = 0x31415926
HEADER = struct.Struct("<64sIIIIQII")
SAMPLE = struct.Struct("<QII")
# iHeaderSize, dwMagic, iBlockSize, 4 reserved, time, lat, lon, masl, speed, 8 reserved,
# index, bin width, f0, vfo, bins, comps, type, fft size, unit, 4 reserved, scale factor,
# scale offset, averages, window, channel, 4 input ranges, 4 reserved.
RECORD = struct.Struct("<iIi4sddddd8sQdddiiiii4sddiiiffff4s")
assert RECORD.size == 168
TEXT = struct.Struct("<i12sd32si4s40s4siii8si4sd1032s")
assert TEXT.size == 1176


def g(value):
    return "%.9g" % value


def escape(raw):
    return raw.split(b"\0", 1)[0].decode("latin-1").replace("\r", "\\r").replace("\n", "\\n")


def print_bins(data, kind, bins):
    if kind == 1:
        values = struct.unpack_from("<%df" % bins, data)
        print("values " + " ".join(g(v) for v in values))
    elif kind == 2:
        values = struct.unpack_from("<%df" % (2 * bins), data)
        print("complex " + " ".join(g(v) for v in values))
    elif kind in (3, 5):
        values = struct.unpack_from("<%df" % (3 * bins), data)
        print("triples " + " ".join(g(v) for v in values))
    elif kind == 4:
        parts = []
        for i in range(bins):
            level, azimuth, elevation = struct.unpack_from("<fhh", data, 8 * i)
            parts.append("%s/%d/%d" % (g(level), azimuth, elevation))
        print("rdf " + " ".join(parts))
    elif kind == 6:
        t = TEXT.unpack_from(data)
        print("text capacity=%d freq=%s section=%d font_size=%d colour=%d rotation=%d time=%.6f text=%s"
              % (t[0], g(t[2]), t[4], t[8], t[9], t[12], t[14], escape(t[15])))


def main(path):
    with open(path, "rb") as f:
        content = f.read()
    text, header_size, last_size, max_size, _, next_index, write_position, _ = \
        HEADER.unpack_from(content)
    print("header text=%s header_size=%d last_record_size=%d max_file_size=%d next_index=%d "
          "write_position=%d" % (escape(text), header_size, last_size, max_size, next_index,
                                 write_position))
    for n in range(100):
        index, offset, _ = SAMPLE.unpack_from(content, 96 + 16 * n)
        if offset != 0:
            print("sample index=%d offset=%d" % (index, offset))
    position = header_size
    while position + RECORD.size <= len(content):
        r = RECORD.unpack_from(content, position)
        (header, magic, block, _, time, lat, lon, masl, speed, _, index, width, f0, vfo, bins,
         comps, kind, fft, unit, _, factor, offset, averages, window, channel,
         min1, max1, min2, max2, _) = r
        if header != 168 or magic != MAGIC or block < 176 or position + block > len(content):
            break
        (trailing,) = struct.unpack_from("<I", content, position + block - 4)
        if trailing != MAGIC:
            break
        print("record offset=%d index=%d type=%d comps=%d bins=%d block=%d time=%.6f lat=%s lon=%s "
              "masl=%s kmh=%s width=%s f0=%s vfo=%s fft=%d unit=%d factor=%s scale_offset=%s "
              "averages=%d window=%d channel=%d input=%s/%s/%s/%s"
              % (position, index, kind, comps, bins, block, time, g(lat), g(lon), g(masl),
                 g(speed), g(width), g(f0), g(vfo), fft, unit, g(factor), g(offset), averages,
                 window, channel, g(min1), g(max1), g(min2), g(max2)))
        print_bins(content[position + 168:position + block], kind, bins)
        position += block


if __name__ == "__main__":
    main(sys.argv[1])
