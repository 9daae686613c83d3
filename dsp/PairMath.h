#pragma once

#include "dsp/DoublePair.h"

#include <cstdint>
#include <emmintrin.h>

namespace tsl
{
// Lane-by-lane maths on DoublePair (SSE2, present on every x86-64) for per-channel records
// computed side by side. Each operator rounds exactly as the scalar one does, so a lane gives what
// the same code gives for that channel alone.
inline DoublePair splat (double v) noexcept
{
    return DoublePair { v, v };
}

// The min and max instructions, one operation each instead of a compare and a blend.
// a > floor ? a : floor (a NaN gives the floor).
inline DoublePair pairMax (DoublePair a, double floor) noexcept
{
    return (DoublePair) _mm_max_pd ((__m128d) a, (__m128d) splat (floor));
}

// a > ceiling ? ceiling : a (a NaN stays NaN).
inline DoublePair pairMin (DoublePair a, double ceiling) noexcept
{
    return (DoublePair) _mm_min_pd ((__m128d) splat (ceiling), (__m128d) a);
}

// x > high ? high : (x < low ? low : x) (a NaN stays NaN).
inline DoublePair pairClamp (DoublePair x, double low, double high) noexcept
{
    return (DoublePair) _mm_min_pd ((__m128d) splat (high), _mm_max_pd ((__m128d) splat (low), (__m128d) x));
}

// |x|, by clearing the sign bit.
inline DoublePair pairAbs (DoublePair x) noexcept
{
    return (DoublePair) _mm_andnot_pd ((__m128d) splat (-0.0), (__m128d) x);
}

// |magnitude| with the sign of `sign`.
inline DoublePair pairCopySign (DoublePair magnitude, DoublePair sign) noexcept
{
    const __m128d signBit = (__m128d) splat (-0.0);
    return (DoublePair) _mm_or_pd (_mm_andnot_pd (signBit, (__m128d) magnitude), _mm_and_pd (signBit, (__m128d) sign));
}

// Correctly rounded square root of both lanes, as std::sqrt gives each.
inline DoublePair pairSqrt (DoublePair x) noexcept
{
    return (DoublePair) _mm_sqrt_pd ((__m128d) x);
}

// Nearest integer (ties to even) of |x| below 2^51, by letting an addition round it away.
inline DoublePair pairRound (DoublePair x) noexcept
{
    constexpr double shifter = 6755399441055744.0; // 1.5 * 2^52
    return (x + shifter) - shifter;
}

// e^x for x in [-700, 700], within two units in the last place: x = k ln 2 + r with |r| below
// ln 2 / 2, e^r by its Taylor series to r^12 (the rest is under 2e-16 of it), and 2^k written
// into the exponent bits. The series is summed in a tree rather than by Horner's rule, since the
// callers sit on long dependency chains where latency is what costs.
inline DoublePair pairExp (DoublePair x) noexcept
{
    using Bits = std::int64_t __attribute__ ((vector_size (16)));
    constexpr double shifter = 6755399441055744.0; // 1.5 * 2^52: k lands in the low mantissa bits
    constexpr double inverseLn2 = 1.4426950408889634074;
    constexpr double ln2High = 6.93147180369123816490e-01; // ln 2 with its low bits zero, so k ln2High is exact
    constexpr double ln2Low = 1.90821492927058770002e-10;

    const DoublePair shifted = x * inverseLn2 + shifter;
    const DoublePair k = shifted - shifter;
    const DoublePair r = (x - k * ln2High) - k * ln2Low;

    const DoublePair r2 = r * r;
    const DoublePair r4 = r2 * r2;
    const DoublePair r8 = r4 * r4;
    const DoublePair a0 = 1.0 + r;
    const DoublePair a1 = (1.0 / 2.0) + r * (1.0 / 6.0);
    const DoublePair a2 = (1.0 / 24.0) + r * (1.0 / 120.0);
    const DoublePair a3 = (1.0 / 720.0) + r * (1.0 / 5040.0);
    const DoublePair a4 = (1.0 / 40320.0) + r * (1.0 / 362880.0);
    const DoublePair a5 = (1.0 / 3628800.0) + r * (1.0 / 39916800.0);
    const double a6 = 1.0 / 479001600.0;
    const DoublePair b0 = a0 + a1 * r2;
    const DoublePair b1 = a2 + a3 * r2;
    const DoublePair b2 = a4 + a5 * r2;
    const DoublePair series = (b0 + b1 * r4) + (b2 + a6 * r4) * r8;

    // The shifted value's low bits hold k; (k + 1023) << 52 is the double 2^k.
    const Bits scaleBits = ((Bits) shifted + 1023) << 52;
    return series * (DoublePair) scaleBits;
}

// sin(2 pi p) for phases p of a few cycles at most, within a few units in the last place: p is
// folded to a quarter cycle around zero (each fold exact) and the sine taken by its Taylor series
// to the 21st power (the rest is far below the last place).
inline DoublePair pairSinCycles (DoublePair p) noexcept
{
    constexpr double twoPi = 6.283185307179586476925286766559;
    DoublePair x = p - pairRound (p); // [-0.5, 0.5]
    x = x > 0.25 ? 0.5 - x : (x < -0.25 ? -0.5 - x : x);
    const DoublePair t = twoPi * x;
    const DoublePair t2 = t * t;
    const DoublePair t4 = t2 * t2;
    const DoublePair t8 = t4 * t4;
    // sin t = t (c0 + c1 t^2 + ... + c10 t^20), c_n = (-1)^n / (2n + 1)!
    const DoublePair a0 = 1.0 - t2 * (1.0 / 6.0);
    const DoublePair a1 = (1.0 / 120.0) - t2 * (1.0 / 5040.0);
    const DoublePair a2 = (1.0 / 362880.0) - t2 * (1.0 / 39916800.0);
    const DoublePair a3 = (1.0 / 6227020800.0) - t2 * (1.0 / 1307674368000.0);
    const DoublePair a4 = (1.0 / 355687428096000.0) - t2 * (1.0 / 121645100408832000.0);
    const double a5 = 1.0 / 51090942171709440000.0;
    const DoublePair b0 = a0 + a1 * t4;
    const DoublePair b1 = a2 + a3 * t4;
    const DoublePair b2 = a4 + a5 * t4;
    return t * ((b0 + b1 * t8) + b2 * (t8 * t8));
}
} // namespace tsl
