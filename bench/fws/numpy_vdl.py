#!/usr/bin/python3
"""The numpy reference of the full-wave view's variable-density refresh.

Reads the records of a log as the display engine gets them: firings of
SEGMENTS segments (near receiver 0..SEGMENTS/2-1, then far), each 48 signed
8-bit samples, followed by the firing's six curve values (little-endian
doubles). Maps every firing's two waveforms, one row of SEGMENTS x 48
samples, to grey levels (sample + 128), works out how many display lines
each firing gives at the scale (PIXELS display lines a record, the running
total rounded: several lines a record, or one line for the records that
complete one; 0 for a time log, a line a record) and spreads the firings'
grey rows and curve values over those lines, a screen of HEIGHT lines at a
time, as the view's image and curve histories hold them.

Run as a server of the benchmark: each line "go" on stdin makes one pass
over the whole log and answers "<wall seconds> <cpu seconds> <lines>"; end of
input ends it. Without numpy it answers "no numpy" and ends.
"""

import sys
import time

try:
    import numpy as np
except ImportError:
    np = None


def lines_per_firing(firings, segments, pixels):
    records = firings * segments
    if pixels <= 0:
        per_record = np.ones(records, dtype=np.int64)
    else:
        due = np.floor(np.arange(1, records + 1) * pixels + 0.5).astype(np.int64)
        steps = np.diff(due, prepend=0)
        per_record = steps if pixels >= 1 else (steps > 0).astype(np.int64)
    return per_record.reshape(firings, segments).sum(axis=1)


def refresh(samples, values, pixels, image, curves):
    firings, segments = samples.shape[0], samples.shape[1] // 48
    grey = np.bitwise_xor(samples.view(np.uint8), 0x80)
    line_firing = np.repeat(np.arange(firings), lines_per_firing(firings, segments, pixels))
    height = image.shape[0]
    for first in range(0, line_firing.size, height):
        which = line_firing[first : first + height]
        np.take(grey, which, axis=0, out=image[: which.size])
        np.take(values, which, axis=0, out=curves[: which.size])
    return line_firing.size


def main():
    path, segments, pixels, height = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4])
    if np is None:
        sys.stdout.write("no numpy\n")
        return
    record = np.dtype([("samples", np.int8, segments * 48), ("values", "<f8", 6)])
    log = np.fromfile(path, dtype=record)
    samples = np.ascontiguousarray(log["samples"])
    values = np.ascontiguousarray(log["values"])
    image = np.empty((height, samples.shape[1]), dtype=np.uint8)
    curves = np.empty((height, 6), dtype=np.float64)
    for line in sys.stdin:
        if line.strip() != "go":
            break
        wall, cpu = time.perf_counter(), time.process_time()
        lines = refresh(samples, values, pixels, image, curves)
        wall, cpu = time.perf_counter() - wall, time.process_time() - cpu
        sys.stdout.write("%.9f %.9f %d\n" % (wall, cpu, lines))
        sys.stdout.flush()


if __name__ == "__main__":
    main()
