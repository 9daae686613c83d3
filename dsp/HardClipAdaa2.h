#pragma once

#include "dsp/AdaaSteps.h"
#include "dsp/LogCoshPair.h"

#include <algorithm>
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

    // The first divided difference on the linear piece, in closed form.
    static double linearMean (double x, double x1Value) noexcept
    {
        return (x * x + x * x1Value + x1Value * x1Value) * (1.0 / 6.0);
    }

    // Where the three inputs of a step lie on one piece of the curve, both divided differences
    // have closed forms: on the linear piece d is (x^2 + x x1 + x1^2) / 6 and the output the mean
    // of the three inputs, on a clipped piece d is +-a (x + x1) / 2 - a^2 / 2 and the output +-a.
    // They need no division and lose nothing to cancellation, where the quotients lose digits in
    // proportion to how close the inputs are. Sets y and d and returns true where x2, x1 and x
    // share a piece.
    bool plainStep (double x, double x1Value, double x2Value, double& y, double& d) const noexcept
    {
        const double a = threshold;
        if ((x <= a) & (x >= -a) & (x1Value <= a) & (x1Value >= -a) & (x2Value <= a) & (x2Value >= -a))
        {
            y = (x + x1Value + x2Value) * (1.0 / 3.0);
            d = linearMean (x, x1Value);
            return true;
        }
        if ((x > a) & (x1Value > a) & (x2Value > a))
        {
            y = a;
            d = a * (x + x1Value) * 0.5 - a * a * 0.5;
            return true;
        }
        if ((x < -a) & (x1Value < -a) & (x2Value < -a))
        {
            y = -a;
            d = -a * (x + x1Value) * 0.5 - a * a * 0.5;
            return true;
        }
        return false;
    }

    inline double process (double x) noexcept
    {
        double y, d;
        if (! plainStep (x, x1, x2, y, d))
            return secondOrderAdaaStep (*this, x);
        x2 = x1;
        x1 = x;
        d1 = d;
        return y;
    }

    // process on each of n samples in place, two at a time. Where a pair and the two inputs before
    // it lie on one piece, both outputs take the closed forms; otherwise the two divided
    // differences of the pair share one two-lane division each, and every lane whose inputs are
    // too close for the quotient takes the sample path's fallback. For finite inputs the results
    // are process's, bit for bit.
    void processBlock (double* x, int n) noexcept
    {
        const double t = threshold;
        int k = 0;
        for (; k + 1 < n; k += 2)
        {
            const double a = x[k], b = x[k + 1];
            const double lo = std::min (std::min (x2, x1), std::min (a, b)), hi = std::max (std::max (x2, x1), std::max (a, b));
            if ((hi <= t) & (lo >= -t))
            {
                const DoublePair y = (DoublePair { a, b } + DoublePair { x1, a } + DoublePair { x2, x1 }) * (1.0 / 3.0);
                x[k] = y[0];
                x[k + 1] = y[1];
                d1 = linearMean (b, a);
                x2 = a;
                x1 = b;
                continue;
            }

            if ((lo > t) | (hi < -t))
            {
                const double ceiling = lo > t ? t : -t;
                x[k] = x[k + 1] = ceiling;
                d1 = ceiling * (b + a) * 0.5 - t * t * 0.5;
                x2 = a;
                x1 = b;
                continue;
            }

            double plainA, plainB, plainDa, plainDb;
            const bool isPlainA = plainStep (a, x1, x2, plainA, plainDa);
            const bool isPlainB = plainStep (b, a, x1, plainB, plainDb);
            if (isPlainA & isPlainB)
            {
                x2 = a;
                x1 = b;
                d1 = plainDb;
                x[k] = plainA;
                x[k + 1] = plainB;
                continue;
            }

            const double Fx1 = secondAntiderivative (x1), Fa = secondAntiderivative (a), Fb = secondAntiderivative (b);
            const DoublePair firstStep = DoublePair { Fa - Fx1, Fb - Fa } / DoublePair { a - x1, b - a };
            const double quotientDa = std::abs (a - x1) > adaaTolerance ? firstStep[0] : firstAntiderivative ((x1 + a) * 0.5);
            const double quotientDb = std::abs (b - a) > adaaTolerance ? firstStep[1] : firstAntiderivative ((a + b) * 0.5);
            const double da = isPlainA ? plainDa : quotientDa;
            const double db = isPlainB ? plainDb : quotientDb;
            const DoublePair secondStep = 2.0 * DoublePair { da - d1, db - da } / DoublePair { a - x2, b - x1 };
            const double ya = isPlainA ? plainA : (std::abs (a - x2) > adaaTolerance ? secondStep[0] : foldedSecondOrderStep (*this, a, x1, x2));
            const double yb = isPlainB ? plainB : (std::abs (b - x1) > adaaTolerance ? secondStep[1] : foldedSecondOrderStep (*this, b, a, x1));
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
