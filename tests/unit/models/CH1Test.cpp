#include "models/time/TslCH1Processor.h"
#include "../../support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace tsl;

namespace
{
constexpr double fs = 48000.0;

// Wet only, at unity effect level unless a test asks otherwise.
std::unique_ptr<TslCH1Processor> makeCH1 (test::Settings settings, double sampleRate = fs)
{
    settings.insert (settings.begin(), { { "kill_dry", 1.0f }, { "e_level", 10.0f } });
    return test::makePrepared<TslCH1Processor> (settings, sampleRate);
}

double ms (double samples) { return samples / fs * 1000.0; }

} // namespace

TEST (CH1, DepthAndRateSetMirroredTriangleSweeps)
{
    struct Case { float depth; float rate; };
    for (const auto& c : { Case { 100.0f, 0.15f }, Case { 50.0f, 1.1f }, Case { 100.0f, 6.0f } })
    {
        auto p = makeCH1 ({ { "depth", c.depth }, { "rate", c.rate } });
        const int length = static_cast<int> ((2.3 / c.rate + 0.2) * fs);
        const auto out = test::processSignalStereo (*p, test::makeSine (1000.0, fs, length, 0.1), 512);
        const auto left = test::demodulateDelay (out[0], 1000.0, fs, 4800);
        const auto right = test::demodulateDelay (out[1], 1000.0, fs, 4800);

        for (const auto* side : { &left, &right })
        {
            const auto [shortest, longest] = std::minmax_element (side->begin(), side->end());
            EXPECT_NEAR (ms (0.5 * (*longest - *shortest)), 3.6 * c.depth * 0.01, 0.03) << c.depth << " % at " << c.rate;
            EXPECT_NEAR (test::cycleRate (*side, 1000.0), c.rate, 0.02 * c.rate) << c.depth << " % at " << c.rate;
        }
        // Half a cycle apart: when the left is at its shortest, the right is at its longest.
        EXPECT_LT (test::correlation (left, right), -0.99) << c.depth << " % at " << c.rate;
    }
}

TEST (CH1, DepthZeroIsAFixedDelayOf9Point2MsOnBothSides)
{
    auto p = makeCH1 ({ { "depth", 0.0f } });
    const auto noise = test::makeNoise (48000, 0.1);
    for (const auto& side : test::processSignalStereo (*p, noise, 512))
    {
        const auto delays = test::trackDelay (noise, side, 300, 600, 4800);
        const auto [shortest, longest] = std::minmax_element (delays.begin(), delays.end());
        // The BBD and wet filters add a few samples.
        EXPECT_GT (ms (*shortest), 9.2);
        EXPECT_LT (ms (*shortest), 9.3);
        EXPECT_LT (ms (*longest - *shortest), 0.01);
    }
}

TEST (CH1, SmallSignalResponseFollowsTheRevisionEqAndLevel)
{
    struct Case { float level; float eq; bool digital; double frequency; };
    for (const auto& c : { Case { 10.0f, 6.5f, false, 1000 }, Case { 5.0f, 6.5f, false, 1000 }, Case { 7.5f, 6.5f, false, 1000 },
                           Case { 10.0f, 0.0f, false, 2000 }, Case { 10.0f, 3.0f, false, 2000 }, Case { 10.0f, 10.0f, false, 6000 },
                           Case { 10.0f, 6.5f, false, 6000 }, Case { 10.0f, 10.0f, false, 10000 }, Case { 10.0f, 10.0f, true, 10000 },
                           Case { 10.0f, 10.0f, true, 14000 }, Case { 10.0f, 10.0f, true, 17000 } })
    {
        // At 40 kHz the fixed 9.2 ms delay is a whole number of samples, so the line's
        // interpolation, which dulls the top octave at fractional delays, plays no part.
        constexpr double quiet = 0.01, rate = 40000.0;
        auto p = makeCH1 ({ { "depth", 0.0f }, { "e_level", c.level }, { "wet_eq", c.eq }, { "rev", c.digital ? 1.0f : 0.0f } }, rate);
        const auto out = test::processSignal (*p, test::makeSine (c.frequency, rate, 40000, quiet), 512);
        const double gain = test::rms (out, 10000) * std::sqrt (2.0) / quiet;

        Biquad wetLowPass;
        designOnePoleLowPass (wetLowPass, rate, 950.0 * std::pow (15.5, c.eq * 0.1));
        const double expected = c.level * 0.1 * test::biquadMagnitude (wetLowPass, c.frequency, rate)
                                * (c.digital ? test::bbdFilterMagnitude (rate, 16500.0, 0.72, c.frequency)
                                             : test::bbdFilterMagnitude (rate, 7800.0, 0.92, c.frequency));
        EXPECT_NEAR (test::toDb (gain), test::toDb (expected), 0.15)
            << "level " << c.level << ", EQ " << c.eq << ", digital " << c.digital << " at " << c.frequency;
    }

    // At level 0 a kill-dry chorus is silent.
    auto muted = makeCH1 ({ { "e_level", 0.0f } });
    EXPECT_EQ (test::peak (test::processSignal (*muted, test::makeNoise (9600), 512)), 0.0);
}

TEST (CH1, OnlyTheAnalogueRevisionSaturates)
{
    // A hot tone keeps its level through the digital revision and loses some to the analogue input.
    for (bool digital : { false, true })
    {
        auto p = makeCH1 ({ { "depth", 0.0f }, { "wet_eq", 10.0f }, { "rev", digital ? 1.0f : 0.0f } });
        const auto out = test::processSignal (*p, test::makeSine (200.0, fs, 24000, 1.5), 512);
        const double gain = test::rms (out, 12000) * std::sqrt (2.0) / 1.5;
        if (digital)
            EXPECT_NEAR (gain, 1.0, 0.01);
        else
            EXPECT_LT (gain, 0.85);
    }
}

TEST (CH1, AnalogueInputFollowsItsSaturationCurveAtLargeLevels)
{
    // A loud 200 Hz tone through the analogue input 1.15 tanh (x / 1.15): each odd harmonic at
    // the curve's level for that tone, through the rest of the path, which is linear and fixed
    // at depth 0 (BBD filter, the 9.2 ms read, wet low-pass and DC blocker).
    constexpr double f = 200.0;
    const auto curve = [] (double x) { return 1.15 * std::tanh (x / 1.15); };
    Biquad wetLowPass;
    designOnePoleLowPass (wetLowPass, fs, 950.0 * 15.5);
    for (double amplitude : { 0.5, 1.0, 2.0 })
    {
        auto p = makeCH1 ({ { "depth", 0.0f }, { "wet_eq", 10.0f } });
        const auto out = test::processSignal (*p, test::makeSine (f, fs, 19200, amplitude), 512);
        for (int k : { 1, 3 })
        {
            const double path = test::bbdFilterMagnitude (fs, 7800.0, 0.92, k * f) * test::biquadMagnitude (wetLowPass, k * f, fs)
                                * std::abs (test::dcBlockerResponse (5.0, k * f, fs)) * std::abs (test::cubicReadResponse (441.6f, k * f, fs));
            const double expected = test::curveHarmonic (curve, amplitude, k) * path;
            const double measured = test::toneAmplitude (out, k * f, fs, 9600, 19200);
            EXPECT_NEAR (test::toDb (measured), test::toDb (expected), k == 1 ? 0.02 : 0.1) << amplitude << ", harmonic " << k;
        }
    }
}
