#!/usr/bin/python3
"""The numpy reference of the full-wave view's variable-density display.

Reads the records of a log as the display engine gets them, one a segment:
48 signed 8-bit samples and the segment's six curve values (little-endian
doubles), SEGMENTS segments a firing (near receiver 0..SEGMENTS/2-1, then
far). Does what the engine does with them:

- a firing's two waveforms are one row of SEGMENTS x 48 samples, mapped to
  grey levels (sample + 128);
- the display lines at the scale: PIXELS lines a record, the running total
  rounded (0: a time log, a line a record). Above a line a record, a record
  spreads over its lines with its values; below it, the records up to the
  one that completes a line are averaged into it, channel by channel, a NaN
  holding no reading;
- each line gets its firing's grey row and its values, a screen of HEIGHT
  lines at a time, as the view's image and curve histories hold them;
- each line gets its depth mark: the lines of a firing run from the depth
  the refresh is at (the bench's engine stays at 0) MARK_STEP apart, and a
  line is marked where its depth, rounded, lies within MARK_STEP of a
  multiple of TICK (minor), 5 x TICK (medium) or 10 x TICK (major), unless
  one of the two lines before it is marked.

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


def line_records(records, pixels):
    """The record each line is emitted at, in order."""
    if pixels <= 0:
        return np.arange(records)
    due = np.floor(np.arange(1, records + 1) * pixels + 0.5).astype(np.int64)
    steps = np.diff(due, prepend=0)
    if pixels < 1:
        return np.flatnonzero(steps > 0)
    return np.repeat(np.arange(records), steps)


def line_values(values, emitted, pixels):
    """The curve values of each line: the record's, or below a line a record
    the mean of the readings of the records since the line before."""
    if pixels <= 0 or pixels >= 1:
        return np.take(values, emitted, axis=0)
    starts = np.concatenate(([0], emitted[:-1] + 1))
    readings = ~np.isnan(values)
    sums = np.add.reduceat(np.where(readings, values, 0.0), starts, axis=0)
    counts = np.add.reduceat(readings.astype(np.int64), starts, axis=0)
    with np.errstate(invalid="ignore", divide="ignore"):
        return np.where(counts > 0, sums / counts, np.nan)


def depth_marks(line_firing, mark_step, tick):
    """Each line's mark: 0 none, 1 minor, 2 medium, 3 major."""
    index = np.arange(line_firing.size)
    firsts = np.where(np.diff(line_firing, prepend=-1) != 0, index, 0)
    within = index - np.maximum.accumulate(firsts)
    depth = np.trunc(within * mark_step + 0.5).astype(np.int64)

    def near(m):
        r = np.abs(np.fmod(depth, m))
        return (r < mark_step) | (r > m - mark_step)

    kind = near(tick).astype(np.uint8)
    kind += near(5 * tick) & (kind > 0)
    kind += near(10 * tick) & (kind > 1)
    # A mark keeps two lines clear of the one before it.
    first = (kind > 0) & np.concatenate(([True], kind[:-1] == 0))
    kept = first & np.concatenate(([True, True], ~first[:-2]))
    return np.where(kept, kind, 0).astype(np.uint8)


def refresh(samples, values, segments, pixels, mark_step, tick, image, curves, marks):
    records = samples.shape[0]
    firings = records // segments
    grey = np.bitwise_xor(samples.view(np.uint8), 0x80).reshape(firings, segments * 48)
    emitted = line_records(records, pixels)
    line_firing = emitted // segments
    shown = line_values(values, emitted, pixels)
    kinds = depth_marks(line_firing, mark_step, tick)
    height = image.shape[0]
    for first in range(0, line_firing.size, height):
        which = line_firing[first : first + height]
        np.take(grey, which, axis=0, out=image[: which.size])
        curves[: which.size] = shown[first : first + height]
        marks[: which.size] = kinds[first : first + height]
    return line_firing.size


def main():
    path, segments, pixels, height = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4])
    mark_step, tick = float(sys.argv[5]), int(sys.argv[6])
    if np is None:
        sys.stdout.write("no numpy\n")
        return
    record = np.dtype([("samples", np.int8, 48), ("values", "<f8", 6)])
    log = np.fromfile(path, dtype=record)
    samples = np.ascontiguousarray(log["samples"])
    values = np.ascontiguousarray(log["values"])
    image = np.empty((height, segments * 48), dtype=np.uint8)
    curves = np.empty((height, 6), dtype=np.float64)
    marks = np.empty(height, dtype=np.uint8)
    for line in sys.stdin:
        if line.strip() != "go":
            break
        wall, cpu = time.perf_counter(), time.process_time()
        lines = refresh(samples, values, segments, pixels, mark_step, tick, image, curves, marks)
        wall, cpu = time.perf_counter() - wall, time.process_time() - cpu
        sys.stdout.write("%.9f %.9f %d\n" % (wall, cpu, lines))
        sys.stdout.flush()


if __name__ == "__main__":
    main()
