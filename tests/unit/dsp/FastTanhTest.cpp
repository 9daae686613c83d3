/*
 * Sweeps fastTanh against the double-precision std::tanh, checking relative error, the limit of
 * one and exact odd symmetry, after pinning zero and both saturated ends to exact values.
 */
#include "dsp/FastTanh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tsl;

TEST (FastTanh, FollowsTanhWithinPartsPerMillionAndStaysWithinUnity)
{
    EXPECT_EQ (fastTanh (0.0f), 0.0f);
    EXPECT_EQ (fastTanh (1000.0f), 1.0f);
    EXPECT_EQ (fastTanh (-std::numeric_limits<float>::infinity()), -1.0f);
    // Dense near zero, where the series meets the exponential form, and out into saturation.
    for (int k = -400000; k <= 400000; ++k)
    {
        // Steps of 1e-6 cover magnitudes below 0.01; from k = 10000 on, steps of 5e-5 run from 0.5
        // to 20.
        const float x = static_cast<float> (k) * (std::abs (k) < 10000 ? 1.0e-6f : 5.0e-5f);
        const double exact = std::tanh (static_cast<double> (x));
        const float y = fastTanh (x);
        ASSERT_LE (std::abs (y - exact), 1.0e-5 * std::abs (exact) + 1.0e-12) << x;
        ASSERT_LE (std::abs (y), 1.0f) << x;
        ASSERT_EQ (fastTanh (-x), -y) << x;
    }
}
