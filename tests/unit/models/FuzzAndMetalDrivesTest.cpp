// Measured behaviour of the MT-2, Big Muff, Rangemaster, Fuzz Face and Octavia models through
// the processor at 48 kHz: silence, bypass, output level law, the MT-2's equaliser and routing
// filter, the Octavia's octave and the Fuzz Face's feedback loop.

#include "dsp/Biquad.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
using namespace tsl;
using namespace tsl::test;

constexpr double fs = 48000.0;
constexpr int blockSize = 256;

std::vector<float> runModel (const juce::String& uri, const Settings& settings, const std::vector<float>& input)
{
    return processWithModule (uri, settings, input, fs, blockSize);
}

// A steady tone is measured over the half-second that follows a quarter-second of settling (a
// whole number of periods for any even whole-hertz frequency).
constexpr size_t steadyFrom = 12000, steadyTo = 36000;
constexpr int steadyLength = 36000;

double steadyTone (const std::vector<float>& out, double frequency)
{
    return toneAmplitude (out, frequency, fs, steadyFrom, steadyTo);
}

// ---------------------------------------------------------------------------------------------
// All five models

TEST (FuzzAndMetalDrives, SilenceGivesZero)
{
    struct Case
    {
        juce::String uri;
        Settings settings;
        double settleSeconds;
    };
    // The biased transistor stages put out a step at the first sample that the DC blocker then
    // drains; the static offset itself is removed, so the output still ends at exactly zero.
    const std::vector<Case> cases = {
        { "tsl://mt2", { { "dist", 10.0f } }, 0.0 },
        { "tsl://bigmuff", { { "sustain", 10.0f }, { "voicing", 2.0f } }, 0.0 },
        { "tsl://rangemaster", {}, 0.0 },
        { "tsl://rangemaster", { { "hfe_temp", 10.0f } }, 2.5 },
        { "tsl://rangemaster", { { "hfe_temp", 0.0f } }, 2.5 },
        { "tsl://fuzzface", { { "fuzz", 10.0f } }, 0.0 },
        { "tsl://fuzzface", { { "q2_bias", 7.0f }, { "transistor", 1.0f } }, 2.5 },
        { "tsl://octavia", { { "boost", 10.0f } }, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.uri.toStdString() + " settling " + std::to_string (c.settleSeconds) + " s");
        const auto out = runModel (c.uri, c.settings, std::vector<float> (static_cast<size_t> (3.5 * fs), 0.0f));
        ASSERT_FALSE (out.empty());
        EXPECT_EQ (peak (out, static_cast<size_t> (c.settleSeconds * fs)), 0.0);
    }
}

// The level control acts after every nonlinearity, so the output ratio between its two ends is
// the ratio of the level factors.
TEST (FuzzAndMetalDrives, LevelControlScalesByItsFactorRatio)
{
    struct Case
    {
        juce::String uri, id;
        double ratio;
    };
    const std::vector<Case> cases = {
        { "tsl://mt2", "level", (0.05 + 1.65) / 0.05 },
        { "tsl://bigmuff", "volume", (0.06 + 2.2) / 0.06 },
        { "tsl://rangemaster", "boost", (0.18 + 3.6) / 0.18 },
        { "tsl://fuzzface", "volume", (0.06 + 1.85) / 0.06 },
        { "tsl://octavia", "volume", (0.08 + 2.2) / 0.08 },
    };

    const auto input = makeSine (1000.0, fs, 24000, 0.2);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.uri.toStdString());
        const double low = rms (runModel (c.uri, { { c.id, 0.0f } }, input), 12000);
        const double high = rms (runModel (c.uri, { { c.id, 10.0f } }, input), 12000);
        ASSERT_GT (low, 0.0);
        EXPECT_NEAR (toDb (high / low), toDb (c.ratio), 0.02);
    }
}

// ---------------------------------------------------------------------------------------------
// MT-2

// The equaliser and the routing filter follow the last nonlinearity, so the change that a
// control makes to a steady tone is the response of the filter it sets (the MT-2 runs at 8x).
TEST (MT2, EqualiserAndRoutingMatchTheirFilters)
{
    constexpr double rate = 8.0 * fs;
    const Settings flat = { { "low", 0.0f }, { "high", 0.0f }, { "mid", 0.0f } };

    struct Case
    {
        std::string name;
        Settings change;
        std::function<void (Biquad&)> design;
        std::vector<double> probes;
    };
    const std::vector<Case> cases = {
        { "Low +12 dB", { { "low", 12.0f } }, [] (Biquad& f) { designLowShelf (f, rate, 115.0, 12.0, 0.75); },
          { 40.0, 116.0, 400.0, 2000.0 } },
        { "High -12 dB", { { "high", -12.0f } }, [] (Biquad& f) { designHighShelf (f, rate, 4200.0, 0.75, -12.0); },
          { 1000.0, 4200.0, 9000.0 } },
        { "Middle +12 dB at 500 Hz", { { "mid", 12.0f }, { "mid_freq", 500.0f } },
          [] (Biquad& f) { designPeak (f, rate, 500.0, 1.85, 12.0); }, { 250.0, 500.0, 1000.0, 3000.0 } },
        { "Middle -15 dB at 3000 Hz", { { "mid", -15.0f }, { "mid_freq", 3000.0f } },
          [] (Biquad& f) { designPeak (f, rate, 3000.0, 1.85, -15.0); }, { 750.0, 3000.0, 6000.0 } },
        { "FX Loop Return", { { "routing", 1.0f } }, [] (Biquad& f) { designLowPass (f, rate, 6400.0, 0.72); },
          { 1000.0, 6400.0, 12000.0 } },
    };

    for (const auto& c : cases)
    {
        Biquad filter;
        c.design (filter);
        auto changed = flat;
        changed.insert (changed.end(), c.change.begin(), c.change.end());

        for (double f : c.probes)
        {
            SCOPED_TRACE (c.name + " at " + std::to_string (f) + " Hz");
            const auto input = makeSine (f, fs, steadyLength, 0.05);
            const double measured = steadyTone (runModel ("tsl://mt2", changed, input), f)
                                    / steadyTone (runModel ("tsl://mt2", flat, input), f);
            EXPECT_NEAR (toDb (measured), toDb (biquadMagnitude (filter, f, rate)), 0.05);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Octavia

TEST (Octavia, FullOctaveMixDoublesTheFrequencyZeroMixKeepsIt)
{
    const auto input = makeSine (1000.0, fs, steadyLength, 0.3);

    const auto octave = runModel ("tsl://octavia", { { "octave_mix", 100.0f } }, input);
    const double secondHarmonic = steadyTone (octave, 2000.0);
    for (double odd : { 1000.0, 3000.0, 5000.0, 7000.0, 9000.0 })
        EXPECT_GT (toDb (secondHarmonic / steadyTone (octave, odd)), 60.0) << odd << " Hz";

    const auto direct = runModel ("tsl://octavia", { { "octave_mix", 0.0f } }, input);
    const double fundamental = steadyTone (direct, 1000.0);
    for (double harmonic = 2000.0; harmonic <= 10000.0; harmonic += 1000.0)
        EXPECT_GT (toDb (fundamental / steadyTone (direct, harmonic)), 6.0) << harmonic << " Hz";
}

// ---------------------------------------------------------------------------------------------
// Fuzz Face: the two stages form a negative-feedback loop solved at every sample.

// Level of harmonics 2 to 10 of a 200 Hz tone against its fundamental, in dB.
double harmonicContentDb (const std::vector<float>& out)
{
    double power = 0.0;
    for (int k = 2; k <= 10; ++k)
        power += std::pow (steadyTone (out, 200.0 * k), 2.0);
    return toDb (std::sqrt (power) / steadyTone (out, 200.0));
}

TEST (FuzzFace, QuietInputIsNeverSilentNorAFixedWave)
{
    const double quiet = std::pow (10.0, -30.0 / 20.0);
    const auto at30 = makeSine (200.0, fs, steadyLength, quiet);
    const auto at40 = makeSine (200.0, fs, steadyLength, quiet / std::sqrt (10.0));

    for (float fuzz : { 0.0f, 2.5f, 5.0f, 7.5f, 10.0f })
    {
        for (float transistor : { 0.0f, 1.0f })
        {
            SCOPED_TRACE ("fuzz " + std::to_string (fuzz) + " transistor " + std::to_string (transistor));
            const Settings settings = { { "fuzz", fuzz }, { "transistor", transistor } };
            const double loud = steadyTone (runModel ("tsl://fuzzface", settings, at30), 200.0);
            const double soft = steadyTone (runModel ("tsl://fuzzface", settings, at40), 200.0);

            // Not silent, and not a fixed wave either: less in gives less out. With the Fuzz
            // down the loop's feedback keeps a quiet signal almost linear.
            EXPECT_GT (loud, 0.2 * quiet);
            EXPECT_GT (toDb (loud / soft), 1.0);
            if (fuzz == 0.0f)
                EXPECT_NEAR (toDb (loud / soft), 10.0, 1.0);
        }
    }
}

// Turning the Fuzz up raises the stage gains and lifts the loop's feedback, so the harmonic
// content of a tone rises with every step of the control, for quiet and for loud playing.
TEST (FuzzFace, MoreFuzzGivesMoreHarmonics)
{
    for (double dbfs : { -30.0, -12.0 })
    {
        const auto input = makeSine (200.0, fs, steadyLength, std::pow (10.0, dbfs / 20.0));
        for (float transistor : { 0.0f, 1.0f })
        {
            double previous = -1000.0;
            for (float fuzz : { 0.0f, 1.0f, 2.5f, 5.0f, 7.5f, 10.0f })
            {
                SCOPED_TRACE ("input " + std::to_string (dbfs) + " dBFS, fuzz " + std::to_string (fuzz)
                              + ", transistor " + std::to_string (transistor));
                const double content = harmonicContentDb (
                    runModel ("tsl://fuzzface", { { "fuzz", fuzz }, { "transistor", transistor } }, input));
                EXPECT_GT (content, previous + 0.05);
                previous = content;
            }
        }
    }
}

TEST (FuzzFace, Q2BiasAwayFromCentreChangesTheAsymmetry)
{
    const auto input = makeSine (200.0, fs, steadyLength, 0.1);
    auto secondHarmonicDb = [&input] (float bias)
    {
        return harmonicDb (runModel ("tsl://fuzzface", { { "q2_bias", bias } }, input), 200.0, 2, fs, steadyFrom, steadyTo);
    };

    const double centre = secondHarmonicDb (4.5f);
    EXPECT_GT (std::abs (secondHarmonicDb (2.0f) - centre), 6.0);
    EXPECT_GT (std::abs (secondHarmonicDb (7.0f) - centre), 6.0);
}
} // namespace
