#pragma once

#include "dsp/AdaaSteps.h"
#include "dsp/LogCosh.h"
#include "dsp/LogCoshPair.h"
#include "dsp/PairMath.h"

#include <cmath>

namespace tsl
{
// Tanh saturator with its own scale for each polarity (f(x) = s tanh(x / s)), anti-aliased to
// first order: each output is the mean of f between the previous input and the current one.
// One record per channel and stage; the owner keeps both scales positive.
struct AsymTanhAdaa
{
    double posScale = 0.7;
    double negScale = 0.7;
    double x1 = 0.0;
    double F1 = 0.0;

    double scaleFor (double x) const noexcept { return x >= 0.0 ? posScale : negScale; }

    double shape (double x) const noexcept
    {
        const double s = scaleFor (x);
        return s * std::tanh (x / s);
    }

    // ln cosh read from the table that the block path uses (within about 2 ulp of logCosh, in one
    // lane of a pair): a few multiplications instead of an exponential and a log1p, which matters
    // to the models that run this stage sample by sample.
    double antiderivative (double x) const noexcept
    {
        const double s = scaleFor (x);
        return s * s * logCoshPair (splat (x / s))[0];
    }

    inline double process (double x) noexcept { return firstOrderAdaaStep (*this, x); }

    // process on each of n samples in place, two at a time: the antiderivatives of a pair come
    // from one logCoshPair, with each polarity's 1/s and s^2 taken once per block, which leaves
    // each result equal to process's to within rounding.
    void processBlock (double* x, int n) noexcept
    {
        const DoublePair posInverse = { 1.0 / posScale, 1.0 / posScale }, negInverse = { 1.0 / negScale, 1.0 / negScale };
        const DoublePair posSquare = { posScale * posScale, posScale * posScale }, negSquare = { negScale * negScale, negScale * negScale };
        int k = 0;
        for (; k + 1 < n; k += 2)
        {
            const double a = x[k], b = x[k + 1];
            const DoublePair v = { a, b };
            const auto positive = v >= 0.0;
            const DoublePair inverse = positive ? posInverse : negInverse;
            const DoublePair square = positive ? posSquare : negSquare;
            const DoublePair F = square * logCoshPairOrFar (v * inverse);
            const DoublePair previous = { x1, a };
            const DoublePair previousF = { F1, F[0] };
            const DoublePair dx = v - previous;
            const DoublePair y = (F - previousF) / dx;
            // Bit n set where lane n's step is beyond the tolerance (so not for NaN).
            const int quotientLanes = _mm_movemask_pd ((__m128d) (pairAbs (dx) > adaaTolerance));
            if (quotientLanes == 3)
            {
                x[k] = y[0];
                x[k + 1] = y[1];
            }
            else
            {
                const DoublePair m = { (x1 + a) * 0.5, (a + b) * 0.5 };
                const DoublePair s = { scaleFor (m[0]), scaleFor (m[1]) };
                const DoublePair midpoints = s * tanhPair (m / s);
                x[k] = (quotientLanes & 1) != 0 ? y[0] : midpoints[0];
                x[k + 1] = (quotientLanes & 2) != 0 ? y[1] : midpoints[1];
            }
            x1 = b;
            F1 = F[1];
        }
        if (k < n)
            x[k] = process (x[k]);
    }

    // The stored antiderivative belongs to the shape it was computed with; after a shape change
    // the next difference quotient would mix two curves and can jump far outside the output
    // range. Re-evaluating it under the current shape keeps the transition smooth.
    void refreshHistory() noexcept { F1 = antiderivative (x1); }

    // Sets both scales and refreshes the history only when they actually change, so calling it
    // every block costs nothing while the controls stand still.
    void setShape (double newPosScale, double newNegScale) noexcept
    {
        if (newPosScale == posScale && newNegScale == negScale)
            return;
        posScale = newPosScale;
        negScale = newNegScale;
        refreshHistory();
    }

    void reset() noexcept { x1 = F1 = 0.0; }
};
} // namespace tsl
