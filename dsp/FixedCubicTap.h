#pragma once

#include "dsp/DelayLine.h"

namespace tsl
{
// A cubic read at a delay that holds still for many samples: the interpolation position is turned
// once into the four Catmull-Rom weights, so each read is four loads and a weighted sum instead of
// DelayLine::readCubic's polynomial. The sum differs from readCubic's only in float rounding.
struct FixedCubicTap
{
    int offset = 1;
    float w0 = 0.0f, w1 = 1.0f, w2 = 0.0f, w3 = 0.0f;
    bool whole = true; // a whole-sample delay reads one sample, as readCubic does

    // Same clamping and placement as DelayLine::readCubic (delay).
    static FixedCubicTap at (const DelayLine& line, float delay) noexcept
    {
        const auto tap = line.cubicTap (delay);
        const double t = static_cast<double> (tap.position);
        const double t2 = t * t, t3 = t2 * t;
        FixedCubicTap fixed;
        fixed.offset = tap.offset;
        fixed.whole = tap.position == 0.0f;
        fixed.w0 = static_cast<float> (-0.5 * t3 + t2 - 0.5 * t);
        fixed.w1 = static_cast<float> (1.5 * t3 - 2.5 * t2 + 1.0);
        fixed.w2 = static_cast<float> (-1.5 * t3 + 2.0 * t2 + 0.5 * t);
        fixed.w3 = static_cast<float> (0.5 * t3 - 0.5 * t2);
        return fixed;
    }

    inline float read (const DelayLine& line) const noexcept
    {
        const int i = line.writeIndex - offset;
        const int mask = line.mask;
        const float* b = line.buffer.data();
        if (whole)
            return b[i & mask];
        // Away from the buffer's end the four points lie side by side, and need one wrap only.
        const int first = (i - 1) & mask;
        if (first <= mask - 3)
        {
            const float* y = b + first;
            return (w0 * y[0] + w1 * y[1]) + (w2 * y[2] + w3 * y[3]);
        }
        return (w0 * b[(i - 1) & mask] + w1 * b[i & mask]) + (w2 * b[(i + 1) & mask] + w3 * b[(i + 2) & mask]);
    }
};
} // namespace tsl
