#pragma once

#include "dsp/DoublePair.h"
#include "dsp/LogOnePlusExpTable.h"
#include "dsp/PairMath.h"

#include <cmath>
#include <cstdint>

namespace tsl
{
// ln cosh and tanh of two arguments at once, for the anti-aliased clippers' block paths, which need
// them at every sample. The exponential below is written out for two lanes, within one unit in
// the last place of the standard library's (tested); the results equal logCosh and std::tanh lane
// by lane to within rounding.
namespace logCoshPairDetail
{
    using Int64Pair = std::int64_t __attribute__ ((vector_size (16)));

    alignas (64) constexpr double exp2Table[64] = {
            0x1.0000000000000p+0, 0x1.02c9a3e778061p+0, 0x1.059b0d3158574p+0, 0x1.0874518759bc8p+0,
            0x1.0b5586cf9890fp+0, 0x1.0e3ec32d3d1a2p+0, 0x1.11301d0125b51p+0, 0x1.1429aaea92de0p+0,
            0x1.172b83c7d517bp+0, 0x1.1a35beb6fcb75p+0, 0x1.1d4873168b9aap+0, 0x1.2063b88628cd6p+0,
            0x1.2387a6e756238p+0, 0x1.26b4565e27cddp+0, 0x1.29e9df51fdee1p+0, 0x1.2d285a6e4030bp+0,
            0x1.306fe0a31b715p+0, 0x1.33c08b26416ffp+0, 0x1.371a7373aa9cbp+0, 0x1.3a7db34e59ff7p+0,
            0x1.3dea64c123422p+0, 0x1.4160a21f72e2ap+0, 0x1.44e086061892dp+0, 0x1.486a2b5c13cd0p+0,
            0x1.4bfdad5362a27p+0, 0x1.4f9b2769d2ca7p+0, 0x1.5342b569d4f82p+0, 0x1.56f4736b527dap+0,
            0x1.5ab07dd485429p+0, 0x1.5e76f15ad2148p+0, 0x1.6247eb03a5585p+0, 0x1.6623882552225p+0,
            0x1.6a09e667f3bcdp+0, 0x1.6dfb23c651a2fp+0, 0x1.71f75e8ec5f74p+0, 0x1.75feb564267c9p+0,
            0x1.7a11473eb0187p+0, 0x1.7e2f336cf4e62p+0, 0x1.82589994cce13p+0, 0x1.868d99b4492edp+0,
            0x1.8ace5422aa0dbp+0, 0x1.8f1ae99157736p+0, 0x1.93737b0cdc5e5p+0, 0x1.97d829fde4e50p+0,
            0x1.9c49182a3f090p+0, 0x1.a0c667b5de565p+0, 0x1.a5503b23e255dp+0, 0x1.a9e6b5579fdbfp+0,
            0x1.ae89f995ad3adp+0, 0x1.b33a2b84f15fbp+0, 0x1.b7f76f2fb5e47p+0, 0x1.bcc1e904bc1d2p+0,
            0x1.c199bdd85529cp+0, 0x1.c67f12e57d14bp+0, 0x1.cb720dcef9069p+0, 0x1.d072d4a07897cp+0,
            0x1.d5818dcfba487p+0, 0x1.da9e603db3285p+0, 0x1.dfc97337b9b5fp+0, 0x1.e502ee78b3ff6p+0,
            0x1.ea4afa2a490dap+0, 0x1.efa1bee615a27p+0, 0x1.f50765b6e4540p+0, 0x1.fa7c1819e90d8p+0
    };

    // e^x for x in [-41, 0]: x = (64 e + j) ln2/64 + r with |r| <= ln2/128, so that
    // e^x = 2^e 2^(j/64) e^r; ln2/64 is split in two (the upper part has 36 significant bits, so
    // n times it is exact) to keep r exact, and e^r - 1 is a sixth-degree Taylor polynomial
    // (remainder below 3e-20) evaluated in Estrin's order.
    inline DoublePair exp (DoublePair x) noexcept
    {
        constexpr double roundingShift = 0x1.8p52; // adding it rounds to an integer in the low bits
        const DoublePair shifted = x * 0x1.71547652b82fep+6 + roundingShift;
        const DoublePair n = shifted - roundingShift;
        const auto bits = reinterpret_cast<Int64Pair> (shifted);
        const DoublePair r = (x - n * 0x1.62e42fefa0000p-7) - n * 0x1.cf79abc9e3b3ap-46;
        const DoublePair r2 = r * r;
        const DoublePair p = r + r2 * ((0.5 + r * (1.0 / 6.0)) + r2 * ((1.0 / 24.0 + r * (1.0 / 120.0)) + r2 * (1.0 / 720.0)));
        const Int64Pair j = bits & 63;
        const DoublePair t = { exp2Table[j[0]], exp2Table[j[1]] };
        const Int64Pair one = { 0x3ff0000000000000ll, 0x3ff0000000000000ll };
        const auto scale = reinterpret_cast<DoublePair> (one + ((bits - j) << 46)); // 2^floor(n / 64)
        return (t + t * p) * scale;
    }

} // namespace logCoshPairDetail

// Lane by lane: |z| - ln 2 beyond |z| = 20, as logCosh; NaN stays NaN. Below that,
// |z| + ln(1 + e^(-2|z|)) - ln 2 as logCosh computes it, with the log term read from its piece
// of logOnePlusExpTable: one table row and a polynomial instead of an exponential and a log1p.
// (Callers whose lanes both lie beyond 20 can skip it: see logCoshIsFar.)
inline DoublePair logCoshPair (DoublePair z) noexcept
{
    constexpr double ln2 = 0.69314718055994530941723212145818;
    constexpr double roundingShift = 0x1.8p52; // adding it rounds to an integer in the low bits
    using logCoshPairDetail::Int64Pair;
    const auto a = reinterpret_cast<DoublePair> (reinterpret_cast<Int64Pair> (z) & 0x7fffffffffffffffll);
    // The last piece ends just past 20, and a lane beyond (or NaN) reads it at r = 0: there the
    // log term is below 1e-17, which adding to |z| >= 20 leaves |z| unchanged, so such a lane
    // gives |z| - ln 2 exactly (and NaN stays NaN).
    const DoublePair inRange = a < 20.0 ? a : DoublePair { 20.0, 20.0 };
    const DoublePair shifted = inRange * 16.0 + roundingShift;
    const DoublePair r = inRange - (shifted - roundingShift) * 0.0625; // exact: |r| <= 1/32
    const auto piece = reinterpret_cast<Int64Pair> (shifted) & 511;
    const double* c = logOnePlusExpTable[piece[0]];
    const double* d = logOnePlusExpTable[piece[1]];
    const auto coefficient = [c, d] (int k) { return DoublePair { c[k], d[k] }; };
    const DoublePair r2 = r * r;
    const DoublePair r4 = r2 * r2;
    const DoublePair slope = ((coefficient (1) + coefficient (2) * r) + r2 * (coefficient (3) + coefficient (4) * r))
                             + r4 * ((coefficient (5) + coefficient (6) * r) + r2 * coefficient (7));
    return a + (coefficient (0) + r * slope) - ln2;
}

// tanh of two arguments at once, as (1 - w) / (1 + w) with w = e^(-2|z|) and the sign restored:
// within a few ulp of std::tanh in absolute terms (relatively so except very near 0), which is
// what the clippers' midpoint paths and saturators need. NaN stays NaN.
inline DoublePair tanhPair (DoublePair z) noexcept
{
    using logCoshPairDetail::Int64Pair;
    const Int64Pair signBit = { static_cast<std::int64_t> (0x8000000000000000ull), static_cast<std::int64_t> (0x8000000000000000ull) };
    const auto bits = reinterpret_cast<Int64Pair> (z);
    const auto a = reinterpret_cast<DoublePair> (bits & ~signBit);
    // Beyond |z| = 20 the result is 1 to double precision; the clamp (one min, which keeps a NaN)
    // keeps the exponential in range.
    const DoublePair w = logCoshPairDetail::exp (-2.0 * pairMin (a, 20.0));
    const DoublePair t = (1.0 - w) / (1.0 + w);
    return reinterpret_cast<DoublePair> (reinterpret_cast<Int64Pair> (t) | (bits & signBit));
}

// True where logCosh (and logCoshPair) give just |z| - ln 2.
inline bool logCoshIsFar (double z) noexcept
{
    return std::abs (z) > 20.0;
}

// logCoshPair, or the two far values directly when both lanes are far (as heavily driven
// clippers' samples mostly are).
inline DoublePair logCoshPairOrFar (DoublePair z) noexcept
{
    constexpr double ln2 = 0.69314718055994530941723212145818;
    const DoublePair a = pairAbs (z);
    if (_mm_movemask_pd ((__m128d) (a > 20.0)) == 3) // both lanes far, as logCoshIsFar tells
        return a - ln2;
    return logCoshPair (z);
}
} // namespace tsl
