#include "models/time/TslMemoryManProcessor.h"
#include "dsp/BbdClockCutoff.h"
#include "../../support/SignalTools.h"

#include <gtest/gtest.h>

using namespace tsl;

namespace
{
constexpr double fs = 48000.0;

// Wet only, one repeat and no sweep unless a test asks for them.
std::unique_ptr<TslMemoryManProcessor> makeMemoryMan (test::Settings settings)
{
    settings.insert (settings.begin(), { { "kill_dry", 1.0f }, { "feedback", 0.0f }, { "mod_depth", 0.0f } });
    return test::makePrepared<TslMemoryManProcessor> (settings, fs);
}
} // namespace

TEST (MemoryMan, EchoArrivesAtTheSetDelay)
{
    for (float ms : { 30.0f, 120.0f, 550.0f })
    {
        auto p = makeMemoryMan ({ { "delay_ms", ms } });
        const int expected = static_cast<int> (std::lround (ms * 0.001 * fs));
        // The two clock-tracking filters delay the echo by up to about one period of their cutoff.
        const int filterDelay = static_cast<int> (fs / bbdClockCutoff (4096.0, ms * 0.001, 0.36));
        const int lag = test::echoLag (*p, fs, expected + 200);
        EXPECT_GE (lag, expected - 2) << ms;
        EXPECT_LE (lag, expected + 2 + filterDelay) << ms;
    }
}

TEST (MemoryMan, ChorusAndVibratoSweepTheDelay)
{
    struct Case { float mode; float depth; float rate; double swingMs; double cycles; };
    for (const auto& c : { Case { 0.0f, 100.0f, 1.0f, 6.4, 1.0 }, Case { 0.0f, 50.0f, 3.0f, 3.2, 3.0 },
                           Case { 1.0f, 100.0f, 1.0f, 12.4, 2.2 } })
    {
        auto p = makeMemoryMan ({ { "delay_ms", 60.0f }, { "mod_type", c.mode }, { "mod_depth", c.depth }, { "mod_rate", c.rate } });
        const auto out = test::processSignalStereo (*p, test::makeSine (1000.0, fs, 6 * 48000, 0.2), 512);
        const auto left = test::demodulateDelay (out[0], 1000.0, fs, 48000);
        const auto right = test::demodulateDelay (out[1], 1000.0, fs, 48000);

        const auto [lo, hi] = std::minmax_element (left.begin(), left.end());
        EXPECT_NEAR ((*hi - *lo) / fs * 1000.0, c.swingMs, 0.03 * c.swingMs) << c.mode << " " << c.depth;
        EXPECT_NEAR (test::cycleRate (left, 1000.0), c.cycles, 0.02 * c.cycles) << c.mode << " " << c.rate;
        // The right channel runs half a cycle behind: the two delays move in opposite directions.
        EXPECT_LT (test::correlation (left, right), -0.99);
    }
}

TEST (MemoryMan, RepeatsDecayBelowUnityFeedbackAndGrowAboveIt)
{
    // Tones at -20 dBFS, where a compander pair that is not complementary is furthest off unity.
    // Above unity the repeat fills the line, since the onset of a short one passes the compander
    // at its quiet bounds (3.5 x 0.25) and loses a little on every trip.
    struct Case { float feedback; int toneSamples; size_t skip; size_t window; };
    for (const auto& c : { Case { 90.0f, 1440, 0, 1700 }, Case { 102.0f, 6720, 1000, 4000 } })
    {
        auto p = makeMemoryMan ({ { "delay_ms", 150.0f }, { "feedback", c.feedback } });
        const auto tone = test::makeSine (400.0, fs, c.toneSamples, 0.1);
        const auto out = test::processSignal (*p, test::afterSilence (tone, 48000, 48000 + 8 * 7200), 512);
        const auto levels = test::echoLevels (out, 48000 + 7200 + c.skip, 7200, 6, c.window);

        for (size_t k = 1; k < levels.size(); ++k)
        {
            if (c.feedback < 100.0f)
                EXPECT_LT (levels[k], levels[k - 1]) << "echo " << k + 1 << " at " << c.feedback << " %";
            else
                EXPECT_GT (levels[k], levels[k - 1]) << "echo " << k + 1 << " at " << c.feedback << " %";
        }
    }
}

TEST (MemoryMan, KillDryLeavesOnlyTheRepeats)
{
    const auto burst = test::makeSine (400.0, fs, 2400, 0.3);
    auto killDry = makeMemoryMan ({ { "delay_ms", 100.0f }, { "mix", 0.0f } });
    const auto out = test::processSignal (*killDry, test::afterSilence (burst, 48000, 48000 + 9600), 512);
    EXPECT_LT (test::rms (out, 48000, 48000 + 2400), 1.0e-4);       // nothing while the burst plays
    EXPECT_GT (test::rms (out, 48000 + 4800, 48000 + 7200), 0.05);  // the repeat at full level
}

TEST (MemoryMan, ChipSetsTheClockTrackingFiltersAndLevelTheMakeUp)
{
    // Below the compander's knee the wet path is linear: the preamp (level gain g, made up by
    // 1 / (0.32 g + 0.68)), then the anti-alias and reconstruction filters, which follow the
    // clock of the delay setting with the chip's factor and Q, and the compander's quiet gain of
    // 3.5 x 0.25 (compressor ceiling, expander floor).
    struct Row { float chip; double clockFactor; double writeQ; float level; };
    const Row rows[] = { { 0.0f, 0.36, 0.96, 0.0f }, { 1.0f, 0.44, 0.85, 0.0f }, { 0.0f, 0.36, 0.96, 5.0f }, { 0.0f, 0.36, 0.96, 10.0f } };
    constexpr float delayMs = 300.0f;
    for (const auto& r : rows)
    {
        const double cutoff = bbdClockCutoff (4096.0, delayMs * 0.001, r.clockFactor);
        const auto filters = [&] (double f) { return test::bbdFilterMagnitude (fs, cutoff, r.writeQ, f) * test::bbdFilterMagnitude (fs, 1.08 * cutoff, 0.88, f); };
        const double levelGain = 1.0 + 0.24 * r.level;
        const double makeUp = levelGain / (0.32 * levelGain + 0.68);

        for (double f : { 200.0, 0.8 * cutoff, 1.5 * cutoff })
        {
            auto p = makeMemoryMan ({ { "delay_ms", delayMs }, { "chip", r.chip }, { "level", r.level } });
            // The preamp's anti-aliased clipper averages neighbouring samples while it is linear.
            const double preamp = makeUp * std::cos (test::pi * f / fs);
            const double expected = 3.5 * 0.25 * preamp * filters (f);
            EXPECT_NEAR (test::toDb (test::steadyGain (*p, f, 0.005, fs, 0.6)), test::toDb (expected), 0.25)
                << "chip " << r.chip << ", level " << r.level << " at " << f << " Hz";
        }
    }
}
