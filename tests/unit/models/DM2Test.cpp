#include "models/time/TslDM2Processor.h"
#include "dsp/BbdClockCutoff.h"
#include "../../support/SignalTools.h"

#include <gtest/gtest.h>

using namespace tsl;

namespace
{
constexpr double fs = 48000.0;

// Wet only at unity echo level, one repeat unless a test asks for more.
std::unique_ptr<TslDM2Processor> makeDM2 (test::Settings settings)
{
    settings.insert (settings.begin(), { { "kill_dry", 1.0f }, { "intensity", 0.0f }, { "echo", 10.0f } });
    return test::makePrepared<TslDM2Processor> (settings, fs);
}
} // namespace

TEST (DM2, RepeatRateIsLimitedByTheGeneration)
{
    struct Case { float gen; float rateMs; double expectedMs; double clockFactor; };
    for (const auto& c : { Case { 0.0f, 500.0f, 500.0, 0.28 }, Case { 1.0f, 500.0f, 320.0, 0.36 },
                           Case { 3.0f, 25.0f, 25.0, 0.44 }, Case { 2.0f, 220.0f, 220.0, 0.36 } })
    {
        auto p = makeDM2 ({ { "gen", c.gen }, { "rate", c.rateMs } });
        const int expected = static_cast<int> (std::lround (c.expectedMs * 0.001 * fs));
        // The two clock-tracking filters delay the echo by up to about one period of their cutoff.
        const int filterDelay = static_cast<int> (fs / bbdClockCutoff (4096.0, c.expectedMs * 0.001, c.clockFactor));
        const int lag = test::echoLag (*p, fs, expected + 2000);
        EXPECT_GE (lag, expected - 2) << "gen " << c.gen << " at " << c.rateMs;
        EXPECT_LE (lag, expected + 2 + filterDelay) << "gen " << c.gen << " at " << c.rateMs;
    }
}

TEST (DM2, RepeatsDecayBelowUnityIntensityAndGrowAboveIt)
{
    // Tones at -20 dBFS, where a compander pair that is not complementary is furthest off unity.
    // Above unity the repeat fills the line, since the onset of a short one passes the compander
    // at its quiet bounds (3.5 x 0.25) and loses a little on every trip.
    struct Case { float intensity; int toneSamples; size_t skip; size_t window; };
    for (float gen : { 0.0f, 1.0f, 2.0f, 3.0f })
        for (const auto& c : { Case { 90.0f, 1440, 0, 1700 }, Case { 102.0f, 6720, 1000, 4000 } })
        {
            auto p = makeDM2 ({ { "gen", gen }, { "rate", 150.0f }, { "intensity", c.intensity } });
            const auto tone = test::makeSine (400.0, fs, c.toneSamples, 0.1);
            const auto out = test::processSignal (*p, test::afterSilence (tone, 48000, 48000 + 8 * 7200), 512);
            const auto levels = test::echoLevels (out, 48000 + 7200 + c.skip, 7200, 6, c.window);

            for (size_t k = 1; k < levels.size(); ++k)
            {
                if (c.intensity < 100.0f)
                    EXPECT_LT (levels[k], levels[k - 1]) << "echo " << k + 1 << ", gen " << gen << " at " << c.intensity << " %";
                else
                    EXPECT_GT (levels[k], levels[k - 1]) << "echo " << k + 1 << ", gen " << gen << " at " << c.intensity << " %";
            }
        }
}

TEST (DM2, EchoLevelSetsLoudnessNotLength)
{
    // With the echo level at 0 the repeats keep circulating silently; raised again, they are back.
    auto p = makeDM2 ({ { "rate", 100.0f }, { "intensity", 80.0f }, { "echo", 0.0f } });
    const auto burst = test::makeSine (400.0, fs, 960, 0.3);
    const auto silent = test::processSignal (*p, test::afterSilence (burst, 48000, 48000 + 4 * 4800), 512);
    EXPECT_EQ (test::peak (silent), 0.0);

    test::setParameter (*p, "echo", 10.0f);
    const auto back = test::processSignal (*p, std::vector<float> (4800, 0.0f), 512);
    EXPECT_GT (test::rms (back, 0, 1200), 0.05);
}

TEST (DM2, NoSettingBelowFullIntensityRingsForeverAtAnyLevel)
{
    // Noise bursts at three levels at the short repeat rates, where the clock puts the filters'
    // resonance inside the band and the compander works on a loud tone there. The level in the
    // last half second must lie clearly below the level one second after the burst.
    struct Case { float intensity; double leastDropDb; };
    for (const auto& c : { Case { 92.0f, 20.0 }, Case { 99.5f, 1.0 } })
        for (float gen : { 0.0f, 1.0f, 2.0f, 3.0f })
            for (float rate : { 25.0f, 30.0f, 60.0f })
                for (double level : { 0.01, 0.1, 0.5 })
                {
                    auto p = makeDM2 ({ { "gen", gen }, { "rate", rate }, { "intensity", c.intensity } });
                    const auto burst = test::makeNoise (2400, level, 7);
                    const auto out = test::processSignal (*p, test::afterSilence (burst, 4800, static_cast<size_t> (6.0 * fs)), 512);
                    const double early = test::rms (out, 48000 + 7200, 72000 + 7200);
                    const double late = test::rms (out, out.size() - 24000, out.size());
                    EXPECT_LT (test::toDb (late), test::toDb (early) - c.leastDropDb)
                        << "gen " << gen << ", " << rate << " ms, intensity " << c.intensity << ", burst " << level;
                }
}

TEST (DM2, GenerationSetsClockFactorInputResonanceAndHeadroom)
{
    // Small signal (below the compander's knee): the anti-alias filter at the clock's cutoff with
    // the generation's Q and the reconstruction filter at 1.06 times it, Q 0.88, and the
    // compander's quiet gain of 3.5 x 0.25 (compressor ceiling, expander floor). Loud: the
    // fundamental of s tanh (x / s) with the generation's headroom s, against the small signal.
    struct Row { float gen; double clockFactor; double writeQ; double headroom; };
    const Row rows[] = { { 0.0f, 0.28, 1.05, 0.85 }, { 1.0f, 0.36, 0.92, 1.08 }, { 2.0f, 0.36, 0.92, 0.72 }, { 3.0f, 0.44, 0.92, 1.08 } };
    constexpr float rateMs = 220.0f;
    for (const auto& r : rows)
    {
        const double cutoff = bbdClockCutoff (4096.0, rateMs * 0.001, r.clockFactor);
        const auto filters = [&] (double f) { return test::bbdFilterMagnitude (fs, cutoff, r.writeQ, f) * test::bbdFilterMagnitude (fs, 1.06 * cutoff, 0.88, f); };

        double smallAt200 = 0.0;
        for (double f : { 200.0, 0.9 * cutoff, 1.6 * cutoff })
        {
            auto p = makeDM2 ({ { "gen", r.gen }, { "rate", rateMs } });
            const double gain = test::steadyGain (*p, f, 0.005, fs, 0.6);
            if (f == 200.0)
                smallAt200 = gain / (3.5 * 0.25); // the loud tone passes the compander at unity
            EXPECT_NEAR (test::toDb (gain), test::toDb (3.5 * 0.25 * filters (f)), 0.25)
                << "gen " << r.gen << " at " << f << " Hz";
        }

        constexpr double loud = 0.9;
        double fundamental = 0.0;
        constexpr int n = 4096;
        for (int i = 0; i < n; ++i)
        {
            const double s = std::sin (2.0 * test::pi * i / n);
            fundamental += r.headroom * std::tanh (loud * s / r.headroom) * s;
        }
        fundamental *= 2.0 / n;
        auto p = makeDM2 ({ { "gen", r.gen }, { "rate", rateMs } });
        EXPECT_NEAR (test::toDb (test::steadyGain (*p, 200.0, loud, fs, 0.6) / smallAt200), test::toDb (fundamental / loud), 0.3)
            << "gen " << r.gen << " headroom";
    }
}

TEST (DM2, EchoKnobScalesTheRepeatsLinearly)
{
    const double full = [] { auto p = makeDM2 ({}); return test::steadyGain (*p, 300.0, 0.005, fs, 0.6); }();
    // In the band at echo 10 a quiet tone passes at the compander's quiet gain, 3.5 x 0.25.
    EXPECT_NEAR (test::toDb (full), test::toDb (3.5 * 0.25), 0.25);
    for (float echo : { 2.5f, 5.0f })
    {
        auto p = makeDM2 ({ { "echo", echo } });
        EXPECT_NEAR (test::steadyGain (*p, 300.0, 0.005, fs, 0.6) / full, echo * 0.1, 0.01) << echo;
    }
}
