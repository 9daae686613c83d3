#pragma once

#include "dsp/AsymTanhAdaa.h"
#include "dsp/TabulatedLogCosh.h"

namespace tsl
{
// AsymTanhAdaa::processBlock with the antiderivatives' ln cosh taken from tabulatedLogCoshPair,
// for models whose saturator runs near its middle on every sample (where logCoshPair's
// exponential and logarithm dominate). The same steps on the same state, so block and sample
// calls may be mixed; for finite inputs each result equals c.process's to within rounding.
inline void processTabulatedBlock (AsymTanhAdaa& c, double* x, int n) noexcept
{
    // The ln cosh argument is taken with the scale's reciprocal, which moves it by a rounding.
    const DoublePair posScale = { c.posScale, c.posScale }, negScale = { c.negScale, c.negScale };
    const DoublePair inversePos = 1.0 / posScale, inverseNeg = 1.0 / negScale;
    int k = 0;
    for (; k + 1 < n; k += 2)
    {
        const double a = x[k], b = x[k + 1];
        const DoublePair v = { a, b };
        const auto positive = v >= 0.0; // as scaleFor
        const DoublePair scale = positive ? posScale : negScale;
        const DoublePair F = scale * scale * tabulatedLogCoshPair (v * (positive ? inversePos : inverseNeg));
        const DoublePair previous = { c.x1, a };
        const DoublePair dx = v - previous;
        const DoublePair y = (F - DoublePair { c.F1, F[0] }) / dx;
        const bool quotientA = std::abs (dx[0]) > adaaTolerance, quotientB = std::abs (dx[1]) > adaaTolerance;
        if (quotientA && quotientB)
        {
            x[k] = y[0];
            x[k + 1] = y[1];
        }
        else
        {
            // A steady input takes the curve at the midpoint.
            const DoublePair m = (previous + v) * 0.5;
            const DoublePair s = { c.scaleFor (m[0]), c.scaleFor (m[1]) };
            const DoublePair midpoints = s * tanhPair (m / s);
            x[k] = quotientA ? y[0] : midpoints[0];
            x[k + 1] = quotientB ? y[1] : midpoints[1];
        }
        c.x1 = b;
        c.F1 = F[1];
    }
    if (k < n)
        x[k] = c.process (x[k]);
}
} // namespace tsl
