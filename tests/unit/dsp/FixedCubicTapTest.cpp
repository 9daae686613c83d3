#include "dsp/FixedCubicTap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace tsl;

// The precomputed weights must give readCubic's value at every delay (whole, fractional, held at
// either end, NaN) and at every write position, so that reads straddling the wrap are covered.
TEST (FixedCubicTap, ReadsWhatReadCubicReadsAtEveryDelayAndWrapPosition)
{
    DelayLine line;
    line.setSize (200, 8); // 256 samples
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    const float delays[] = { 1.0f, 1.25f, 2.0f, 7.5f, 100.3f, 249.9f, 250.75f, 251.0f, 400.0f, 0.2f, -3.0f,
                             std::numeric_limits<float>::quiet_NaN() };
    for (int position = 0; position < 256; ++position)
    {
        line.write (noise (rng));
        for (float delay : delays)
        {
            const auto tap = FixedCubicTap::at (line, delay);
            EXPECT_NEAR (tap.read (line), line.readCubic (delay), 1.0e-6f) << "delay " << delay << ", write index " << line.writeIndex;
        }
    }
}
