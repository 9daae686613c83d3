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
    // Lanes where |dx| exceeds the ADAA tolerance (NaN lanes do not), as a two-bit mask.
    inline int quotientLanes (DoublePair dx) noexcept
    {
        const __m128d magnitude = _mm_andnot_pd (_mm_set1_pd (-0.0), (__m128d) dx);
        return _mm_movemask_pd (_mm_cmpgt_pd (magnitude, _mm_set1_pd (adaaTolerance)));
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
        return firstOrderStep (c, x, c.antiderivativeWith (x, logCoshPairOrFar (c.logCoshArgument (x))));
    }

    // processSample over n samples in place, in two passes per stretch of up to 64 (short loops
    // whose iterations overlap far better than one long chain): the ln cosh values, then the
    // quotients.
    template <typename Clipper>
    inline void processBlock (Clipper& c, DoublePair* x, int n) noexcept
    {
        constexpr int stretch = 64;
        DoublePair value[stretch];
        c.used = c.used || n > 0;
        for (int start = 0; start < n; start += stretch)
        {
            DoublePair* v = x + start;
            const int length = std::min (stretch, n - start);
            for (int k = 0; k < length; ++k)
                value[k] = logCoshPairOrFar (c.logCoshArgument (v[k]));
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
