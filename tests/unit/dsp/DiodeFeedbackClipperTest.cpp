#include "dsp/DiodeFeedbackClipper.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <complex>
#include <random>

using namespace tsl;
using namespace tsl::test;

namespace
{
DiodeFeedbackClipper stage (double rate, double feedbackR)
{
    DiodeFeedbackClipper c;
    c.prepare (rate, 4700.0, 4.7e-8, 51000.0, 5.1e-11);
    c.updateCoefficients (feedbackR);
    return c;
}
} // namespace

TEST (DiodeFeedbackClipper, LinearModeIsTheNonInvertingAmplifier)
{
    // Gain of the analogue circuit: 1 + Zfeedback / Zleg, Zfeedback = R || C, Zleg = r1 + 1/(j w c1).
    const double rate = 192000.0, r = 251000.0;
    for (double hz : { 100.0, 720.0, 3000.0 })
    {
        auto c = stage (rate, r);
        c.linear = true;
        const std::complex<double> jw (0.0, 2.0 * pi * hz);
        const auto zf = 1.0 / (1.0 / r + jw * 5.1e-11);
        const auto zg = 4700.0 + 1.0 / (jw * 4.7e-8);
        const double expectedDb = toDb (std::abs (1.0 + zf / zg));

        std::vector<float> out (static_cast<size_t> (rate));
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = static_cast<float> (c.process (1.0e-3 * std::sin (2.0 * pi * hz * static_cast<double> (i) / rate)));
        const double measuredDb = toDb (toneAmplitude (out, hz, rate, out.size() / 2, out.size()) / 1.0e-3);
        EXPECT_NEAR (measuredDb, expectedDb, 0.05) << hz << " Hz";
        EXPECT_EQ (c.vPrev, 0.0); // the linear solve leaves the Newton start alone
    }
}

TEST (DiodeFeedbackClipper, SilenceFromRestStaysAtRest)
{
    auto c = stage (192000.0, 300000.0);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (c.process (0.0), 0.0);
    EXPECT_EQ (c.s1, 0.0);
    EXPECT_EQ (c.s2, 0.0);
    EXPECT_EQ (c.vPrev, 0.0);
}

TEST (DiodeFeedbackClipper, DiodesBoundTheFeedbackVoltageWhateverTheInput)
{
    auto c = stage (96000.0, 551000.0);
    std::mt19937 rng (7);
    std::uniform_real_distribution<double> wild (-50.0, 50.0);
    for (int i = 0; i < 20000; ++i)
    {
        const double x = i < 10000 ? 2.0 * std::sin (0.01 * i) : wild (rng);
        const double y = c.process (x);
        ASSERT_LE (std::abs (y), 32.0);
        ASSERT_LE (std::abs (c.vPrev), 3.0);
        if (std::abs (x) < 25.0)
            ASSERT_NEAR (y - x, c.vPrev, 1.0e-9); // output is input plus the feedback voltage
    }
}

TEST (DiodeFeedbackClipper, FeedbackResistanceIsFlooredAtOneKiloOhm)
{
    auto a = stage (48000.0, 0.0), b = stage (48000.0, 1000.0);
    for (int i = 0; i < 2000; ++i)
    {
        const double x = 0.3 * std::sin (0.02 * i);
        ASSERT_EQ (a.process (x), b.process (x));
    }
}

TEST (DiodeFeedbackClipper, LargerEmissionCoefficientClipsHigher)
{
    auto c = stage (192000.0, 551000.0);
    c.nPos = 3.5;
    c.nNeg = 1.75;
    double highest = 0.0, lowest = 0.0;
    for (int i = 0; i < 192000; ++i)
    {
        c.process (0.5 * std::sin (2.0 * pi * 200.0 * i / 192000.0));
        highest = std::max (highest, c.vPrev);
        lowest = std::min (lowest, c.vPrev);
    }
    EXPECT_GT (highest, 1.5 * -lowest);
    EXPECT_GT (-lowest, 0.3);
}
