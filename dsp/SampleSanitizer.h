#pragma once

#include <cfloat>
#include <cmath>
#include <emmintrin.h>

namespace tsl
{
// Makes any sample safe to pass on: non-finite values and denormal-range magnitudes become 0,
// everything else is limited to +-32 so that one runaway stage cannot blow up the chain.
//
// Written with SSE2 scalar operations (present on every x86-64) so that it costs a handful of
// instructions and no branch: the limit by min and max, and the test as a mask on |x| (which is
// false for NaN) that clears what fails it.
inline double sanitizeSample (double x) noexcept
{
    const __m128d v = _mm_set_sd (x);
    const __m128d magnitude = _mm_andnot_pd (_mm_set_sd (-0.0), v);
    const __m128d keep = _mm_and_pd (_mm_cmpge_sd (magnitude, _mm_set_sd (1.0e-20)), _mm_cmple_sd (magnitude, _mm_set_sd (DBL_MAX)));
    const __m128d limited = _mm_min_sd (_mm_max_sd (v, _mm_set_sd (-32.0)), _mm_set_sd (32.0));
    return _mm_cvtsd_f64 (_mm_and_pd (keep, limited));
}
} // namespace tsl
