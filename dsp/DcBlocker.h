#pragma once

#include "dsp/SampleSanitizer.h"

#include <algorithm>
#include <cmath>

namespace tsl
{
// First-order DC blocker: y = R y1 + x - x1. The output is sanitised so that a bad sample
// can never be fed back through y1.
struct DcBlocker
{
    double R = 0.9995, x1 = 0.0, y1 = 0.0;

    void setCutoff (double frequency, double sampleRate) noexcept
    {
        constexpr double twoPi = 6.283185307179586476925286766559;
        R = std::exp (-twoPi * frequency / std::max (sampleRate, 8000.0));
    }

    void clearState() noexcept { x1 = y1 = 0.0; }

    inline double process (double x) noexcept
    {
        const double y = sanitizeSample (R * y1 + (x - x1));
        x1 = x;
        y1 = y;
        return y;
    }
};
} // namespace tsl
