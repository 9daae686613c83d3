#pragma once

#include <cmath>

namespace tsl
{
// Makes any sample safe to pass on: non-finite values and denormal-range magnitudes become 0,
// everything else is limited to +-32 so that one runaway stage cannot blow up the chain.
inline double sanitizeSample (double x) noexcept
{
    if (! std::isfinite (x) || std::abs (x) < 1.0e-20)
        return 0.0;

    return x > 32.0 ? 32.0 : (x < -32.0 ? -32.0 : x);
}
} // namespace tsl
