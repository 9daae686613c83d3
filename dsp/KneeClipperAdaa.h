#pragma once

#include "dsp/AdaaSteps.h"
#include "dsp/LogCosh.h"
#include "dsp/LogCoshPair.h"

#include <algorithm>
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

    // Beyond this knee argument tanh is 1 and ln cosh is |z| - ln 2 to double precision.
    static constexpr double farKneeArgument = 20.0;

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

    // How far x lies beyond the threshold on its side (0 in the linear region); divided by the
    // knee it is the argument of the knee's tanh.
    double kneeOffset (double x) const noexcept
    {
        return x > posThreshold ? x - posThreshold : (x < -negThreshold ? x + negThreshold : 0.0);
    }

    // Where two successive inputs lie both in the linear region or both far out on one knee (where
    // the knee's tanh is 1 to double precision), the mean of the curve between them has a closed
    // form: their midpoint, or the ceiling of that knee. It needs no antiderivative and, unlike
    // the quotient, loses nothing to cancellation.
    struct PlainRegions
    {
        double pos, neg, farPos, farNeg, ceilingPos, ceilingNeg;

        // Sets y and returns true where previous and x share such a region.
        bool step (double previous, double x, double& y) const noexcept
        {
            if ((x <= pos) & (x >= neg) & (previous <= pos) & (previous >= neg))
            {
                y = (previous + x) * 0.5;
                return true;
            }
            if ((x > farPos) & (previous > farPos))
            {
                y = ceilingPos;
                return true;
            }
            if ((x < farNeg) & (previous < farNeg))
            {
                y = ceilingNeg;
                return true;
            }
            return false;
        }
    };

    PlainRegions plainRegions() const noexcept
    {
        const double p = posThreshold, n = negThreshold, k = knee;
        return { p, -n, p + farKneeArgument * k, -n - farKneeArgument * k, k + p, -k - n };
    }

    // One step: the closed form where it applies, the antiderivative quotient otherwise.
    inline double process (double x) noexcept
    {
        double y;
        if (! plainRegions().step (x1, x, y))
            return firstOrderAdaaStep (*this, x);
        x1 = x;
        F1 = antiderivative (x);
        return y;
    }

    // The quotients of a pair (inputs v after previous, antiderivatives F after F1), a lane whose
    // step is shorter than the tolerance taking the curve at its midpoint instead; lanes set in
    // `skip` are not needed.
    DoublePair quotientsOrMidpoints (DoublePair v, DoublePair previous, DoublePair F, logCoshPairDetail::Int64Pair skip) const noexcept
    {
        using Mask = logCoshPairDetail::Int64Pair;
        const DoublePair dx = v - previous;
        const DoublePair quotients = (F - DoublePair { F1, F[0] }) / dx;
        const DoublePair magnitude = reinterpret_cast<DoublePair> (reinterpret_cast<Mask> (dx) & 0x7fffffffffffffffll);
        const Mask usable = (magnitude > adaaTolerance) | skip;
        if ((usable[0] & usable[1]) != 0)
            return quotients;
        return usable ? quotients : shapePair ((previous + v) * 0.5);
    }

    // process on each of n samples in place, two at a time. A pair that stays (with the sample
    // before it) in one plain region takes the closed forms, and a pair that repeats the sample
    // before it (a clipper ahead holding the signal flat) takes the curve at that input, kept
    // from the last such pair. Otherwise the pair runs in two lanes: the knee terms from one
    // logCoshPairOrFar, one division for both quotients. For finite inputs each result equals
    // process's to within rounding.
    void processBlock (double* x, int n) noexcept
    {
        using Mask = logCoshPairDetail::Int64Pair;
        const PlainRegions plain = plainRegions();
        const double p = posThreshold, q = negThreshold, k = knee;
        const double posBase = p * 0.5 * p, negBase = q * 0.5 * q, kneeSquared = k * k;
        // The knee argument is taken with the knee's reciprocal, which moves it by a rounding.
        const double inverseKnee = 1.0 / k;
        // Stands in for the knee offset of a linear lane, so that its (unused) logCosh is far.
        const double farOffset = 100.0 * k;
        // The stored antiderivative is only needed by the quotient path, so the shortcuts leave it
        // to be brought up to date when that path (or the end of the block) comes.
        bool historyStale = false;
        double steadyInput = 0.0, steadyOutput = shape (0.0);
        int i = 0;
        for (; i + 1 < n; i += 2)
        {
            const double a = x[i], b = x[i + 1];
            const double lo = std::min (std::min (x1, a), b), hi = std::max (std::max (x1, a), b);
            if ((hi <= plain.pos) & (lo >= plain.neg))
            {
                const DoublePair y = (DoublePair { x1, a } + DoublePair { a, b }) * 0.5;
                x[i] = y[0];
                x[i + 1] = y[1];
                x1 = b;
                historyStale = true;
                continue;
            }
            if ((lo > plain.farPos) | (hi < plain.farNeg))
            {
                x[i] = x[i + 1] = lo > plain.farPos ? plain.ceilingPos : plain.ceilingNeg;
                x1 = b;
                historyStale = true;
                continue;
            }
            if ((a == x1) & (b == a))
            {
                // Both steps are shorter than the tolerance: the curve at their midpoint, a.
                if (a != steadyInput)
                {
                    steadyInput = a;
                    steadyOutput = shape (a);
                }
                x[i] = x[i + 1] = steadyOutput;
                historyStale = true;
                continue;
            }

            if (historyStale)
            {
                F1 = antiderivative (x1);
                historyStale = false;
            }
            const DoublePair v = { a, b };
            const DoublePair previous = { x1, a };
            DoublePair F, y;
            if ((lo > p) & (hi <= plain.farPos))
            {
                // All on the upper knee, none of it far: no lane is plain.
                const DoublePair offset = v - p;
                F = posBase + p * offset + kneeSquared * logCoshPairOrFar (offset * inverseKnee);
                y = quotientsOrMidpoints (v, previous, F, Mask { 0, 0 });
            }
            else if ((hi < -q) & (lo >= plain.farNeg))
            {
                const DoublePair offset = v + q;
                F = negBase - q * offset + kneeSquared * logCoshPairOrFar (offset * inverseKnee);
                y = quotientsOrMidpoints (v, previous, F, Mask { 0, 0 });
            }
            else
            {
                // Across a threshold or the far boundary: each lane by its own region.
                const Mask above = v > p, below = v < -q;
                const DoublePair offset = above ? v - p : (below ? v + q : DoublePair { farOffset, farOffset });
                const DoublePair L = logCoshPairOrFar (offset * inverseKnee);
                F = above ? posBase + p * offset + kneeSquared * L : (below ? negBase - q * offset + kneeSquared * L : v * 0.5 * v);
                const Mask linear = (v <= p) & (v >= -q) & (previous <= p) & (previous >= -q);
                const Mask farPos = (v > plain.farPos) & (previous > plain.farPos);
                const Mask farNeg = (v < plain.farNeg) & (previous < plain.farNeg);
                const Mask isPlain = linear | farPos | farNeg;
                const DoublePair plainValues = linear ? (previous + v) * 0.5 : (farPos ? DoublePair { plain.ceilingPos, plain.ceilingPos } : DoublePair { plain.ceilingNeg, plain.ceilingNeg });
                y = isPlain ? plainValues : quotientsOrMidpoints (v, previous, F, isPlain);
            }
            x[i] = y[0];
            x[i + 1] = y[1];
            x1 = b;
            F1 = F[1];
        }
        if (historyStale)
            F1 = antiderivative (x1);
        if (i < n)
            x[i] = process (x[i]);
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
