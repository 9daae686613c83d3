#pragma once

#include "dsp/AdaaSteps.h"
#include "dsp/LogCosh.h"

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

    double antiderivative (double x) const noexcept
    {
        const double s = scaleFor (x);
        return s * s * logCosh (x / s);
    }

    inline double process (double x) noexcept { return firstOrderAdaaStep (*this, x); }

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
