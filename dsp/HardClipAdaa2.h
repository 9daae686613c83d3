#pragma once

#include "dsp/AdaaSteps.h"
#include "dsp/LogCoshPair.h"

#include <cmath>

namespace tsl
{
// Hard clipper to [-threshold, threshold] with second-order antiderivative anti-aliasing. It costs
// only polynomials; in the linear region the output is the mean of the last three inputs (one
// sample late). The owner keeps the threshold positive.
struct HardClipAdaa2
{
    double threshold = 1.0;
    double x1 = 0.0;
    double x2 = 0.0;
    double d1 = 0.0;

    double shape (double x) const noexcept
    {
        const double a = threshold;
        return x > a ? a : (x < -a ? -a : x);
    }

    double firstAntiderivative (double x) const noexcept
    {
        const double a = threshold;
        if (x > a)
            return a * x - a * 0.5 * a;
        if (x < -a)
            return -a * x - a * 0.5 * a;
        return x * 0.5 * x;
    }

    double secondAntiderivative (double x) const noexcept
    {
        const double a = threshold;
        if (x > a)
            return a * 0.5 * x * x - (a * a * 0.5) * x + a * a * a / 6.0;
        if (x < -a)
            return -a * 0.5 * x * x - (a * a * 0.5) * x - a * a * a / 6.0;
        return x * x * x / 6.0;
    }

    inline double process (double x) noexcept { return secondOrderAdaaStep (*this, x); }

    // process on each of n samples in place, two at a time, so that the two divided differences
    // of a pair share one two-lane division each; every lane whose inputs are too close for the
    // quotient takes the sample path's fallback. The results are process's, bit for bit.
    void processBlock (double* x, int n) noexcept
    {
        int k = 0;
        for (; k + 1 < n; k += 2)
        {
            const double a = x[k], b = x[k + 1];
            const double Fx1 = secondAntiderivative (x1), Fa = secondAntiderivative (a), Fb = secondAntiderivative (b);
            const DoublePair firstStep = DoublePair { Fa - Fx1, Fb - Fa } / DoublePair { a - x1, b - a };
            const double da = std::abs (a - x1) > adaaTolerance ? firstStep[0] : firstAntiderivative ((x1 + a) * 0.5);
            const double db = std::abs (b - a) > adaaTolerance ? firstStep[1] : firstAntiderivative ((a + b) * 0.5);
            const DoublePair secondStep = 2.0 * DoublePair { da - d1, db - da } / DoublePair { a - x2, b - x1 };
            const double ya = std::abs (a - x2) > adaaTolerance ? secondStep[0] : foldedSecondOrderStep (*this, a, x1, x2);
            const double yb = std::abs (b - x1) > adaaTolerance ? secondStep[1] : foldedSecondOrderStep (*this, b, a, x1);
            x2 = a;
            x1 = b;
            d1 = db;
            x[k] = ya;
            x[k + 1] = yb;
        }
        if (k < n)
            x[k] = process (x[k]);
    }

    // The stored difference d1 was computed with the threshold of its own sample; after a change
    // it is recomputed from the two stored inputs under the current threshold, so the next output
    // stays within the clipping range instead of jumping.
    void refreshHistory() noexcept { d1 = firstAntiderivativeMean (*this, x1, x2); }

    void setThreshold (double newThreshold) noexcept
    {
        if (newThreshold == threshold)
            return;
        threshold = newThreshold;
        refreshHistory();
    }

    void reset() noexcept { x1 = x2 = d1 = 0.0; }
};
} // namespace tsl
