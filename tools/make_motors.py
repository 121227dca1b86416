#!/usr/bin/env python3
"""Writes runtime/data/motors.csv, the catalogue of standard induction motors.

The KA series covers 2, 4, 6 and 8 poles from 0.25 to 200 kW at 50 Hz, frame
sizes after IEC 60072. Efficiency and power factor follow typical IE2 values;
the rated currents are computed from them, I = P / (sqrt(3) * U * eta * cos phi),
with the rounded efficiency and power factor that the file shows, so the
columns agree with each other.

Field order: name; power kW; pole pairs; synchronous rpm; rated rpm; I at 220 V;
I at 380 V; I at 660 V; efficiency %; cos phi; Ms/Mn; Mmax/Mn; Is/In;
J kg*m2; rated torque N*m; frequency Hz.

Usage: tools/make_motors.py [output file]
"""

import math
import os
import sys

POWERS = [0.25, 0.37, 0.55, 0.75, 1.1, 1.5, 2.2, 3, 4, 5.5, 7.5, 11, 15, 18.5, 22, 30, 37, 45,
          55, 75, 90, 110, 132, 160, 200]

# frame size per power, one table per pole count (IEC 60072 practice)
FRAMES = {
    2: {0.37: 63, 0.55: 71, 0.75: 71, 1.1: 80, 1.5: 80, 2.2: 90, 3: 100, 4: 112, 5.5: 132,
        7.5: 132, 11: 160, 15: 160, 18.5: 160, 22: 180, 30: 200, 37: 200, 45: 225, 55: 250,
        75: 280, 90: 280, 110: 315, 132: 315, 160: 315, 200: 315},
    4: {0.25: 63, 0.37: 71, 0.55: 71, 0.75: 80, 1.1: 80, 1.5: 90, 2.2: 100, 3: 100, 4: 112,
        5.5: 132, 7.5: 132, 11: 160, 15: 160, 18.5: 180, 22: 180, 30: 200, 37: 225, 45: 225,
        55: 250, 75: 280, 90: 280, 110: 315, 132: 315, 160: 315, 200: 315},
    6: {0.25: 71, 0.37: 71, 0.55: 80, 0.75: 80, 1.1: 90, 1.5: 100, 2.2: 112, 3: 132, 4: 132,
        5.5: 132, 7.5: 160, 11: 160, 15: 180, 18.5: 200, 22: 200, 30: 225, 37: 250, 45: 280,
        55: 280, 75: 315, 90: 315, 110: 315, 132: 355, 160: 355},
    8: {0.25: 80, 0.37: 80, 0.55: 90, 0.75: 90, 1.1: 100, 1.5: 100, 2.2: 112, 3: 132, 4: 132,
        5.5: 132, 7.5: 160, 11: 160, 15: 180, 18.5: 200, 22: 225, 30: 225, 37: 250, 45: 280,
        55: 280, 75: 315, 90: 315, 110: 315, 132: 355},
}

EFFICIENCY = {
    2: [(0.37, 70.0), (0.75, 78.0), (1.5, 82.0), (4, 86.0), (11, 89.5), (30, 92.0), (75, 93.7),
        (200, 95.2)],
    4: [(0.25, 66.0), (0.75, 79.0), (1.5, 83.0), (4, 87.0), (11, 90.0), (30, 92.5), (75, 94.0),
        (200, 95.3)],
    6: [(0.25, 60.0), (0.75, 73.0), (1.5, 79.0), (4, 84.0), (11, 88.5), (30, 91.5), (75, 93.5),
        (160, 94.5)],
    8: [(0.25, 55.0), (0.75, 68.0), (1.5, 75.0), (4, 82.0), (11, 87.0), (30, 90.5), (75, 93.0),
        (132, 94.0)],
}

COSPHI = {
    2: [(0.37, 0.80), (1.5, 0.84), (4, 0.87), (11, 0.88), (30, 0.89), (200, 0.90)],
    4: [(0.25, 0.70), (1.5, 0.79), (4, 0.82), (11, 0.84), (30, 0.86), (200, 0.88)],
    6: [(0.25, 0.64), (1.5, 0.72), (4, 0.77), (11, 0.80), (30, 0.84), (160, 0.86)],
    8: [(0.25, 0.58), (1.5, 0.68), (4, 0.72), (11, 0.77), (30, 0.80), (132, 0.82)],
}

SLIP = [(0.25, 0.10), (1.5, 0.06), (11, 0.03), (75, 0.015), (200, 0.010)]
START_TORQUE = [(0.25, 2.2), (4, 2.3), (30, 2.1), (200, 1.9)]
MAX_TORQUE = [(0.25, 2.2), (4, 2.8), (30, 2.7), (200, 2.4)]
START_CURRENT = [(0.25, 4.5), (4, 6.5), (30, 7.2), (200, 7.5)]
INERTIA_FACTOR = {2: 0.5, 4: 1.0, 6: 1.6, 8: 2.2}


def interp(table, p):
    """Linear interpolation over log(power), held flat outside the table."""
    if p <= table[0][0]:
        return table[0][1]
    if p >= table[-1][0]:
        return table[-1][1]
    for (p0, v0), (p1, v1) in zip(table, table[1:]):
        if p0 <= p <= p1:
            t = (math.log(p) - math.log(p0)) / (math.log(p1) - math.log(p0))
            return v0 + t * (v1 - v0)
    raise ValueError(p)


def num(v, decimals):
    return "%.*f" % (decimals, v)


def sig(v, digits=3):
    """A number with a few significant digits, without exponent."""
    if v == 0:
        return "0"
    d = max(0, digits - 1 - int(math.floor(math.log10(abs(v)))))
    return "%.*f" % (d, v)


def motors():
    rows = []
    for poles in (2, 4, 6, 8):
        sync = 3000 * 2 // poles
        letters = {}
        for p in POWERS:
            frame = FRAMES[poles].get(p)
            if frame is None:
                continue
            n_in_frame = letters.get(frame, 0)
            letters[frame] = n_in_frame + 1
            name = "KA%d%s%d" % (frame, "ABCDEF"[n_in_frame], poles)
            eff = round(interp(EFFICIENCY[poles], p), 1)
            cos = round(interp(COSPHI[poles], p), 2)
            slip = interp(SLIP, p) * (1.0 + 0.1 * (poles - 4) / 4)
            speed = int(round(sync * (1 - slip) / 5.0) * 5)
            currents = [p * 1000.0 / (math.sqrt(3) * u * eff / 100.0 * cos) for u in (220, 380, 660)]
            ms = round(interp(START_TORQUE, p) - 0.1 * (poles - 4) / 2, 1)
            mmax = round(interp(MAX_TORQUE, p) - 0.1 * (poles - 4) / 2, 1)
            isn = round(interp(START_CURRENT, p) - 0.3 * (poles - 4) / 2, 1)
            inertia = 0.0041 * p ** 1.274 * INERTIA_FACTOR[poles]
            torque = 9550.0 * p / speed
            rows.append(";".join([
                name, "%g" % p, str(poles // 2), str(sync), str(speed),
                num(currents[0], 2), num(currents[1], 2), num(currents[2], 2),
                num(eff, 1), num(cos, 2), num(ms, 1), num(mmax, 1), num(isn, 1),
                sig(inertia, 3), num(torque, 2), "50"]))
    return rows


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "runtime", "data",
                                                              "motors.csv")
    lines = [
        "# KA series three-phase induction motors, 50 Hz, 220/380 V (delta/star) up to 4 kW,",
        "# 380/660 V (delta/star) above.",
        "# Type;Power kW;Pole pairs;Sync. rpm;Rated rpm;I 220 V;I 380 V;I 660 V;Efficiency %;"
        "cos phi;Ms/Mn;Mmax/Mn;Is/In;J kg*m2;Torque N*m;Frequency Hz",
    ] + motors()
    with open(out, "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("ascii"))


if __name__ == "__main__":
    main()
