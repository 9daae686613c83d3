#pragma once

#include "dsp/AdaaSteps.h"

#include <cmath>

namespace tsl
{
// Full-wave rectifier |x| with second-order antiderivative anti-aliasing. Rectifying doubles the
// frequency and puts a sharp corner at every zero crossing, so the naive form aliases badly even
// at high oversampling; averaging over the last two input segments through the second
// antiderivative removes most of that. Away from zero the result is the weighted mean of the
// current and two previous inputs, so the rectified path runs one sample late.
struct FullWaveAdaa2
{
    double x1 = 0.0; // previous input
    double x2 = 0.0; // input before the previous one
    double d1 = 0.0; // divided difference of the second antiderivative at the previous sample

    static double shape (double v) noexcept { return std::abs (v); }
    static double firstAntiderivative (double v) noexcept { return v * std::abs (v) * 0.5; }
    static double secondAntiderivative (double v) noexcept { return v * v * std::abs (v) / 6.0; }

    inline double process (double a) noexcept { return secondOrderAdaaStep (*this, a); }

    void reset() noexcept { x1 = x2 = d1 = 0.0; }
};
} // namespace tsl
