#pragma once

#include "dsp/AdaaSteps.h"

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
