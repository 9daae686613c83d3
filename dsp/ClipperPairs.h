#pragma once

#include "dsp/AsymTanhAdaa.h"
#include "dsp/KneeClipperAdaa.h"
#include "dsp/LogCoshPair.h"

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
} // namespace clipperPairDetail

struct AsymTanhAdaaPair
{
    AsymTanhAdaaPair (AsymTanhAdaa& leftClipper, AsymTanhAdaa& rightClipper) noexcept
        : left (leftClipper), right (rightClipper), posScale { left.posScale, right.posScale }, negScale { left.negScale, right.negScale },
          x1 { left.x1, right.x1 }, F1 { left.F1, right.F1 }
    {
    }

    ~AsymTanhAdaaPair()
    {
        if (! used)
            return;
        left.x1 = x1[0];
        left.F1 = F1[0];
        right.x1 = x1[1];
        right.F1 = F1[1];
    }

    AsymTanhAdaaPair (const AsymTanhAdaaPair&) = delete;
    AsymTanhAdaaPair& operator= (const AsymTanhAdaaPair&) = delete;

    DoublePair scaleFor (DoublePair v) const noexcept { return v >= 0.0 ? posScale : negScale; }

    inline DoublePair process (DoublePair x) noexcept
    {
        used = true;
        const DoublePair s = scaleFor (x);
        const DoublePair F = s * s * logCoshPairOrFar (x / s);
        const DoublePair dx = x - x1;
        DoublePair y = (F - F1) / dx;
        if (clipperPairDetail::quotientLanes (dx) != 3)
        {
            // A steady input takes the shape at the midpoint.
            const DoublePair m = (x1 + x) * 0.5;
            const DoublePair sm = scaleFor (m);
            const DoublePair midpoints = sm * tanhPair (m / sm);
            const int quotients = clipperPairDetail::quotientLanes (dx);
            y = DoublePair { (quotients & 1) != 0 ? y[0] : midpoints[0], (quotients & 2) != 0 ? y[1] : midpoints[1] };
        }
        x1 = x;
        F1 = F;
        return y;
    }

    AsymTanhAdaa& left;
    AsymTanhAdaa& right;
    DoublePair posScale, negScale, x1, F1;
    bool used = false;
};

struct KneeClipperAdaaPair
{
    KneeClipperAdaaPair (KneeClipperAdaa& leftClipper, KneeClipperAdaa& rightClipper) noexcept
        : left (leftClipper), right (rightClipper), p { left.posThreshold, right.posThreshold }, n { left.negThreshold, right.negThreshold },
          k { left.knee, right.knee }, x1 { left.x1, right.x1 }, F1 { left.F1, right.F1 }
    {
        // The antiderivative's constant terms, grouped as KneeClipperAdaa::antiderivative groups them.
        posBase = p * 0.5 * p;
        negBase = n * 0.5 * n;
        kneeSquared = k * k;
        linearOffset = 100.0 * k;
    }

    ~KneeClipperAdaaPair()
    {
        if (! used)
            return;
        left.x1 = x1[0];
        left.F1 = F1[0];
        right.x1 = x1[1];
        right.F1 = F1[1];
    }

    KneeClipperAdaaPair (const KneeClipperAdaaPair&) = delete;
    KneeClipperAdaaPair& operator= (const KneeClipperAdaaPair&) = delete;

    inline DoublePair process (DoublePair x) noexcept
    {
        used = true;
        const auto above = x > p;
        const auto below = x < -n;
        const DoublePair abovePart = x - p;
        const DoublePair belowPart = x + n;
        // The linear region's offset makes the logCosh argument far, so that a pair lying in the
        // linear region never costs an evaluation.
        const DoublePair offset = above ? abovePart : (below ? belowPart : linearOffset);
        const DoublePair L = kneeSquared * logCoshPairOrFar (offset / k);
        const DoublePair F = above ? posBase + p * abovePart + L : (below ? negBase - n * belowPart + L : x * 0.5 * x);
        const DoublePair dx = x - x1;
        DoublePair y = (F - F1) / dx;
        if (clipperPairDetail::quotientLanes (dx) != 3)
        {
            // A steady input (common where a clipper ahead holds it flat) takes the midpoint.
            const DoublePair m = (x1 + x) * 0.5;
            const auto midAbove = m > p;
            const auto midBelow = m < -n;
            const DoublePair t = tanhPair ((midAbove ? m - p : (midBelow ? m + n : DoublePair {})) / k);
            const DoublePair midpoints = midAbove ? k * t + p : (midBelow ? k * t - n : m);
            const int quotients = clipperPairDetail::quotientLanes (dx);
            y = DoublePair { (quotients & 1) != 0 ? y[0] : midpoints[0], (quotients & 2) != 0 ? y[1] : midpoints[1] };
        }
        x1 = x;
        F1 = F;
        return y;
    }

    KneeClipperAdaa& left;
    KneeClipperAdaa& right;
    DoublePair p, n, k, x1, F1;
    DoublePair posBase, negBase, kneeSquared, linearOffset;
    bool used = false;
};
} // namespace tsl
