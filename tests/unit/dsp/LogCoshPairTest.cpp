#include "dsp/AsymTanhAdaa.h"
#include "dsp/HardClipAdaa2.h"
#include "dsp/KneeClipperAdaa.h"
#include "dsp/LogCoshPair.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using namespace tsl;

namespace
{
// Distance in units in the last place between two doubles of the same sign.
double ulpDistance (double a, double b)
{
    std::int64_t ia, ib;
    std::memcpy (&ia, &a, sizeof a);
    std::memcpy (&ib, &b, sizeof b);
    return std::abs (static_cast<double> (ia - ib));
}

TEST (LogCoshPair, ExpLanesAgreeWithTheLibraryToTwoUlp)
{
    // tanhPair sees exponents in [-40, 0]: uniform over that span, plus the ends and a dense
    // stretch near 0.
    std::mt19937_64 rng (5);
    std::uniform_real_distribution<double> span (-40.0, 0.0), nearZero (-1.0e-3, 0.0);
    std::vector<double> xs { 0.0, -40.0, -1.0e-300, -0.5 * 0.6931471805599453, -0.6931471805599453 };
    for (int i = 0; i < 400000; ++i)
        xs.push_back (i % 4 == 0 ? nearZero (rng) : span (rng));

    double worstExp = 0.0;
    for (size_t i = 0; i + 1 < xs.size(); i += 2)
    {
        const DoublePair x = { xs[i], xs[i + 1] };
        const DoublePair e = logCoshPairDetail::exp (x);
        for (int lane = 0; lane < 2; ++lane)
            worstExp = std::max (worstExp, ulpDistance (e[lane], std::exp (x[lane])));
    }
    EXPECT_LE (worstExp, 2.0);
}

TEST (LogCoshPair, MatchesLogCoshLaneByLaneIncludingTheFarAndNonFiniteCases)
{
    const double inf = std::numeric_limits<double>::infinity();
    // The ends of the polynomial pieces (odd multiples of 1/32) and of the last one, and the far side.
    std::vector<double> zs { 0.0, -0.0, 1.0e-300, 1.0e-9, 0.03125, -0.09375, -3.0, 19.96875, 19.999, 20.0, 20.001, 20.03125, -25.0, 1.0e6, inf, -inf };
    std::mt19937_64 rng (6);
    std::uniform_real_distribution<double> wide (-30.0, 30.0);
    for (int i = 0; i < 100000; ++i)
        zs.push_back (wide (rng));

    for (size_t i = 0; i + 1 < zs.size(); i += 2)
    {
        const DoublePair r = logCoshPair (DoublePair { zs[i], zs[i + 1] });
        for (int lane = 0; lane < 2; ++lane)
        {
            const double expected = logCosh (zs[i + lane]);
            if (std::abs (zs[i + lane]) > 20.0)
                ASSERT_EQ (r[lane], expected) << zs[i + lane]; // the far side is |z| - ln 2 exactly
            if (r[lane] == expected)
                continue; // also the infinite lanes
            ASSERT_NEAR (r[lane], expected, 4.0e-16 * std::max (1.0, std::abs (expected))) << zs[i + lane];
        }
    }
    EXPECT_TRUE (std::isnan (logCoshPair (DoublePair { std::nan (""), 1.0 })[0]));
}

TEST (LogCoshPair, TanhPairMatchesTanhToRoundingIncludingSignsAndSaturation)
{
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> zs { 0.0, -0.0, 1.0e-12, -1.0e-12, 0.3, -0.3, 19.9, -20.5, 700.0, inf, -inf };
    std::mt19937_64 rng (8);
    std::uniform_real_distribution<double> wide (-25.0, 25.0);
    for (int i = 0; i < 100000; ++i)
        zs.push_back (wide (rng));

    for (size_t i = 0; i + 1 < zs.size(); i += 2)
    {
        const DoublePair t = tanhPair (DoublePair { zs[i], zs[i + 1] });
        for (int lane = 0; lane < 2; ++lane)
        {
            const double expected = std::tanh (zs[i + lane]);
            ASSERT_NEAR (t[lane], expected, 5.0e-16) << zs[i + lane]; // a few ulp below 1
            ASSERT_EQ (std::signbit (t[lane]), std::signbit (expected)) << zs[i + lane];
        }
    }
    EXPECT_TRUE (std::isnan (tanhPair (DoublePair { 1.0, std::nan ("") })[1]));
}

// The block paths give what the sample paths give, sample for sample: an odd length, inputs that
// cross the knees, stand still (the midpoint fallback) and jump.
TEST (LogCoshPair, ClipperBlocksMatchTheirSamplePaths)
{
    std::vector<double> input;
    for (int i = 0; i < 2001; ++i)
        input.push_back (2.5 * std::sin (0.013 * i) * std::sin (0.0007 * i));
    for (int i = 0; i < 9; ++i)
        input.push_back (0.4); // constant run: every difference below the tolerance
    input.push_back (-9.0);
    input.push_back (30.0);
    input.push_back (0.4);
    input.push_back (30.0); // folds back onto the sample before last

    AsymTanhAdaa tanhSample, tanhBlock;
    tanhSample.setShape (0.8, 0.5);
    tanhBlock.setShape (0.8, 0.5);
    KneeClipperAdaa kneeSample, kneeBlock;
    kneeSample.setShape (0.6, 0.4, 0.1);
    kneeBlock.setShape (0.6, 0.4, 0.1);

    HardClipAdaa2 hardSample, hardBlock;
    hardSample.setThreshold (0.7);
    hardBlock.setThreshold (0.7);

    auto tanhOut = input, kneeOut = input, hardOut = input;
    // Uneven chunks, so that pairs straddle the chunk boundaries.
    for (size_t start = 0; start < input.size(); start += 37)
    {
        const int n = static_cast<int> (std::min<size_t> (37, input.size() - start));
        tanhBlock.processBlock (tanhOut.data() + start, n);
        kneeBlock.processBlock (kneeOut.data() + start, n);
        hardBlock.processBlock (hardOut.data() + start, n);
    }

    // An ulp of difference in an antiderivative, divided by an input step of 1e-5 or more,
    // stays far below this; a sample taken from the wrong place in a pair does not.
    for (size_t i = 0; i < input.size(); ++i)
    {
        ASSERT_NEAR (tanhOut[i], tanhSample.process (input[i]), 1.0e-10) << i;
        ASSERT_NEAR (kneeOut[i], kneeSample.process (input[i]), 1.0e-10) << i;
        ASSERT_EQ (hardOut[i], hardSample.process (input[i])) << i; // no transcendental: exact
    }
}
} // namespace
