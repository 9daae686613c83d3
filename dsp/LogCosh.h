#pragma once

#include <cmath>

namespace tsl
{
// ln cosh z written so that it never overflows: |z| + ln(1 + e^(-2|z|)) - ln 2. The antiderivative
// of tanh, shared by the tanh-shaped anti-aliased clippers.
inline double logCosh (double z) noexcept
{
    constexpr double ln2 = 0.69314718055994530941723212145818;
    const double a = std::abs (z);
    // Beyond |z| = 20 the log1p term lies far below the spacing of doubles near |z|, so
    // leaving it out gives the same result without two transcendental calls; hard-driven
    // clippers spend most of their time out there.
    if (a > 20.0)
        return a - ln2;
    return a + std::log1p (std::exp (-2.0 * a)) - ln2;
}

// Inputs closer together than this make the antiderivative difference quotient inaccurate; the
// clippers then evaluate their shape at the midpoint instead. The strict greater-than test also
// sends non-finite differences to the midpoint path.
constexpr double adaaTolerance = 1.0e-5;
} // namespace tsl
