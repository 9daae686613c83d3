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
    // A burst at -20 dBFS, where a compander pair that is not complementary is furthest off unity.
    const auto burst = test::makeSine (400.0, fs, 1440, 0.1);
    for (float gen : { 0.0f, 1.0f, 2.0f, 3.0f })
        for (float intensity : { 90.0f, 102.0f })
        {
            auto p = makeDM2 ({ { "gen", gen }, { "rate", 150.0f }, { "intensity", intensity } });
            const auto out = test::processSignal (*p, test::afterSilence (burst, 48000, 48000 + 8 * 7200), 512);
            const auto levels = test::echoLevels (out, 48000 + 7200, 7200, 6, 1700);

            for (size_t k = 1; k < levels.size(); ++k)
            {
                if (intensity < 100.0f)
                    EXPECT_LT (levels[k], levels[k - 1]) << "echo " << k + 1 << ", gen " << gen << " at " << intensity << " %";
                else
                    EXPECT_GT (levels[k], levels[k - 1]) << "echo " << k + 1 << ", gen " << gen << " at " << intensity << " %";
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
