#!/usr/bin/env python3
# Writes dsp/LogOnePlusExpTable.h: for each piece j of width 1/16 on [0, 20.03], the degree-7
# polynomial in r = a - j/16 closest in least squares to ln(1 + e^(-2a)) on 40 Chebyshev points
# of |r| <= 1/32, computed in 50-digit arithmetic (mpmath) and rounded to double.
#   python3 scripts/make_log_one_plus_exp_table.py > dsp/LogOnePlusExpTable.h
# Needs Debian's python3-mpmath; the build itself only reads the generated header.
import mpmath as mp

mp.mp.dps = 50
WIDTH = mp.mpf(1) / 16
DEGREE = 7
PIECES = 321
POINTS = 40


def fit(centre):
    half = WIDTH / 2
    rs = [half * mp.cos(mp.pi * (k + mp.mpf(0.5)) / POINTS) for k in range(POINTS)]
    a = mp.matrix(POINTS, DEGREE + 1)
    b = mp.matrix(POINTS, 1)
    for i, r in enumerate(rs):
        for d in range(DEGREE + 1):
            a[i, d] = r ** d
        b[i] = mp.log1p(mp.exp(-2 * (centre + r)))
    coefficients = mp.qr_solve(a, b)[0]
    return [float(coefficients[d]) for d in range(DEGREE + 1)]


print('''#pragma once

namespace tsl
{
// ln(1 + e^(-2a)) on [0, 20.03] in 321 pieces of width 1/16: row j holds the coefficients c0..c7
// of a degree-7 polynomial in r = a - j/16 (|r| <= 1/32), fitted in 50-digit arithmetic by least
// squares on 40 Chebyshev points of the piece and rounded to double (scripts/
// make_log_one_plus_exp_table.py writes this file). Evaluated as logCoshPair does, the
// polynomials stay within about two ulp of the function over the whole range; each row fills
// one 64-byte cache line.
alignas (64) constexpr double logOnePlusExpTable[321][8] = {''')
rows = [fit(j * WIDTH) for j in range(PIECES)]
for j, row in enumerate(rows):
    text = [float.hex(v) for v in row]
    print('    { ' + ', '.join(text[:4]) + ',')
    print('      ' + ', '.join(text[4:]) + (' }' if j == PIECES - 1 else ' },'))
print('};')
print('} // namespace tsl')
