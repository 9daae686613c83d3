/*
 * Runs TslSmallCloneProcessor on noise and sine tones and compares its output with values worked
 * out here from sweep figures, filter designs and a tanh curve. Each case builds a fresh processor
 * through one factory that presets a fully wet mix, so no state passes between cases. The tests
 * cover the delay sweep over time, the relation of the two output channels, the linear response to
 * a quiet tone and the harmonics of a loud one.
 */
#include "models/time/TslSmallCloneProcessor.h"
#include "../../support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace tsl;

namespace
{
constexpr double fs = 48000.0;

// Wet only, at unity chorus level unless a test asks otherwise.
std::unique_ptr<TslSmallCloneProcessor> makeSmallClone (test::Settings settings)
{
    // The presets go in front of the caller's list, so a test's own wet_lvl stands after the
    // preset 10.
    settings.insert (settings.begin(), { { "mix", 100.0f }, { "wet_lvl", 10.0f } });
    return test::makePrepared<TslSmallCloneProcessor> (settings, fs);
}

double ms (double samples) { return samples / fs * 1000.0; }

// The mix glides to fully wet over the first 15 ms; identities hold from here on.
constexpr size_t settled = 1024;

} // namespace

TEST (SmallClone, RevisionAndDepthSwitchSetTheTriangleSweep)
{
    struct Case { float circuit; float depthHigh; double centreMs; double depthMs; };
    for (const auto& c : { Case { 0, 1, 8.8, 4.4 }, Case { 0, 0, 8.8, 2.1 }, Case { 1, 1, 11.4, 5.2 }, Case { 1, 0, 11.4, 2.1 },
                           Case { 2, 1, 8.8, 4.4 }, Case { 2, 0, 8.8, 2.1 } })
    {
        constexpr double rate = 0.5;
        auto p = makeSmallClone ({ { "circuit", c.circuit }, { "depth_hi", c.depthHigh }, { "rate", static_cast<float> (rate) } });
        // At 0.5 Hz this is 4.6 s, or 2.3 cycles, so the delay passes both its extremes whatever
        // phase it starts from.
        const auto noise = test::makeNoise (static_cast<int> (2.3 / rate * fs), 0.1);
        const auto out = test::processSignal (*p, noise, 512);

        // The search range reaches 0.5 ms past each expected extreme: a centre of 8.8 ms and a
        // depth of 4.4 ms give 3.9 to 13.7 ms, or 187 to 657 samples.
        const int lo = static_cast<int> ((c.centreMs - c.depthMs - 0.5) * 0.001 * fs);
        const int hi = static_cast<int> ((c.centreMs + c.depthMs + 0.5) * 0.001 * fs);
        const auto delays = test::trackDelay (noise, out, lo, hi, 4800, 384, 240);
        const auto [shortest, longest] = std::minmax_element (delays.begin(), delays.end());
        // The BBD and tone filters add a few samples to the centre.
        EXPECT_NEAR (ms (0.5 * (*longest + *shortest)), c.centreMs + 0.05, 0.07) << "revision " << c.circuit << ", high " << c.depthHigh;
        EXPECT_NEAR (ms (0.5 * (*longest - *shortest)), c.depthMs, 0.05) << "revision " << c.circuit << ", high " << c.depthHigh;
        EXPECT_NEAR (test::cycleRate (delays, fs / 240.0), rate, 0.02 * rate) << "revision " << c.circuit << ", high " << c.depthHigh;
    }

    // The rate knob is the sweep's rate in hertz up to the top of its range.
    auto fast = makeSmallClone ({ { "depth_hi", 0.0f }, { "rate", 5.2f } });
    // The delay now moves by 4 x 2.1 x 5.2 = 43.7 ms a second, against at most 10.4 in the cases
    // above, and is read from a 1 kHz tone instead of noise.
    const auto delays = test::demodulateDelay (test::processSignal (*fast, test::makeSine (1000.0, fs, 48000, 0.1), 512), 1000.0, fs, 4800);
    const auto [shortest, longest] = std::minmax_element (delays.begin(), delays.end());
    EXPECT_NEAR (ms (0.5 * (*longest - *shortest)), 2.1, 0.05);
    EXPECT_NEAR (test::cycleRate (delays, 1000.0), 5.2, 0.1);
}

TEST (SmallClone, OnlyCloneTheoryInvertsTheRightWetSide)
{
    const auto x = test::makeNoise (24000, 0.3);
    for (float circuit : { 0.0f, 1.0f, 2.0f })
    {
        auto p = makeSmallClone ({ { "circuit", circuit } });
        const auto out = test::processSignalStereo (*p, x, 512);
        const float sign = circuit == 2.0f ? -1.0f : 1.0f;
        // Turning a float's sign is exact, so the channels are compared without a tolerance.
        size_t mismatches = 0;
        for (size_t i = settled; i < x.size(); ++i)
            mismatches += out[1][i] != sign * out[0][i] ? 1u : 0u;
        EXPECT_EQ (mismatches, 0u) << circuit;
        // Two silent channels would match under either sign, since 0 equals -0, so the wet signal
        // must also have a real level.
        EXPECT_GT (test::rms (out[0], settled), 0.05) << circuit;
    }
}

TEST (SmallClone, SmallSignalResponseFollowsTheRevisionToneAndLevel)
{
    struct Case { float circuit; float tone; float level; double frequency; };
    for (const auto& c : { Case { 0, 6, 10, 1000 }, Case { 0, 6, 8, 1000 }, Case { 0, 6, 5, 1000 }, Case { 0, 0, 10, 3000 },
                           Case { 0, 0, 10, 6000 }, Case { 0, 10, 10, 6000 }, Case { 0, 3, 10, 4000 }, Case { 1, 10, 10, 5000 },
                           Case { 1, 10, 10, 7000 }, Case { 0, 10, 10, 7000 }, Case { 2, 10, 10, 7000 } })
    {
        // At this amplitude tanh (1.15 x) falls only about 0.004 % below a straight line, so its
        // slope at zero, 1.15, serves as the input gain below.
        constexpr double quiet = 0.01;
        auto p = makeSmallClone ({ { "circuit", c.circuit }, { "tone", c.tone }, { "wet_lvl", c.level }, { "depth_hi", 0.0f },
                                   { "rate", 0.12f } });
        const auto out = test::processSignal (*p, test::makeSine (c.frequency, fs, 48000, quiet), 512);
        // The first 0.25 s, with the mix glide in it, is left out; the root of two turns a sine's
        // RMS into its amplitude.
        const double gain = test::rms (out, 12000) * std::sqrt (2.0) / quiet;

        const bool reissue = c.circuit == 1.0f;
        Biquad tone;
        // The cutoff rises exponentially with the knob: 2400 Hz at 0, about 4108 Hz at 3 and 14400
        // Hz at 10.
        designOnePoleLowPass (tone, fs, 2400.0 * std::pow (6.0, c.tone * 0.1));
        const double expected = 1.15 * c.level * 0.1 * test::biquadMagnitude (tone, c.frequency, fs)
                                * test::bbdFilterMagnitude (fs, reissue ? 6200.0 : 7400.0, 0.92, c.frequency)
                                * test::bbdFilterMagnitude (fs, reissue ? 6800.0 : 8000.0, 0.88, c.frequency);
        EXPECT_NEAR (test::toDb (gain), test::toDb (expected), 0.15)
            << "revision " << c.circuit << ", tone " << c.tone << ", level " << c.level << " at " << c.frequency;
    }
}

TEST (SmallClone, InputFollowsItsSaturationCurveAtLargeLevels)
{
    // A loud 200 Hz tone through the input tanh (1.15 x): each odd harmonic at the curve's level
    // for that tone, through the linear rest of the path (both BBD filters, tone low-pass, DC
    // blocker). The sweep starts at its shortest and lengthens by 4 x 2.1 ms x 0.12 each second,
    // which lowers every frequency in the output by that part of it.
    constexpr double f = 200.0;
    // A triangle covers four depths per cycle, so the delay grows by 1.008 ms a second and 200 Hz
    // comes out near 199.8 Hz.
    const double shift = 1.0 - 4.0 * 2.1e-3 * 0.12;
    const auto curve = [] (double x) { return std::tanh (1.15 * x); };
    Biquad tone;
    designOnePoleLowPass (tone, fs, 2400.0 * 6.0);
    const auto from = static_cast<size_t> (0.2 * fs);
    // The window holds 40 cycles of the lowered tone, 9610 samples, so both harmonics fit it in
    // whole cycles to within a sample's rounding. It ends near 0.4 s, well inside the 4.17 s the
    // sweep takes to lengthen, so the shift stays constant.
    const auto to = from + static_cast<size_t> (std::lround (40.0 / (f * shift) * fs));
    for (double amplitude : { 0.5, 1.0, 2.0 })
    {
        auto p = makeSmallClone ({ { "depth_hi", 0.0f }, { "rate", 0.12f }, { "tone", 10.0f } });
        const auto out = test::processSignal (*p, test::makeSine (f, fs, static_cast<int> (to), amplitude), 512);
        for (int k : { 1, 3 })
        {
            const double path = test::bbdFilterMagnitude (fs, 7400.0, 0.92, k * f) * test::bbdFilterMagnitude (fs, 8000.0, 0.88, k * f)
                                * test::biquadMagnitude (tone, k * f, fs) * std::abs (test::dcBlockerResponse (5.0, k * f, fs));
            const double expected = test::curveHarmonic (curve, amplitude, k) * path;
            const double measured = test::toneAmplitude (out, k * f * shift, fs, from, to);
            EXPECT_NEAR (test::toDb (measured), test::toDb (expected), k == 1 ? 0.02 : 0.1) << amplitude << ", harmonic " << k;
        }
    }
}
