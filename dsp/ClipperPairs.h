#pragma once

#include "dsp/AsymTanhAdaa.h"
#include "dsp/KneeClipperAdaa.h"
#include "dsp/LogCoshPair.h"

#include <algorithm>
#include <emmintrin.h>

namespace tsl
{
// A stereo pair's two clipper records of one stage run together in two-lane registers, held like
// BiquadPair: shape and history loaded on construction (with the per-block constants the
// per-sample step needs), the history written back when the view goes out of scope (only if it
// was used). Each lane gives what its own record's process gives, to within rounding (the
// antiderivatives come from logCoshPair). Both are meant to live for one block: the records'
// shapes must not change meanwhile.
namespace clipperPairDetail
{
    using logCoshPairDetail::Int64Pair;

    // Lanes where |dx| exceeds the ADAA tolerance (NaN lanes do not), as a two-bit mask.
    inline int quotientLanes (DoublePair dx) noexcept
    {
        const __m128d magnitude = _mm_andnot_pd (_mm_set1_pd (-0.0), (__m128d) dx);
        return _mm_movemask_pd (_mm_cmpgt_pd (magnitude, _mm_set1_pd (adaaTolerance)));
    }

    // logCoshPair written for a loop that runs it at every sample: the same operations on the
    // same tables, so the results are identical bit for bit (tested), with the constants held
    // as two-lane values (memory operands rather than a broadcast each time), logical shifts
    // (SSE2 has no 64-bit arithmetic shift) and the exponent of 1 + e^(-2|z|), which is 0 or 1,
    // taken from its bits without an integer conversion.
    constexpr DoublePair both (double v) noexcept { return DoublePair { v, v }; }

    alignas (16) constexpr DoublePair sixtyFourOverLn2 = both (0x1.71547652b82fep+6), roundingShift = both (0x1.8p52),
                                      ln2Over64High = both (0x1.62e42fefa0000p-7), ln2Over64Low = both (0x1.cf79abc9e3b3ap-46),
                                      ln2High = both (0x1.62e42fefa39efp-1), ln2Low = both (0x1.abc9e3b39803fp-56),
                                      ln2 = both (0.69314718055994530941723212145818), one = both (1.0), half = both (0.5),
                                      third = both (1.0 / 3.0), quarter = both (0.25), fifth = both (0.2), sixth = both (1.0 / 6.0),
                                      seventh = both (1.0 / 7.0), eighth = both (0.125), inverse24 = both (1.0 / 24.0),
                                      inverse120 = both (1.0 / 120.0), inverse720 = both (1.0 / 720.0), minusTwo = both (-2.0),
                                      farLimit = both (20.0), clampedExponent = both (-40.0);

    inline DoublePair tableLanes (const double* table, Int64Pair j) noexcept
    {
        return (DoublePair) _mm_loadh_pd (_mm_load_sd (table + j[0]), table + j[1]);
    }

    // logCoshPairDetail::exp, for x in [-40, 0].
    inline DoublePair exp (DoublePair x) noexcept
    {
        const DoublePair shifted = x * sixtyFourOverLn2 + roundingShift;
        const DoublePair n = shifted - roundingShift;
        const auto bits = reinterpret_cast<Int64Pair> (shifted);
        const DoublePair r = (x - n * ln2Over64High) - n * ln2Over64Low;
        const DoublePair r2 = r * r;
        const DoublePair p = r + r2 * ((half + r * sixth) + r2 * ((inverse24 + r * inverse120) + r2 * inverse720));
        const Int64Pair j = bits & 63;
        const DoublePair t = tableLanes (logCoshPairDetail::exp2Table, j);
        const auto scale = reinterpret_cast<DoublePair> (0x3ff0000000000000ll + ((bits - j) << 46));
        return (t + t * p) * scale;
    }

    // logCoshPairDetail::log1p, for y in [0, 1] (where 1 + y has the exponent 0, or 1 at y = 1).
    inline DoublePair log1p (DoublePair y) noexcept
    {
        using Uint64Pair = std::uint64_t __attribute__ ((vector_size (16)));
        const DoublePair u = one + y;
        const DoublePair lost = y - (u - one);
        const auto bits = reinterpret_cast<Int64Pair> (u);
        const auto j = reinterpret_cast<Int64Pair> ((reinterpret_cast<Uint64Pair> (u) >> 44) & 255);
        const Int64Pair mantissa = bits & 0x000fffffffffffffll;
        const auto m = reinterpret_cast<DoublePair> (mantissa | 0x3ff0000000000000ll);
        const auto f = reinterpret_cast<DoublePair> ((mantissa & 0x000ff00000000000ll) | 0x3ff0000000000000ll);
        const DoublePair inverseF = tableLanes (logCoshPairDetail::reciprocalTable, j);
        const DoublePair logF = tableLanes (logCoshPairDetail::logTable, j);
        const DoublePair s = (m - f) * inverseF; // m - f is exact
        const DoublePair s2 = s * s;
        const DoublePair series = s - s2 * ((half - s * third) + s2 * ((quarter - s * fifth) + s2 * ((sixth - s * seventh) + s2 * eighth)));
        const Int64Pair exponentBits = bits & static_cast<std::int64_t> (0xfff0000000000000ull); // 2^e
        const DoublePair e = reinterpret_cast<DoublePair> (exponentBits) - one;                // 2^e - 1 = e for e in {0, 1}
        const DoublePair lostOverU = lost * inverseF * reinterpret_cast<DoublePair> (0x7fe0000000000000ll - exponentBits); // * 2^-e
        return (e * ln2High + logF) + (series + (e * ln2Low + lostOverU));
    }

    // logCoshPairOrFar, in two halves so that a block can run them as separate passes (short
    // loops whose iterations overlap far better than one long chain): the argument's magnitude
    // and e^(-2|z|) (skipped when both lanes are far), then the rest.
    inline DoublePair magnitude (DoublePair z) noexcept
    {
        return (DoublePair) _mm_andnot_pd (_mm_set1_pd (-0.0), (__m128d) z);
    }

    inline bool bothFar (DoublePair a) noexcept
    {
        return _mm_movemask_pd ((__m128d) (a > farLimit)) == 3;
    }

    inline DoublePair logCoshExponential (DoublePair a) noexcept
    {
        return bothFar (a) ? DoublePair {} : exp (a > farLimit ? clampedExponent : minusTwo * a);
    }

    inline DoublePair logCoshFrom (DoublePair a, DoublePair w) noexcept
    {
        const DoublePair far = a - ln2;
        if (bothFar (a))
            return far;
        const DoublePair near = a + log1p (w) - ln2;
        return a > farLimit ? far : near;
    }

    inline DoublePair logCoshOrFar (DoublePair z) noexcept
    {
        const DoublePair a = magnitude (z);
        return logCoshFrom (a, logCoshExponential (a));
    }

    // The history of a stereo pair's two first-order clippers of one stage, loaded from their
    // records and written back when the view goes out of scope (only if it was used).
    template <typename Record>
    struct FirstOrderHistory
    {
        FirstOrderHistory (Record& leftRecord, Record& rightRecord) noexcept
            : left (leftRecord), right (rightRecord), x1 { left.x1, right.x1 }, F1 { left.F1, right.F1 }
        {
        }

        ~FirstOrderHistory()
        {
            if (! used)
                return;
            left.x1 = x1[0];
            left.F1 = F1[0];
            right.x1 = x1[1];
            right.F1 = F1[1];
        }

        FirstOrderHistory (const FirstOrderHistory&) = delete;
        FirstOrderHistory& operator= (const FirstOrderHistory&) = delete;

        Record& left;
        Record& right;
        DoublePair x1, F1;
        bool used = false;
    };

    // firstOrderAdaaStep for both lanes, given the antiderivative at x: the quotient, or the
    // shape at the midpoint where the input holds (nearly) still.
    template <typename Clipper>
    inline DoublePair firstOrderStep (Clipper& c, DoublePair x, DoublePair F) noexcept
    {
        const DoublePair dx = x - c.x1;
        DoublePair y = (F - c.F1) / dx;
        const int quotients = quotientLanes (dx);
        if (quotients != 3)
        {
            const DoublePair midpoints = c.shapeAt ((c.x1 + x) * 0.5);
            y = DoublePair { (quotients & 1) != 0 ? y[0] : midpoints[0], (quotients & 2) != 0 ? y[1] : midpoints[1] };
        }
        c.x1 = x;
        c.F1 = F;
        return y;
    }

    template <typename Clipper>
    inline DoublePair processSample (Clipper& c, DoublePair x) noexcept
    {
        c.used = true;
        return firstOrderStep (c, x, c.antiderivativeWith (x, logCoshOrFar (c.logCoshArgument (x))));
    }

    // processSample over n samples in place, in three passes per stretch of up to 64.
    template <typename Clipper>
    inline void processBlock (Clipper& c, DoublePair* x, int n) noexcept
    {
        constexpr int stretch = 64;
        DoublePair a[stretch], value[stretch];
        c.used = c.used || n > 0;
        for (int start = 0; start < n; start += stretch)
        {
            DoublePair* v = x + start;
            const int length = std::min (stretch, n - start);
            for (int k = 0; k < length; ++k)
            {
                a[k] = magnitude (c.logCoshArgument (v[k]));
                value[k] = logCoshExponential (a[k]);
            }
            for (int k = 0; k < length; ++k)
                value[k] = logCoshFrom (a[k], value[k]);
            for (int k = 0; k < length; ++k)
                v[k] = firstOrderStep (c, v[k], c.antiderivativeWith (v[k], value[k]));
        }
    }
} // namespace clipperPairDetail

// Tanh saturators with a scale for each polarity (AsymTanhAdaa), a stereo pair's two at once.
struct AsymTanhAdaaPair : clipperPairDetail::FirstOrderHistory<AsymTanhAdaa>
{
    AsymTanhAdaaPair (AsymTanhAdaa& leftClipper, AsymTanhAdaa& rightClipper) noexcept
        : FirstOrderHistory (leftClipper, rightClipper), posScale { left.posScale, right.posScale }, negScale { left.negScale, right.negScale }
    {
    }

    DoublePair scaleFor (DoublePair v) const noexcept { return v >= 0.0 ? posScale : negScale; }

    DoublePair logCoshArgument (DoublePair x) const noexcept { return x / scaleFor (x); }

    DoublePair antiderivativeWith (DoublePair x, DoublePair logCoshValue) const noexcept
    {
        const DoublePair s = scaleFor (x);
        return s * s * logCoshValue;
    }

    DoublePair shapeAt (DoublePair m) const noexcept
    {
        const DoublePair s = scaleFor (m);
        return s * tanhPair (m / s);
    }

    DoublePair process (DoublePair x) noexcept { return clipperPairDetail::processSample (*this, x); }
    void processBlock (DoublePair* x, int n) noexcept { clipperPairDetail::processBlock (*this, x, n); }

    DoublePair posScale, negScale;
};

// Knee clippers (KneeClipperAdaa), a stereo pair's two at once.
struct KneeClipperAdaaPair : clipperPairDetail::FirstOrderHistory<KneeClipperAdaa>
{
    KneeClipperAdaaPair (KneeClipperAdaa& leftClipper, KneeClipperAdaa& rightClipper) noexcept
        : FirstOrderHistory (leftClipper, rightClipper), p { left.posThreshold, right.posThreshold }, n { left.negThreshold, right.negThreshold },
          k { left.knee, right.knee }
    {
        // The antiderivative's constant terms, grouped as KneeClipperAdaa::antiderivative groups them.
        posBase = p * 0.5 * p;
        negBase = n * 0.5 * n;
        kneeSquared = k * k;
        linearOffset = 100.0 * k;
    }

    // How far x lies beyond the threshold on its side, over the knee. The linear region's offset
    // makes the argument far, so that a pair lying in the linear region never costs an
    // evaluation.
    DoublePair logCoshArgument (DoublePair x) const noexcept { return (x > p ? x - p : (x < -n ? x + n : linearOffset)) / k; }

    DoublePair antiderivativeWith (DoublePair x, DoublePair logCoshValue) const noexcept
    {
        const DoublePair L = kneeSquared * logCoshValue;
        return x > p ? posBase + p * (x - p) + L : (x < -n ? negBase - n * (x + n) + L : x * 0.5 * x);
    }

    DoublePair shapeAt (DoublePair m) const noexcept
    {
        const auto above = m > p;
        const auto below = m < -n;
        const DoublePair t = tanhPair ((above ? m - p : (below ? m + n : DoublePair {})) / k);
        return above ? k * t + p : (below ? k * t - n : m);
    }

    DoublePair process (DoublePair x) noexcept { return clipperPairDetail::processSample (*this, x); }
    void processBlock (DoublePair* x, int n) noexcept { clipperPairDetail::processBlock (*this, x, n); }

    DoublePair p, n, k;
    DoublePair posBase, negBase, kneeSquared, linearOffset;
};
} // namespace tsl
