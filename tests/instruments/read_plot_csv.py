#!/usr/bin/env python3
"""Reads an exported plot table with Python's csv module and prints its column titles, then
per row the time (as Unix seconds, from the title's date/time picture) and the values, so
that the text export's tests check the file with an independent reader."""
import calendar
import csv
import sys
import time


def main(path, delimiter):
    with open(path, newline="") as f:
        rows = list(csv.reader(f, delimiter=delimiter))
    titles = rows[0]
    print("titles=" + "|".join(titles))
    picture = titles[0].replace("YYYY", "%Y").replace("MM", "%m").replace("DD", "%d")
    picture = picture.replace("hh", "%H").replace("mm", "%M").replace("ss", "%S")
    for row in rows[1:]:
        t = calendar.timegm(time.strptime(row[0], picture))
        print("%d %s" % (t, " ".join("%g" % float(v) for v in row[1:])))


if __name__ == "__main__":
    main(sys.argv[1], "\t" if sys.argv[2] == "TAB" else sys.argv[2])
