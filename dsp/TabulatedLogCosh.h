#pragma once

#include "dsp/LogCoshPair.h"

#include <cmath>

namespace tsl
{
// ln cosh of two arguments at once through a table, for the knee clipper's block path: about a
// quarter of the work of logCoshPair, whose exponential and logarithm it replaces by two short
// polynomials. With a = |z|, ln cosh z = a + ln(1 + e^(-2a)) - ln 2, and the middle term, for a
// near a table point c = j / 32, is
//     ln(1 + e^(-2c)) + ln(1 + s (e^(-2(a - c)) - 1)),   s = 1 / (1 + e^(2c)),
// where |a - c| <= 1/64 keeps the second logarithm's argument below 0.016 in magnitude. Both
// table values are taken in extended precision, so the result stays within about one unit in
// the last place of the exact value (tested against the standard library).
namespace tabulatedLogCoshDetail
{
    constexpr int pointsPerUnit = 32;
    constexpr double farArgument = 20.0; // as logCosh: beyond it ln cosh is a - ln 2 to double precision
    constexpr int numPoints = 20 * pointsPerUnit + 1;

    // Each point holds { ln(1 + e^(-2c)), 1 / (1 + e^(2c)) }, one two-lane load.
    struct Table
    {
        alignas (64) DoublePair points[numPoints];

        Table() noexcept
        {
            for (int j = 0; j < numPoints; ++j)
            {
                const long double w = std::exp (-2.0L * static_cast<long double> (j) / pointsPerUnit);
                points[j] = DoublePair { static_cast<double> (std::log1p (w)), static_cast<double> (w / (1.0L + w)) };
            }
        }
    };

    // Filled when the library loads, long before any audio thread reads it.
    inline const Table table;
} // namespace tabulatedLogCoshDetail

// Lane by lane: |z| - ln 2 beyond |z| = 20, as logCosh; NaN stays NaN.
inline DoublePair tabulatedLogCoshPair (DoublePair z) noexcept
{
    using namespace tabulatedLogCoshDetail;
    using Int64Pair = logCoshPairDetail::Int64Pair;
    constexpr double ln2 = 0.69314718055994530941723212145818;
    const auto a = reinterpret_cast<DoublePair> (reinterpret_cast<Int64Pair> (z) & 0x7fffffffffffffffll);
    if ((a[0] > farArgument) & (a[1] > farArgument))
        return a - ln2;

    // The table index is taken from an argument held inside the table (NaN too goes to its end;
    // the NaN lane's own a still makes the result NaN).
    const DoublePair inside = a <= farArgument ? a : DoublePair { farArgument, farArgument };
    constexpr double roundingShift = 0x1.8p52; // adding it rounds to an integer in the low bits
    const DoublePair shifted = inside * static_cast<double> (pointsPerUnit) + roundingShift;
    const auto j = reinterpret_cast<Int64Pair> (shifted) & 1023;
    // Exact: the point is a multiple of 1/32 within 1/64 of the argument.
    const DoublePair r = inside - (shifted - roundingShift) * (1.0 / pointsPerUnit);
    const DoublePair left = table.points[j[0]], right = table.points[j[1]];
    const DoublePair softplusAtPoint = __builtin_shuffle (left, right, Int64Pair { 0, 2 });
    const DoublePair weight = __builtin_shuffle (left, right, Int64Pair { 1, 3 });

    // e^u - 1 for |u| <= 1/32 (Taylor to the eighth power, remainder below 1e-19 relative) ...
    const DoublePair u = -2.0 * r;
    const DoublePair u2 = u * u;
    const DoublePair expm1 = u + u2 * ((0.5 + u * (1.0 / 6.0)) + u2 * ((1.0 / 24.0 + u * (1.0 / 120.0)) + u2 * ((1.0 / 720.0 + u * (1.0 / 5040.0)) + u2 * (1.0 / 40320.0))));
    // ... and ln(1 + t) for |t| < 0.016 (to the ninth power, remainder below 1e-17 relative).
    const DoublePair t = weight * expm1;
    const DoublePair t2 = t * t;
    const DoublePair log1p = t - t2 * ((0.5 - t * (1.0 / 3.0)) + t2 * ((0.25 - t * 0.2) + t2 * ((1.0 / 6.0 - t * (1.0 / 7.0)) + t2 * (0.125 - t * (1.0 / 9.0)))));
    const DoublePair near = a + (softplusAtPoint + log1p) - ln2;
    return a > farArgument ? a - ln2 : near;
}
} // namespace tsl
