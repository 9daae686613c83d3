#pragma once

#include <cmath>

namespace tsl
{
// Potentiometer law of the drive models' knobs for a position already clamped to [0, 1]:
// 0 at 0, 1 at 1, about 0.1475 at the middle, like a log-taper pot.
inline double audioTaper (double v) noexcept
{
    return (std::pow (33.4, v) - 1.0) / 32.4;
}
} // namespace tsl
