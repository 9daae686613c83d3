#include "dsp/AsymTanhTabulatedBlock.h"
#include "dsp/LogCosh.h"
#include "dsp/TabulatedLogCosh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace tsl;

namespace
{
// Error in units in the last place of the larger of the exact value and ln 2: near z = 0 the
// sum |z| + ln(1 + e^(-2|z|)) - ln 2 cancels, so every form of it (the library's too) has an
// absolute error of a unit in the last place of ln 2 there.
double ulpError (double value, double exact)
{
    return std::abs (value - exact) / (std::ldexp (1.0, -52) * std::max (std::abs (exact), 0.5));
}

// ln cosh in extended precision, rounded once.
double referenceLogCosh (double z)
{
    const long double a = std::abs (static_cast<long double> (z));
    return static_cast<double> (a + std::log1p (std::exp (-2.0L * a)) - 0.693147180559945309417232121458176568L);
}

// The library's logCosh stays within 1.5 of these units. The arguments cover what the knee sees:
// uniform over the table's span and a little beyond, dense stretches at 0 and around the table
// points and their midpoints (where the remainder is largest), the far boundary, signs.
TEST (TabulatedLogCosh, StaysWithinTwoUlpOfTheExactValue)
{
    std::mt19937_64 rng (9);
    std::uniform_real_distribution<double> span (-22.0, 22.0), nearZero (-1.0e-3, 1.0e-3), jitter (-1.0e-9, 1.0e-9);
    std::vector<double> zs { 0.0, -0.0, 1.0e-300, 1.0 / 64.0, -1.0 / 64.0, 19.999, 20.0, 20.0000001, 640.5 / 32.0 };
    for (int j = 0; j <= 640; ++j)
        for (double offset : { 0.0, 0.5, -0.5 })
            zs.push_back ((j + offset) / 32.0 + jitter (rng));
    for (int i = 0; i < 400000; ++i)
        zs.push_back (i % 8 == 0 ? nearZero (rng) : span (rng));

    double worst = 0.0;
    for (size_t i = 0; i + 1 < zs.size(); i += 2)
    {
        const DoublePair r = tabulatedLogCoshPair (DoublePair { zs[i], zs[i + 1] });
        for (int lane = 0; lane < 2; ++lane)
        {
            const double z = zs[i + lane];
            worst = std::max (worst, ulpError (r[lane], referenceLogCosh (z)));
        }
    }
    EXPECT_LE (worst, 2.0);
}

TEST (TabulatedLogCosh, FarNonFiniteAndMixedLanes)
{
    const double inf = std::numeric_limits<double>::infinity();
    const DoublePair far = tabulatedLogCoshPair (DoublePair { -25.0, 1.0e6 });
    EXPECT_EQ (far[0], logCosh (-25.0));
    EXPECT_EQ (far[1], logCosh (1.0e6));

    const DoublePair mixed = tabulatedLogCoshPair (DoublePair { 30.0, 0.5 });
    EXPECT_EQ (mixed[0], logCosh (30.0));
    EXPECT_NEAR (mixed[1], logCosh (0.5), 1.0e-16);

    const DoublePair infinite = tabulatedLogCoshPair (DoublePair { inf, -inf });
    EXPECT_EQ (infinite[0], inf);
    EXPECT_EQ (infinite[1], inf);

    const DoublePair nan = tabulatedLogCoshPair (DoublePair { std::nan (""), 0.5 });
    EXPECT_TRUE (std::isnan (nan[0]));
    EXPECT_NEAR (nan[1], logCosh (0.5), 1.0e-16);
}

// The tabulated tanh block path gives what the sample path gives, sample for sample, through
// both polarities, steady runs (the midpoint path), jumps and uneven chunks.
TEST (TabulatedLogCosh, TanhBlockPathMatchesTheSamplePath)
{
    std::vector<double> input;
    for (int i = 0; i < 2001; ++i)
        input.push_back (2.5 * std::sin (0.013 * i) * std::sin (0.0007 * i));
    for (int i = 0; i < 9; ++i)
        input.push_back (0.4);
    for (double jump : { -9.0, 30.0, 0.4, 30.0 })
        input.push_back (jump);

    AsymTanhAdaa sample, block;
    sample.setShape (0.8, 0.5);
    block.setShape (0.8, 0.5);
    auto out = input;
    for (size_t start = 0; start < input.size(); start += 37)
        processTabulatedBlock (block, out.data() + start, static_cast<int> (std::min<size_t> (37, input.size() - start)));

    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_NEAR (out[i], sample.process (input[i]), 1.0e-10) << i;
}
} // namespace
