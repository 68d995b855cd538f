#!/usr/bin/python3
"""The numpy reference of the curve view's print rows.

Reads a six-channel .LOG file (14-byte records: a flag byte, a rate byte and
six little-endian 16-bit counts), scales each count by 50 over its rate (0
reads as 50), delays every channel by LAG records (the depth alignment; the
rows before the first delayed reading hold none) and spreads the first CURVES
channels over the page's rows at DOTS rows of paper per record, as the page
does: a record's values fill the rows up to the rounded running total of
dots, and several records on one row are averaged.

Run as a server of the benchmark: each line "go" on stdin makes one pass over
the file and answers "<wall seconds> <cpu seconds> <rows>"; end of input
ends it. Without numpy it answers "no numpy" and ends.
"""

import sys
import time

try:
    import numpy as np
except ImportError:
    np = None


def spread(path, lag, dots, curves):
    records = np.fromfile(path, dtype=np.uint8)
    records = records[: records.size - records.size % 14].reshape(-1, 14)
    rate = records[:, 1].astype(np.float64)
    rate[rate == 0] = 50.0
    counts = records[:, 2:14].copy().view("<u2")
    values = counts[:, :curves] * (50.0 / rate)[:, None]
    n = values.shape[0]
    delayed = np.full((n + lag, curves), np.nan)
    delayed[lag:] = values
    # The running total of dots, rounded: record k ends at row ends[k].
    ends = np.floor(np.arange(1, n + lag + 1) * dots + 0.5).astype(np.int64)
    if dots >= 1:
        per_record = np.diff(ends, prepend=0)
        rows = np.repeat(delayed, per_record, axis=0)
    else:
        # Several records on one row: the mean of those that end on it.
        starts = np.flatnonzero(np.diff(ends, prepend=ends[0] - 1))
        sizes = np.diff(starts, append=ends.size)
        rows = np.add.reduceat(delayed, starts, axis=0) / sizes[:, None]
    # Curve i's rows one after the other, as a page holds them.
    return np.ascontiguousarray(rows.T)


def main():
    path, lag, dots, curves = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4])
    if np is None:
        sys.stdout.write("no numpy\n")
        return
    for line in sys.stdin:
        if line.strip() != "go":
            break
        wall, cpu = time.perf_counter(), time.process_time()
        rows = spread(path, lag, dots, curves)
        wall, cpu = time.perf_counter() - wall, time.process_time() - cpu
        sys.stdout.write("%.9f %.9f %d\n" % (wall, cpu, rows.shape[1]))
        sys.stdout.flush()


if __name__ == "__main__":
    main()
