#include "models/time/TslDD2Processor.h"
#include "../../support/SignalTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

using namespace tsl;

namespace
{
constexpr double fs = 48000.0;

// Wet only, and a single repeat unless a test asks for more.
std::unique_ptr<TslDD2Processor> makeDD2 (test::Settings settings)
{
    settings.insert (settings.begin(), { { "mix", 100.0f }, { "feedback", 0.0f } });
    return test::makePrepared<TslDD2Processor> (settings, fs);
}
} // namespace

TEST (DD2, EchoArrivesAtTheSetTime)
{
    for (float ms : { 12.0f, 360.0f, 800.0f })
    {
        auto p = makeDD2 ({ { "time", ms } });
        const int expected = static_cast<int> (std::lround (ms * 0.001 * fs));
        const int lag = test::echoLag (*p, fs, expected + 200);
        // The analogue low-pass adds about two samples of group delay.
        EXPECT_GE (lag, expected - 1) << ms;
        EXPECT_LE (lag, expected + 4) << ms;
    }
}

TEST (DD2, EachRepeatIsTheFeedbackTimesTheOneBefore)
{
    for (float feedback : { 50.0f, 90.0f })
    {
        auto p = makeDD2 ({ { "time", 100.0f }, { "feedback", feedback } });
        const auto burst = test::makeSine (500.0, fs, 960, 0.25);
        const auto out = test::processSignal (*p, test::afterSilence (burst, 48000, 48000 + 8 * 4800), 512);
        const auto levels = test::echoLevels (out, 48000 + 4800, 4800, 6, 1100);

        const double perEcho = test::toDb (feedback * 0.01);
        for (size_t k = 1; k < levels.size(); ++k)
            EXPECT_NEAR (test::toDb (levels[k] / levels[0]), perEcho * static_cast<double> (k), 0.1 * static_cast<double> (k) + 0.2)
                << "echo " << k + 1 << " at " << feedback << " %";
    }
}

TEST (DD2, SdeVoicingSweepsTheChannelsInOppositeDirections)
{
    auto p = makeDD2 ({ { "voice", 1.0f } });
    const auto out = test::processSignalStereo (*p, test::makeSine (1000.0, fs, 8 * 48000), 512);
    const auto left = test::demodulateDelay (out[0], 1000.0, fs, 48000);
    const auto right = test::demodulateDelay (out[1], 1000.0, fs, 48000);

    const auto [lo, hi] = std::minmax_element (left.begin(), left.end());
    EXPECT_NEAR ((*hi - *lo) / fs * 1000.0, 2.0 * 1.6, 0.1); // +-1.6 ms
    EXPECT_NEAR (test::cycleRate (left, 1000.0), 0.55, 0.03);
    EXPECT_LT (test::correlation (left, right), -0.99);

    // The plain 12-bit voicing reads a fixed delay.
    auto plain = makeDD2 ({});
    const auto still = test::demodulateDelay (test::processSignal (*plain, test::makeSine (1000.0, fs, 3 * 48000), 512), 1000.0, fs, 48000);
    const auto [slo, shi] = std::minmax_element (still.begin(), still.end());
    EXPECT_LT (*shi - *slo, 0.5);
}

TEST (DD2, PhaseInvertFlipsOnlyTheRightOutput)
{
    auto p = makeDD2 ({ { "time", 20.0f }, { "feedback", 60.0f }, { "phase_inv", 1.0f } });
    const auto out = test::processSignalStereo (*p, test::afterSilence (test::makeNoise (4800), 4800, 48000), 512);
    EXPECT_GT (test::rms (out[0]), 0.05);
    for (size_t i = 0; i < out[0].size(); ++i)
        ASSERT_EQ (out[1][i], -out[0][i]) << i; // repeats keep their polarity in the line
}

TEST (DD2, ConverterHasTwelveBitCompandedSteps)
{
    const auto q = &TslDD2Processor::quantise12BitCompanded;
    const double smallest = (std::pow (64.0, 1.0 / 2048.0) - 1.0) / 63.0;

    EXPECT_EQ (q (0.0), 0.0);
    EXPECT_EQ (q (1.5e-5), 0.0);   // below half the first step
    EXPECT_EQ (q (-1.5e-5), 0.0);
    EXPECT_NEAR (q (3.3e-5), smallest, 1.0e-12);
    EXPECT_NEAR (q (-3.3e-5), -smallest, 1.0e-12);
    EXPECT_DOUBLE_EQ (q (1.0), 1.0);
    EXPECT_DOUBLE_EQ (q (7.0), 1.0);
    EXPECT_DOUBLE_EQ (q (-7.0), -1.0);

    // 4097 levels over [-1, 1]; the finest (near zero) are still wider than the scan's step.
    int levels = 1;
    for (int i = -100000; i < 100000; ++i)
        levels += q ((i + 1) * 1.0e-5) != q (i * 1.0e-5) ? 1 : 0;
    EXPECT_EQ (levels, 4097);
}

TEST (DD2, AnalogLowPassShapesTheRepeats)
{
    // The repeats pass the 12-bit converters (transparent at this level) and the analogue
    // low-pass, a Butterworth section at "Analog LPF"; at 300 Hz the wet gain is unity.
    for (float cutoff : { 1800.0f, 4000.0f, 12000.0f })
    {
        Biquad lpf;
        designLowPass (lpf, fs, cutoff, 0.707);
        for (double f : { 300.0, 2500.0, 7000.0 })
        {
            auto p = makeDD2 ({ { "time", 12.0f }, { "lpf_hz", cutoff } });
            EXPECT_NEAR (test::toDb (test::steadyGain (*p, f, 0.2, fs)), test::toDb (test::biquadMagnitude (lpf, f, fs)), 0.1)
                << cutoff << " Hz low-pass at " << f << " Hz";
        }
    }
}

TEST (DD2, ConverterCodesAreThoseOfTheCompandingFormula)
{
    // The converter finds each sample's code by lookup; it must agree with the formula itself
    // (compress, round to 1/2048, expand) for every input, above all right at the code
    // boundaries, where the rounded logarithm decides.
    const auto formula = [] (double v) {
        const double k = std::clamp (v, -1.0, 1.0);
        const double code = std::round (std::copysign (std::log1p (63.0 * std::abs (k)) / std::log1p (63.0), k) * 2048.0);
        return std::copysign ((std::pow (64.0, std::abs (code) / 2048.0) - 1.0) / 63.0, code);
    };
    const auto q = &TslDD2Processor::quantise12BitCompanded;

    for (int c = 1; c <= 2048; ++c)
    {
        // Near where code c begins, a few dozen doubles either side, both signs.
        double m = std::expm1 ((c - 0.5) / 2048.0 * std::log1p (63.0)) / 63.0;
        for (int i = 0; i < 24; ++i)
            m = std::nextafter (m, 0.0);
        for (int i = 0; i < 48; ++i, m = std::nextafter (m, 2.0))
        {
            ASSERT_EQ (q (m), formula (m)) << c << " " << m;
            ASSERT_EQ (q (-m), formula (-m)) << c << " " << m;
        }
    }

    std::mt19937_64 rng (9);
    std::uniform_real_distribution<double> wide (-1.2, 1.2), nearZero (-1.0e-3, 1.0e-3);
    for (int i = 0; i < 200000; ++i)
    {
        const double v = i % 2 == 0 ? wide (rng) : nearZero (rng);
        ASSERT_EQ (q (v), formula (v)) << v;
    }
    EXPECT_TRUE (std::signbit (q (-0.0)));
    EXPECT_TRUE (std::isnan (q (std::nan (""))));
}
