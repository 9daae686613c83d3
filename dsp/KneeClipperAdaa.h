#pragma once

#include "dsp/AdaaSteps.h"
#include "dsp/LogCosh.h"

#include <cmath>

namespace tsl
{
// Clipper that is linear between -negThreshold and posThreshold and bends into tanh-shaped knees
// of width `knee` beyond them, anti-aliased to first order. The owner keeps the knee positive.
struct KneeClipperAdaa
{
    double posThreshold = 0.65;
    double negThreshold = 0.65;
    double knee = 0.06;
    double x1 = 0.0;
    double F1 = 0.0;

    double shape (double x) const noexcept
    {
        const double p = posThreshold, n = negThreshold, k = knee;
        if (x > p)
            return k * std::tanh ((x - p) / k) + p;
        if (x < -n)
            return k * std::tanh ((x + n) / k) - n;
        return x;
    }

    double antiderivative (double x) const noexcept
    {
        const double p = posThreshold, n = negThreshold, k = knee;
        if (x > p)
            return p * 0.5 * p + p * (x - p) + k * k * logCosh ((x - p) / k);
        if (x < -n)
            return n * 0.5 * n - n * (x + n) + k * k * logCosh ((x + n) / k);
        return x * 0.5 * x;
    }

    inline double process (double x) noexcept { return firstOrderAdaaStep (*this, x); }

    // Re-evaluates the stored antiderivative under the current thresholds and knee (see
    // AsymTanhAdaa::refreshHistory for why).
    void refreshHistory() noexcept { F1 = antiderivative (x1); }

    void setShape (double newPosThreshold, double newNegThreshold, double newKnee) noexcept
    {
        if (newPosThreshold == posThreshold && newNegThreshold == negThreshold && newKnee == knee)
            return;
        posThreshold = newPosThreshold;
        negThreshold = newNegThreshold;
        knee = newKnee;
        refreshHistory();
    }

    void reset() noexcept { x1 = F1 = 0.0; }
};
} // namespace tsl
