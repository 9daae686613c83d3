#pragma once

#include "dsp/AdaaSteps.h"
#include "dsp/DoublePair.h"

#include <cmath>
#include <emmintrin.h>

namespace tsl
{
// Full-wave rectifier |x| with second-order antiderivative anti-aliasing. Rectifying doubles the
// frequency and puts a sharp corner at every zero crossing, so the naive form aliases badly even
// at high oversampling; averaging over the last two input segments through the second
// antiderivative removes most of that. Away from zero the result is the weighted mean of the
// current and two previous inputs, so the rectified path runs one sample late.
struct FullWaveAdaa2
{
    double x1 = 0.0; // previous input
    double x2 = 0.0; // input before the previous one
    double d1 = 0.0; // divided difference of the second antiderivative at the previous sample

    static double shape (double v) noexcept { return std::abs (v); }
    static double firstAntiderivative (double v) noexcept { return v * std::abs (v) * 0.5; }
    static double secondAntiderivative (double v) noexcept { return v * v * std::abs (v) * (1.0 / 6.0); }

    inline double process (double a) noexcept { return secondOrderAdaaStep (*this, a); }

    void reset() noexcept { x1 = x2 = d1 = 0.0; }
};

// Two rectifiers (a stereo pair's) run together in two-lane registers, held like BiquadPair: the
// history is loaded on construction and written back when the view goes out of scope (only if
// it was used). Each lane gives what its own FullWaveAdaa2::process would; the second
// antiderivative at the previous input is carried over instead of being recomputed, and the
// rare lanes whose inputs lie too close for a quotient take the record's scalar fallbacks.
struct FullWaveAdaa2Pair
{
    FullWaveAdaa2Pair (FullWaveAdaa2& leftRectifier, FullWaveAdaa2& rightRectifier) noexcept
        : left (leftRectifier), right (rightRectifier), x1 { left.x1, right.x1 }, x2 { left.x2, right.x2 }, d1 { left.d1, right.d1 },
          S1 { FullWaveAdaa2::secondAntiderivative (left.x1), FullWaveAdaa2::secondAntiderivative (right.x1) }
    {
    }

    ~FullWaveAdaa2Pair()
    {
        if (! used)
            return;
        left.x1 = x1[0];
        left.x2 = x2[0];
        left.d1 = d1[0];
        right.x1 = x1[1];
        right.x2 = x2[1];
        right.d1 = d1[1];
    }

    FullWaveAdaa2Pair (const FullWaveAdaa2Pair&) = delete;
    FullWaveAdaa2Pair& operator= (const FullWaveAdaa2Pair&) = delete;

    inline DoublePair process (DoublePair a) noexcept
    {
        used = true;
        const __m128d signBit = _mm_set1_pd (-0.0);
        const auto magnitude = [signBit] (DoublePair v) { return (DoublePair) _mm_andnot_pd (signBit, (__m128d) v); };

        const DoublePair S = a * a * magnitude (a) * (1.0 / 6.0);
        const DoublePair dx = a - x1;
        DoublePair d = (S - S1) / dx;
        const DoublePair spread = a - x2;
        DoublePair y = 2.0 * (d - d1) / spread;

        const DoublePair tolerance = { adaaTolerance, adaaTolerance };
        if (_mm_movemask_pd (_mm_and_pd (_mm_cmpgt_pd ((__m128d) magnitude (dx), (__m128d) tolerance),
                                         _mm_cmpgt_pd ((__m128d) magnitude (spread), (__m128d) tolerance)))
            != 3)
            closeInputLanes (a, d, y);

        x2 = x1;
        x1 = a;
        d1 = d;
        S1 = S;
        return y;
    }

    // The lanes' scalar steps, kept out of line so that the common path keeps its registers.
    __attribute__ ((noinline, cold)) void closeInputLanes (DoublePair a, DoublePair& d, DoublePair& y) const noexcept
    {
        const FullWaveAdaa2 shapes;
        for (int lane = 0; lane < 2; ++lane)
        {
            d[lane] = firstAntiderivativeMean (shapes, a[lane], x1[lane]);
            const double spread = a[lane] - x2[lane];
            y[lane] = std::abs (spread) > adaaTolerance ? 2.0 * (d[lane] - d1[lane]) / spread : foldedSecondOrderStep (shapes, a[lane], x1[lane], x2[lane]);
        }
    }

    FullWaveAdaa2& left;
    FullWaveAdaa2& right;
    DoublePair x1, x2, d1, S1;
    bool used = false;
};
} // namespace tsl
