#include "dsp/Biquad.h"
#include "models/drive/Tsl808Processor.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

using namespace tsl;
using namespace tsl::test;

namespace
{
constexpr double rate = 48000.0;

std::vector<float> run808 (const Settings& settings, const std::vector<float>& input)
{
    auto p = makePrepared<Tsl808Processor> (settings, rate, 480);
    return processSignal (*p, input, 480);
}

// Harmonic of the 1 kHz test tone against the tone itself, over the second half of the output.
double harmonicDb (const std::vector<float>& y, int harmonic)
{
    return test::harmonicDb (y, 1000.0, harmonic, rate, y.size() / 2, y.size());
}
} // namespace

TEST (Model808, SilenceInGivesExactSilenceOut)
{
    const auto out = run808 ({}, std::vector<float> (9600, 0.0f));
    EXPECT_EQ (peak (out), 0.0);
}

TEST (Model808, LevelKnobSpansItsFactors)
{
    // Level 10 against level 0: (2.35 + 0.05) / 0.05, and with the lifted diodes
    // (2.35 x 0.45 + 0.05) / 0.05; the knob acts after every nonlinearity.
    const auto input = makeSine (440.0, rate, 24000, 0.2);
    for (auto [mod, ratio] : { std::pair { 0.0f, 2.4 / 0.05 }, { 2.0f, (2.35 * 0.45 + 0.05) / 0.05 } })
    {
        const auto loud = run808 ({ { "level", 10.0f }, { "clip_mod", mod } }, input);
        const auto quiet = run808 ({ { "level", 0.0f }, { "clip_mod", mod } }, input);
        EXPECT_NEAR (rms (loud, 12000) / rms (quiet, 12000), ratio, ratio * 1.0e-4) << "diode mod " << mod;
    }
}

TEST (Model808, ToneControlShapesTheSpectrumAsItsFilters)
{
    // At drive 0 and a tiny input the clipper is linear, so the change between tone 0 and tone 10
    // is the change of the tone filters (one-pole low-pass plus 1450 Hz shelf) at 4x the rate.
    const double fs = 4.0 * rate;
    for (double hz : { 500.0, 2000.0, 6000.0 })
    {
        const auto input = makeSine (hz, rate, 24000, 0.001);
        const auto dark = run808 ({ { "drive", 0.0f }, { "tone", 0.0f } }, input);
        const auto bright = run808 ({ { "drive", 0.0f }, { "tone", 10.0f } }, input);
        const double measured = toDb (toneAmplitude (bright, hz, rate, 12000) / toneAmplitude (dark, hz, rate, 12000));

        Biquad lp0, lp1, shelf0, shelf1;
        designOnePoleLowPass (lp0, fs, 1100.0);
        designOnePoleLowPass (lp1, fs, 4620.0);
        designHighShelf (shelf0, fs, 1450.0, 0.707, -5.5);
        designHighShelf (shelf1, fs, 1450.0, 0.707, 5.5);
        const double expected = toDb ((biquadMagnitude (lp1, hz, fs) * biquadMagnitude (shelf1, hz, fs))
                                      / (biquadMagnitude (lp0, hz, fs) * biquadMagnitude (shelf0, hz, fs)));
        EXPECT_NEAR (measured, expected, 0.2) << hz << " Hz";
    }
}

TEST (Model808, SymmetricDiodesKeepEvenHarmonicsDownAsymmetricOnesDoNot)
{
    const auto input = makeSine (1000.0, rate, 48000, 0.5);
    const auto symmetric = run808 ({ { "drive", 8.0f }, { "clip_mod", 0.0f } }, input);
    const auto asymmetric = run808 ({ { "drive", 8.0f }, { "clip_mod", 1.0f } }, input);
    EXPECT_LT (harmonicDb (symmetric, 2), -60.0);
    EXPECT_GT (harmonicDb (asymmetric, 2), -35.0);
    EXPECT_GT (harmonicDb (symmetric, 3), -30.0) << "it does clip";
}

TEST (Model808, MoreDriveMeansMoreDistortion)
{
    const auto input = makeSine (1000.0, rate, 48000, 0.3);
    double previous = -200.0;
    for (float drive : { 0.0f, 3.0f, 6.0f, 10.0f })
    {
        const double third = harmonicDb (run808 ({ { "drive", drive } }, input), 3);
        EXPECT_GT (third, previous) << "drive " << drive;
        previous = third;
    }
}

TEST (Model808, LiftedDiodesAreLimitedOnlyByTheOpAmpSwing)
{
    // With no diode current the op-amp's 3.8 V swing is the only limiter: a loud input at full
    // drive comes out near the swing times the level factor, never above.
    const auto input = makeSine (200.0, rate, 48000, 1.0);
    const auto out = run808 ({ { "drive", 10.0f }, { "clip_mod", 2.0f }, { "level", 10.0f }, { "era", 1.0f } }, input);
    const double ceiling = 3.8 * (2.35 * 0.45 + 0.05) * 0.95;
    EXPECT_LT (peak (out, 24000), ceiling * 1.5); // filters may ring a little above the swing
    EXPECT_GT (peak (out, 24000), ceiling * 0.3);
}
