#pragma once

#include "dsp/AdaaSteps.h"
#include "dsp/LogCosh.h"
#include "dsp/LogCoshPair.h"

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

    // shape at two inputs, the knees' tanh taken two at a time.
    DoublePair shapePair (DoublePair v) const noexcept
    {
        const double p = posThreshold, n = negThreshold, k = knee;
        const DoublePair t = tanhPair (DoublePair { kneeOffset (v[0]), kneeOffset (v[1]) } / k);
        DoublePair s;
        for (int lane = 0; lane < 2; ++lane)
            s[lane] = v[lane] > p ? k * t[lane] + p : (v[lane] < -n ? k * t[lane] - n : v[lane]);
        return s;
    }

    // How far x lies beyond the threshold on its side; `linear` in the linear region. Divided
    // by the knee it is the argument of logCosh in the antiderivative; the block path passes a
    // linear value that makes that argument far, so that a lane whose logCosh is not used never
    // costs an evaluation.
    double kneeOffset (double x, double linear = 0.0) const noexcept
    {
        return x > posThreshold ? x - posThreshold : (x < -negThreshold ? x + negThreshold : linear);
    }

    // The antiderivative at x given the logCosh value of its knee argument.

    double antiderivativeWith (double x, double logCoshValue) const noexcept
    {
        const double p = posThreshold, n = negThreshold, k = knee;
        if (x > p)
            return p * 0.5 * p + p * (x - p) + k * k * logCoshValue;
        if (x < -n)
            return n * 0.5 * n - n * (x + n) + k * k * logCoshValue;
        return x * 0.5 * x;
    }

    inline double process (double x) noexcept { return firstOrderAdaaStep (*this, x); }

    // process on each of n samples in place, two at a time: the knee terms of a pair come from
    // one logCoshPair (skipped while both samples lie in the linear region), which leaves each
    // result equal to process's to within rounding.
    void processBlock (double* x, int n) noexcept
    {
        int k = 0;
        for (; k + 1 < n; k += 2)
        {
            const double a = x[k], b = x[k + 1];
            const DoublePair v = { a, b };
            const DoublePair L = logCoshPairOrFar (DoublePair { kneeOffset (a, 100.0 * knee), kneeOffset (b, 100.0 * knee) } / knee);
            const DoublePair F = { antiderivativeWith (a, L[0]), antiderivativeWith (b, L[1]) };
            const DoublePair previous = { x1, a };
            const DoublePair previousF = { F1, F[0] };
            const DoublePair dx = v - previous;
            const DoublePair y = (F - previousF) / dx;
            const bool quotientA = std::abs (dx[0]) > adaaTolerance, quotientB = std::abs (dx[1]) > adaaTolerance;
            if (quotientA && quotientB)
            {
                x[k] = y[0];
                x[k + 1] = y[1];
            }
            else
            {
                // A steady input (common where a clipper ahead holds it flat) takes the midpoint.
                const DoublePair midpoints = shapePair (DoublePair { (x1 + a) * 0.5, (a + b) * 0.5 });
                x[k] = quotientA ? y[0] : midpoints[0];
                x[k + 1] = quotientB ? y[1] : midpoints[1];
            }
            x1 = b;
            F1 = F[1];
        }
        if (k < n)
            x[k] = process (x[k]);
    }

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
