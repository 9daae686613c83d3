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

namespace
{
struct DiodeSetting
{
    double nPos, nNeg, isat;
    bool linear;
};

// Matched diodes, two against one, unrelated coefficients (each exponential of its own) and
// the linear stage.
constexpr DiodeSetting diodeSettings[] = {
    { 2.05, 2.05, 1.1e-10, false },
    { 3.5, 1.75, 2.52e-9, false },
    { 2.3, 1.75, 2.52e-9, false },
    { 1.75, 1.75, 2.52e-9, true },
};

DiodeFeedbackClipper configured (const DiodeSetting& s)
{
    auto c = stage (192000.0, 300000.0);
    c.nPos = s.nPos;
    c.nNeg = s.nNeg;
    c.isat = s.isat;
    c.linear = s.linear;
    return c;
}

// A loud pluck every 50 ms over a little noise: the root of the diode equation moves slowly,
// jumps at each attack and crosses zero.
double hotInput (int n, int channel)
{
    const double t = n / 192000.0;
    const double pluck = std::exp (-8.0 * std::fmod (t, 0.05)) * (std::sin (2.0 * pi * 110.0 * t) + 0.4 * std::sin (2.0 * pi * 330.0 * t + channel));
    const double noise = 0.003 * std::sin (12345.678 * n * (channel + 1.0));
    return (channel == 0 ? 0.4 : 0.9) * pluck + noise;
}
} // namespace

TEST (DiodeFeedbackClipper, EverySolveSatisfiesTheDiodeEquation)
{
    // The voltage found must make the network carry the current that arrives: the residual,
    // turned into volts by the slope, is far below anything audible.
    for (const auto& setting : diodeSettings)
    {
        if (setting.linear)
            continue;
        auto c = configured (setting);
        double worst = 0.0;
        for (int n = 0; n < 40000; ++n)
        {
            const double x = hotInput (n, 0);
            const double i = (x - c.s1) * c.k1 + c.kC * c.s2;
            const double v = c.process (x) - x;
            const double a = std::exp (v / (setting.nPos * c.vt)), b = std::exp (-v / (setting.nNeg * c.vt));
            const double residual = setting.isat * (a - b) + c.gFb * v - i;
            const double slope = setting.isat * (a / (setting.nPos * c.vt) + b / (setting.nNeg * c.vt)) + c.gFb;
            worst = std::max (worst, std::abs (residual / slope));
        }
        EXPECT_LT (worst, 1.0e-9) << setting.nPos << " / " << setting.nNeg;
    }
}

TEST (DiodeFeedbackClipper, StagesSolvedSideBySideGiveWhatEachGivesAlone)
{
    for (const auto& leftSetting : diodeSettings)
        for (const auto& rightSetting : diodeSettings)
        {
            auto aloneLeft = configured (leftSetting), aloneRight = configured (rightSetting);
            auto pairedLeft = configured (leftSetting), pairedRight = configured (rightSetting);
            auto viaCall = configured (leftSetting), viaCallRight = configured (rightSetting);
            // A stage alone runs as a pair of itself, so a pair whose diodes pair alike takes the
            // same path lane by lane; otherwise each lane takes the general path, which agrees to
            // rounding, as does a pair kept over a block (it carries the current forward in a
            // different order).
            const bool alike = leftSetting.nPos / leftSetting.nNeg == rightSetting.nPos / rightSetting.nNeg;
            const double tolerance = 1.0e-12;
            for (int block = 0; block < 8; ++block)
            {
                DiodeFeedbackClipperPair pair (pairedLeft, pairedRight);
                for (int k = 0; k < 700; ++k)
                {
                    const int n = block * 700 + k;
                    const double xl = hotInput (n, 0), xr = hotInput (n, 1);
                    const DoublePair y = pair.process (DoublePair { xl, xr });
                    // A pair loaded for one sample and written back at once.
                    const DoublePair perSample = DiodeFeedbackClipperPair (viaCall, viaCallRight).process (DoublePair { xl, xr });
                    const double cl = perSample[0], cr = perSample[1];
                    const double yl = aloneLeft.process (xl), yr = aloneRight.process (xr);
                    ASSERT_NEAR (y[0], yl, tolerance) << n;
                    ASSERT_NEAR (y[1], yr, tolerance) << n;
                    if (alike)
                    {
                        ASSERT_EQ (cl, yl) << n;
                        ASSERT_EQ (cr, yr) << n;
                    }
                }
            }
            // The pair's state went back into its stages.
            EXPECT_NEAR (pairedLeft.s2, aloneLeft.s2, tolerance);
            EXPECT_NEAR (pairedRight.vPrev, aloneRight.vPrev, tolerance);
        }
}
