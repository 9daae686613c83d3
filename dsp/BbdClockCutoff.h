#pragma once

#include <algorithm>

namespace tsl
{
// Cutoff that tracks a bucket-brigade clock: the clock runs at stages / (2 x delay), and the
// filters sit at `factor` of it, held within [1200, 18000] Hz.
inline double bbdClockCutoff (double stages, double delaySeconds, double factor) noexcept
{
    const double c = factor * stages / (2.0 * std::max (delaySeconds, 0.0001));
    return c > 18000.0 ? 18000.0 : std::max (c, 1200.0);
}
} // namespace tsl
