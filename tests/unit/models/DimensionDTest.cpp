#include "models/time/TslDimensionDProcessor.h"
#include "../../support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace tsl;

namespace
{
constexpr double fs = 48000.0;

// Wet only, voices unmixed unless a test asks for the cross-mix.
std::unique_ptr<TslDimensionDProcessor> makeDimensionD (test::Settings settings)
{
    settings.insert (settings.begin(), { { "mix", 100.0f }, { "width", 0.0f } });
    return test::makePrepared<TslDimensionDProcessor> (settings, fs);
}

double ms (double samples) { return samples / fs * 1000.0; }

// The mix glides to fully wet over the first 15 ms; identities hold from here on.
constexpr size_t settled = 1024;

// Small enough for the compander to sit on its fixed-gain limits, where the voice is linear and
// the pair passes 3.5 x 0.25 (compressor ceiling, expander floor).
constexpr double quiet = 0.02;

constexpr double quietPairGain = 3.5 * 0.25;
} // namespace

TEST (DimensionD, EachModeSweepsBothVoicesAroundTheCentreHalfACycleApart)
{
    struct Mode { float index; double rateHz; double depthMs; };
    for (const auto& m : { Mode { 0, 0.24, 0.85 }, Mode { 1, 0.4, 1.35 }, Mode { 2, 0.62, 2.05 }, Mode { 3, 0.9, 2.95 },
                           Mode { 4, 0.54, 2.4 }, Mode { 5, 0.74, 3.1 }, Mode { 6, 1.04, 3.7 } })
    {
        auto p = makeDimensionD ({ { "dim_mode", m.index } });
        const int length = static_cast<int> ((2.3 / m.rateHz + 0.2) * fs);
        const auto noise = test::makeNoise (length, quiet);
        const auto out = test::processSignalStereo (*p, noise, 512);

        const int lo = static_cast<int> ((8.4 - m.depthMs - 0.5) * 0.001 * fs);
        const int hi = static_cast<int> ((8.4 + m.depthMs + 0.5) * 0.001 * fs);
        const auto left = test::trackDelay (noise, out[0], lo, hi, 4800, 384, 240);
        const auto right = test::trackDelay (noise, out[1], lo, hi, 4800, 384, 240);

        for (const auto* voice : { &left, &right })
        {
            // The wet path's filters add a few hundredths of a millisecond to the centre.
            const auto [shortest, longest] = std::minmax_element (voice->begin(), voice->end());
            EXPECT_NEAR (ms (0.5 * (*longest + *shortest)), 8.4, 0.1) << "mode " << m.index;
            EXPECT_NEAR (ms (0.5 * (*longest - *shortest)), m.depthMs, 0.06) << "mode " << m.index;
            EXPECT_NEAR (test::cycleRate (*voice, fs / 240.0), m.rateHz, 0.02 * m.rateHz) << "mode " << m.index;
        }
        // One triangle reaches the voices half a cycle apart: one rises while the other falls.
        EXPECT_LT (test::correlation (left, right), -0.98) << "mode " << m.index;
    }
}

TEST (DimensionD, WidthSubtractsThirtyPercentOfTheOtherVoicePerHundred)
{
    const auto left = test::makeNoise (24000, 0.2, 1);
    const auto right = test::makeNoise (24000, 0.2, 2);
    auto unmixed = makeDimensionD ({});
    const auto voices = test::processPair (*unmixed, left, right, 512);

    for (float width : { 50.0f, 100.0f, 150.0f })
    {
        auto p = makeDimensionD ({ { "width", width } });
        const auto out = test::processPair (*p, left, right, 512);
        const double k = 0.3 * width * 0.01;
        double worst = 0.0;
        for (size_t i = settled; i < left.size(); ++i)
        {
            worst = std::max (worst, std::abs (out[0][i] - (voices[0][i] - k * voices[1][i])));
            worst = std::max (worst, std::abs (out[1][i] - (voices[1][i] - k * voices[0][i])));
        }
        EXPECT_LT (worst, 1.0e-5) << width;
    }
}

TEST (DimensionD, MonoInFeedsBothVoicesTheSum)
{
    const auto x = test::makeNoise (24000, 0.2);
    const std::vector<float> silence (x.size(), 0.0f);
    std::vector<float> half (x.size()), negated (x.size());
    for (size_t i = 0; i < x.size(); ++i)
    {
        half[i] = x[i] * 0.5f;
        negated[i] = -x[i];
    }

    // A signal on the left alone reaches both voices at half level...
    auto summed = makeDimensionD ({ { "mono_in", 1.0f }, { "width", 100.0f } });
    auto reference = makeDimensionD ({ { "width", 100.0f } });
    const auto out = test::processPair (*summed, x, silence, 512);
    const auto expected = test::processPair (*reference, half, half, 512);
    for (size_t c = 0; c < 2; ++c)
        EXPECT_TRUE (std::equal (out[c].begin() + settled, out[c].end(), expected[c].begin() + settled)) << c;

    // ...and a side-only signal cancels before the voices.
    auto cancelled = makeDimensionD ({ { "mono_in", 1.0f } });
    const auto side = test::processPair (*cancelled, x, negated, 512);
    EXPECT_EQ (test::peak (side[0], settled), 0.0);
    EXPECT_EQ (test::peak (side[1], settled), 0.0);
}

TEST (DimensionD, SmallSignalResponseFollowsTheWetHighPassAndWarmthFilters)
{
    struct Case { float hpf; float warmth; double frequency; };
    for (const auto& c : { Case { 140, 4, 1000 }, Case { 40, 0, 80 }, Case { 350, 0, 80 }, Case { 350, 10, 300 },
                           Case { 140, 0, 6000 }, Case { 140, 10, 6000 }, Case { 140, 0, 9000 }, Case { 140, 10, 9000 },
                           Case { 140, 5, 9000 } })
    {
        auto p = makeDimensionD ({ { "dim_mode", 0.0f }, { "wet_hpf", c.hpf }, { "warmth", c.warmth } });
        const auto out = test::processSignal (*p, test::makeSine (c.frequency, fs, 72000, quiet), 512);
        const double gain = test::rms (out, 24000) * std::sqrt (2.0) / quiet;

        Biquad highPass;
        designHighPass (highPass, fs, c.hpf, 0.707);
        const double cutoff = 9600.0 - 0.9 * c.warmth * 0.1 * 3200.0;
        const double expected = quietPairGain * test::biquadMagnitude (highPass, c.frequency, fs)
                                * test::bbdFilterMagnitude (fs, cutoff, 0.88, c.frequency)
                                * test::bbdFilterMagnitude (fs, 1.12 * cutoff, 0.85, c.frequency);
        EXPECT_NEAR (test::toDb (gain), test::toDb (expected), 0.2) << c.hpf << " Hz, warmth " << c.warmth << " at " << c.frequency;
    }
}

TEST (DimensionD, WarmthStageFollowsItsCurveAtLargeLevels)
{
    // A loud 200 Hz tone through the voice's input stage tanh (g x) / g, g = 1 + 0.09 x warmth:
    // each odd harmonic at the curve's level for the tone that the wet high-pass passes, through
    // the linear rest of the path (BBD filters, DC blocker). The compander around the line gives
    // back what it took, at these levels. Mode 1's sweep starts at its shortest and lengthens by
    // 4 x 0.85 ms x 0.24 each second, which lowers every frequency in the output by that part.
    constexpr double f = 200.0;
    const double shift = 1.0 - 4.0 * 0.85e-3 * 0.24;
    Biquad highPass;
    designHighPass (highPass, fs, 40.0, 0.707);
    const auto from = static_cast<size_t> (0.2 * fs);
    const auto to = from + static_cast<size_t> (std::lround (40.0 / (f * shift) * fs));
    struct Row { float warmth; double amplitude; };
    for (const auto& row : { Row { 10.0f, 0.5 }, Row { 10.0f, 1.0 }, Row { 4.0f, 1.0 }, Row { 0.0f, 1.0 } })
    {
        auto p = makeDimensionD ({ { "dim_mode", 0.0f }, { "wet_hpf", 40.0f }, { "warmth", row.warmth } });
        const auto out = test::processSignal (*p, test::makeSine (f, fs, static_cast<int> (to), row.amplitude), 512);
        const double g = 1.0 + 0.09 * row.warmth;
        const double cutoff = 9600.0 - (g - 1.0) * 3200.0;
        const auto curve = [g] (double x) { return std::tanh (g * x) / g; };
        for (int k : { 1, 3 })
        {
            const double path = test::bbdFilterMagnitude (fs, cutoff, 0.88, k * f) * test::bbdFilterMagnitude (fs, 1.12 * cutoff, 0.85, k * f)
                                * std::abs (test::dcBlockerResponse (5.0, k * f, fs));
            const double expected = test::curveHarmonic (curve, row.amplitude * test::biquadMagnitude (highPass, f, fs), k) * path;
            const double measured = test::toneAmplitude (out, k * f * shift, fs, from, to);
            EXPECT_NEAR (test::toDb (measured), test::toDb (expected), k == 1 ? 0.02 : 0.1) << row.warmth << ", " << row.amplitude << ", harmonic " << k;
        }
    }
}
