#pragma once

#include "dsp/Biquad.h"
#include "dsp/DcBlocker.h"
#include "dsp/SampleSanitizer.h"

#include <cfloat>
#include <emmintrin.h>

namespace tsl
{
// Two doubles processed together in one SSE2 register (baseline x86-64, no wider unit needed):
// the two channels of a stereo pair, or two consecutive samples of one channel.
using DoublePair = double __attribute__ ((vector_size (16)));

// sanitizeSample lane by lane, with the same operations on both lanes at once.
inline DoublePair sanitizeSample (DoublePair x) noexcept
{
    const __m128d v = (__m128d) x;
    const __m128d magnitude = _mm_andnot_pd (_mm_set1_pd (-0.0), v);
    // Comparisons with NaN are false, so NaN lanes become 0 like infinite and tiny ones.
    const __m128d keep = _mm_and_pd (_mm_cmpge_pd (magnitude, _mm_set1_pd (1.0e-20)), _mm_cmple_pd (magnitude, _mm_set1_pd (DBL_MAX)));
    const __m128d limited = _mm_min_pd (_mm_max_pd (v, _mm_set1_pd (-32.0)), _mm_set1_pd (32.0));
    return (DoublePair) _mm_and_pd (keep, limited);
}

// The two channels' sections of one filter run together: coefficients and state of both held in
// two-lane registers over a stretch of samples, the state written back when it goes out of scope
// (only if it was used, so that a view made but left unused, as on a mono block, never
// overwrites what the sections did meanwhile). Each lane computes exactly what its own
// Biquad::process would.
struct BiquadPair
{
    BiquadPair (Biquad& leftSection, Biquad& rightSection) noexcept
        : left (leftSection), right (rightSection),
          b0 { left.b0, right.b0 }, b1 { left.b1, right.b1 }, b2 { left.b2, right.b2 },
          a1 { left.a1, right.a1 }, a2 { left.a2, right.a2 }, s1 { left.s1, right.s1 }, s2 { left.s2, right.s2 }
    {
    }

    ~BiquadPair()
    {
        if (! used)
            return;
        left.s1 = s1[0];
        left.s2 = s2[0];
        right.s1 = s1[1];
        right.s2 = s2[1];
    }

    BiquadPair (const BiquadPair&) = delete;
    BiquadPair& operator= (const BiquadPair&) = delete;

    inline DoublePair process (DoublePair x) noexcept
    {
        used = true;
        const DoublePair y = b0 * x + s1;
        s1 = (b1 * x + s2) - a1 * y;
        s2 = b2 * x - a2 * y;
        return y;
    }

    Biquad& left;
    Biquad& right;
    DoublePair b0, b1, b2, a1, a2, s1, s2;
    bool used = false;
};

// The same for the DC blocker.
struct DcBlockerPair
{
    DcBlockerPair (DcBlocker& leftBlocker, DcBlocker& rightBlocker) noexcept
        : left (leftBlocker), right (rightBlocker), R { left.R, right.R }, x1 { left.x1, right.x1 }, y1 { left.y1, right.y1 }
    {
    }

    ~DcBlockerPair()
    {
        if (! used)
            return;
        left.x1 = x1[0];
        left.y1 = y1[0];
        right.x1 = x1[1];
        right.y1 = y1[1];
    }

    DcBlockerPair (const DcBlockerPair&) = delete;
    DcBlockerPair& operator= (const DcBlockerPair&) = delete;

    inline DoublePair process (DoublePair x) noexcept
    {
        used = true;
        // The sanitiser changes nothing while both lanes lie within [1e-20, 32] in magnitude,
        // which is nearly always: that test decides a branch beside the feedback path instead
        // of the sanitiser's masks standing in it.
        const DoublePair v = R * y1 + (x - x1);
        const __m128d magnitude = _mm_andnot_pd (_mm_set1_pd (-0.0), (__m128d) v);
        const __m128d plain = _mm_and_pd (_mm_cmpge_pd (magnitude, _mm_set1_pd (1.0e-20)), _mm_cmple_pd (magnitude, _mm_set1_pd (32.0)));
        const DoublePair y = _mm_movemask_pd (plain) == 3 ? v : sanitizeSample (v);
        x1 = x;
        y1 = y;
        return y;
    }

    DcBlocker& left;
    DcBlocker& right;
    DoublePair R, x1, y1;
    bool used = false;
};
} // namespace tsl
