/*
 * Drives a prepared chorus and vibrato processor at 48 kHz with sines and noise, and compares what
 * comes out with figures worked out independently in each test. Sweep tests turn the output back
 * into a delay track and read its span and cycle rate, while tone tests compare levels with filter
 * magnitudes or a clipping curve. Processors are built through one helper and belong to the test
 * that asked for them, so no audio state passes between tests. Exact comparisons are kept for
 * outputs that must match sample for sample.
 */
#include "models/time/TslCE1Processor.h"
#include "../../support/SignalTools.h"

#include <gtest/gtest.h>

using namespace tsl;

namespace
{
constexpr double fs = 48000.0;

std::unique_ptr<TslCE1Processor> makeCE1 (test::Settings settings)
{
    // The wet default goes ahead of the caller's entries, so a test that sets its own "mix" has
    // that value later in the list.
    settings.insert (settings.begin(), { { "mix", 100.0f } });
    return test::makePrepared<TslCE1Processor> (settings, fs);
}

// For example, 456 samples at 48 kHz give 9.5 ms.
double ms (double samples) { return samples / fs * 1000.0; }
} // namespace

TEST (CE1, IntensityAndVibratoControlsSetTheSineSweep)
{
    // In mode 0 both targets grow linearly with intensity: 5.5 gives 0.28 + 0.55 * 1.35 = 1.0225
    // Hz and 1.1 + 0.55 * 3.4 = 2.97 ms. In mode 1 the rate is vibRate itself and the depth is
    // 0.46 ms per unit of vibDepth, so intensity must have no effect there.
    struct Case { float mode; float intensity; float vibRate; float vibDepth; double rateHz; double depthMs; };
    for (const auto& c : { Case { 0, 0.0f, 3.2f, 5.5f, 0.28, 1.1 }, Case { 0, 5.5f, 3.2f, 5.5f, 1.0225, 2.97 },
                           Case { 0, 10.0f, 3.2f, 5.5f, 1.63, 4.5 }, Case { 1, 5.5f, 0.4f, 10.0f, 0.4, 4.6 },
                           Case { 1, 5.5f, 3.2f, 5.5f, 3.2, 2.53 }, Case { 1, 0.0f, 7.5f, 2.0f, 7.5, 0.92 } })
    {
        auto p = makeCE1 ({ { "mode", c.mode }, { "chorus_int", c.intensity }, { "vib_rate", c.vibRate }, { "vib_depth", c.vibDepth } });
        // Scaling with the period keeps more than two full cycles at every rate; 0.28 Hz needs
        // about 8.4 s.
        const int length = static_cast<int> ((2.3 / c.rateHz + 0.2) * fs);
        const auto out = test::processSignalStereo (*p, test::makeSine (1000.0, fs, length, 0.1), 512);
        // The right output carries the sweep in both modes.
        const auto delays = test::demodulateDelay (out[1], 1000.0, fs, 4800);
        const auto [shortest, longest] = std::minmax_element (delays.begin(), delays.end());
        // Depth is the swing to one side of the centre, hence half the span; the fixed part of the
        // delay cancels in the subtraction.
        EXPECT_NEAR (ms (0.5 * (*longest - *shortest)), c.depthMs, 0.03) << "mode " << c.mode << ", intensity " << c.intensity;
        EXPECT_NEAR (test::cycleRate (delays, 1000.0), c.rateHz, 0.02 * c.rateHz) << "mode " << c.mode << ", intensity " << c.intensity;
    }
}

TEST (CE1, VibratoAtDepthZeroIsAFixedDelayOf9Point5Ms)
{
    auto p = makeCE1 ({ { "mode", 1.0f }, { "vib_depth", 0.0f } });
    // Noise does not repeat, whereas a 1 kHz sine looks the same every 48 samples and would leave
    // the delay ambiguous.
    const auto noise = test::makeNoise (48000, 0.1);
    const auto out = test::processSignalStereo (*p, noise, 512);
    for (const auto& side : out)
    {
        const auto delays = test::trackDelay (noise, side, 300, 600, 4800);
        const auto [shortest, longest] = std::minmax_element (delays.begin(), delays.end());
        // The input low-pass, the clipper's averaging and the BBD filters add about 5 samples.
        EXPECT_GT (ms (*shortest), 9.5);
        EXPECT_LT (ms (*shortest), 9.65);
        // The limit is about half a sample, so any remaining sweep would show.
        EXPECT_LT (ms (*longest - *shortest), 0.01);
    }
}

TEST (CE1, VibratoIsTheSameWetSignalOnBothSidesWhateverTheMix)
{
    // The two inputs differ on purpose: identical outputs then prove a shared wet signal.
    const auto left = test::makeNoise (24000, 0.3, 1);
    const auto right = test::makeSine (330.0, fs, 24000, 0.3);
    auto wet = makeCE1 ({ { "mode", 1.0f } });
    auto dry = makeCE1 ({ { "mode", 1.0f }, { "mix", 0.0f } });
    const auto a = test::processPair (*wet, left, right, 512);
    const auto b = test::processPair (*dry, left, right, 512);
    // Guards against silence, which would satisfy the equalities below.
    EXPECT_GT (test::rms (a[0]), 0.05);
    EXPECT_EQ (a[0], a[1]);
    EXPECT_EQ (a[0], b[0]);
    EXPECT_EQ (a[1], b[1]);
}

TEST (CE1, ChorusModeKeepsTheSweepOffTheLeftOutput)
{
    const auto x = test::makeNoise (24000, 0.3);
    // "mode" is left unset, so this test relies on chorus being the default.
    auto still = makeCE1 ({ { "chorus_int", 0.0f } });
    auto busy = makeCE1 ({ { "chorus_int", 10.0f } });
    const auto a = test::processSignalStereo (*still, x, 512);
    const auto b = test::processSignalStereo (*busy, x, 512);
    EXPECT_EQ (a[0], b[0]);
    EXPECT_GT (test::rms (a[1]), 0.05);
    EXPECT_NE (a[1], b[1]);
}

TEST (CE1, SmallSignalResponseFollowsThePreampAndBbdFilters)
{
    // side 0 is the preamp alone (the left output in chorus mode), side 1 the chorus after it.
    struct Case { float level; bool lowZ; double frequency; int side; };
    for (const auto& c : { Case { 0.0f, true, 1000, 0 }, Case { 4.5f, true, 1000, 0 }, Case { 10.0f, true, 1000, 0 },
                           Case { 4.5f, false, 3000, 0 }, Case { 4.5f, true, 3000, 0 }, Case { 4.5f, false, 9000, 0 },
                           Case { 4.5f, true, 9000, 0 }, Case { 4.5f, true, 1000, 1 }, Case { 4.5f, false, 5000, 1 },
                           Case { 4.5f, false, 8000, 1 } })
    {
        // Even at the highest gain, 4.2, the peak is 0.042, where tanh is practically linear.
        constexpr double quiet = 0.01;
        auto p = makeCE1 ({ { "chorus_int", 0.0f }, { "pre_level", c.level }, { "low_z", c.lowZ ? 1.0f : 0.0f } });
        const auto out = test::processSignalStereo (*p, test::makeSine (c.frequency, fs, 48000, quiet), 512);
        const double gain = test::rms (out[static_cast<size_t> (c.side)], 12000) * std::sqrt (2.0) / quiet;

        // Level 4.5 gives g = 2.44, and the make-up divisor 1.547 leaves a net gain of about 1.58,
        // or 4 dB; level 0 gives exactly 1.
        const double g = 1.0 + 0.32 * c.level;
        Biquad inputLowPass;
        designOnePoleLowPass (inputLowPass, fs, c.lowZ ? 5800.0 : 16500.0);
        // The clipper's anti-aliasing averages neighbouring samples, a gentle half-sample droop.
        double expected = g / (0.38 * g + 0.62) * test::biquadMagnitude (inputLowPass, c.frequency, fs)
                          * std::cos (test::pi * c.frequency / fs);
        if (c.side == 1)
            expected *= test::bbdFilterMagnitude (fs, 6800.0, 0.92, c.frequency) * test::bbdFilterMagnitude (fs, 7400.0, 0.86, c.frequency);
        EXPECT_NEAR (test::toDb (gain), test::toDb (expected), 0.15)
            << "level " << c.level << ", low-Z " << c.lowZ << " at " << c.frequency << ", side " << c.side;
    }
}

TEST (CE1, PreampClipsTheNegativeHalfEarlier)
{
    // A hot low tone on the dry (left) side against the preamp's curve evaluated over one period:
    // the fundamental, and the even and odd harmonics that the uneven clipping leaves.
    constexpr double frequency = 200.0, amplitude = 0.5;
    for (float level : { 4.5f, 10.0f })
    {
        auto p = makeCE1 ({ { "pre_level", level }, { "low_z", 0.0f } });
        const auto out = test::processSignalStereo (*p, test::makeSine (frequency, fs, 48000, amplitude), 512);

        const double g = 1.0 + 0.32 * level;
        // One period of 200 Hz at 48 kHz is exactly 240 samples, so a change of frequency needs a
        // new size.
        std::vector<float> curve (240);
        for (size_t n = 0; n < curve.size(); ++n)
        {
            const double x = g * amplitude * std::sin (2.0 * test::pi * frequency * static_cast<double> (n) / fs);
            // At level 4.5 the driven peak is 1.22, which comes out at about 0.86 on the positive
            // half and -0.71 on the negative, before the make-up divisor.
            const double scale = x >= 0.0 ? 1.05 : 0.78;
            curve[n] = static_cast<float> (scale * std::tanh (x / scale) / (0.38 * g + 0.62));
        }

        EXPECT_NEAR (test::toDb (test::toneAmplitude (out[0], frequency, fs, 24000, 48000)),
                     test::toDb (test::toneAmplitude (curve, frequency, fs)), 0.1) << level;
        // A symmetrical curve would have no second harmonic, so that one checks the unevenness and
        // the third checks the overall squash.
        for (int harmonic : { 2, 3 })
            EXPECT_NEAR (test::harmonicDb (out[0], frequency, harmonic, fs, 24000, 48000),
                         test::harmonicDb (curve, frequency, harmonic, fs), 1.0) << level << ", harmonic " << harmonic;
    }
}
