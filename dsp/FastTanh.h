#pragma once

#include <cmath>

namespace tsl
{
// Float tanh to within a few parts per million (far below anything audible) at a fraction of the
// cost of the library's tanhf, for loops that saturate several signals every sample. Small
// arguments take the series, where 1 - 2 / (e^2x + 1) would lose its precision to cancellation;
// the result never leaves [-1, 1] and tanh (0) is exactly 0.
inline float fastTanh (float x) noexcept
{
    const float a = std::abs (x);
    if (a < 0.02f)
    {
        const float x2 = x * x;
        return x * (1.0f - x2 * (1.0f / 3.0f - x2 * (2.0f / 15.0f)));
    }
    const float t = 1.0f - 2.0f / (std::exp (2.0f * a) + 1.0f);
    return std::copysign (t, x);
}
} // namespace tsl
