#pragma once

#include "dsp/DoublePair.h"
#include "dsp/FullWaveAdaa2.h"

#include <cfloat>
#include <emmintrin.h>
#include <tuple>

namespace tsl
{
// The DC blockers' sanitising sits on their feedback path, where its compares and selects add
// to every sample's latency, yet on a running signal it changes nothing: it only acts on
// values beyond +-32, below 1e-20 in magnitude (but +0) or not finite. A stretch of
// samples whose blockers (DcBlockerPair views) and other stages run in one loop
// can therefore first run with the blockers unsanitised, noting whether any blocker output left
// the range the sanitiser passes unchanged; only if one did is the stretch run again from the
// saved state with the sanitiser. Either way every result is exactly what sanitised blockers
// give.
namespace checkedDcStretchDetail
{
    // Unsanitised blocker steps, noting whether every output lies where sanitizeSample is the
    // identity: 1e-20 <= |y| <= 32 (NaN fails both compares), or +0 (which a blocker settles on
    // in silence; -0 would come back as +0).
    struct UncheckedStep
    {
        __m128d passed = _mm_castsi128_pd (_mm_set1_epi32 (-1));

        inline DoublePair operator() (DcBlockerPair& dc, DoublePair x) noexcept
        {
            dc.used = true;
            const DoublePair y = dc.R * dc.y1 + (x - dc.x1);
            dc.x1 = x;
            dc.y1 = y;
            const __m128d magnitude = _mm_andnot_pd (_mm_set1_pd (-0.0), (__m128d) y);
            const __m128d inRange = _mm_and_pd (_mm_cmpge_pd (magnitude, _mm_set1_pd (1.0e-20)), _mm_cmple_pd (magnitude, _mm_set1_pd (32.0)));
            const __m128i negative = _mm_shuffle_epi32 (_mm_srai_epi32 (_mm_castpd_si128 ((__m128d) y), 31), _MM_SHUFFLE (3, 3, 1, 1));
            const __m128d positiveZero = _mm_andnot_pd (_mm_castsi128_pd (negative), _mm_cmpeq_pd ((__m128d) y, _mm_setzero_pd()));
            passed = _mm_and_pd (passed, _mm_or_pd (inRange, positiveZero));
            return y;
        }
    };

    struct SanitisedStep
    {
        inline DoublePair operator() (DcBlockerPair& dc, DoublePair x) noexcept { return dc.process (x); }
    };

    inline std::tuple<DoublePair, DoublePair, bool> stateOf (const DcBlockerPair& dc) noexcept { return { dc.x1, dc.y1, dc.used }; }
    inline std::tuple<DoublePair, DoublePair, bool> stateOf (const BiquadPair& f) noexcept { return { f.s1, f.s2, f.used }; }

    inline std::tuple<DoublePair, DoublePair, DoublePair, DoublePair, bool> stateOf (const FullWaveAdaa2Pair& r) noexcept
    {
        return { r.x1, r.x2, r.d1, r.S1, r.used };
    }

    inline void restore (FullWaveAdaa2Pair& r, const std::tuple<DoublePair, DoublePair, DoublePair, DoublePair, bool>& s) noexcept
    {
        std::tie (r.x1, r.x2, r.d1, r.S1, r.used) = s;
    }

    inline void restore (DcBlockerPair& dc, const std::tuple<DoublePair, DoublePair, bool>& s) noexcept
    {
        std::tie (dc.x1, dc.y1, dc.used) = s;
    }

    inline void restore (BiquadPair& f, const std::tuple<DoublePair, DoublePair, bool>& s) noexcept
    {
        std::tie (f.s1, f.s2, f.used) = s;
    }
} // namespace checkedDcStretchDetail

// Runs stretch (dcStep) over one stretch of samples, where stretch passes every blocker sample
// through dcStep (blocker, x) and keeps state only in the views listed (blockers, filters,
// rectifiers); stretch must leave its input where a second run can read it again.
template <typename Stretch, typename... Views>
inline void runCheckedDcStretch (Stretch&& stretch, Views&... views) noexcept
{
    using namespace checkedDcStretchDetail;
    const auto saved = std::make_tuple (stateOf (views)...);
    UncheckedStep unchecked;
    stretch (unchecked);
    if (_mm_movemask_pd (unchecked.passed) == 3)
        return;

    std::apply ([&views...] (const auto&... states) { (restore (views, states), ...); }, saved);
    SanitisedStep sanitised;
    stretch (sanitised);
}
} // namespace tsl
