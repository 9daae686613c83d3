#include "models/time/TslBossRV3Processor.h"
#include "../../support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tsl;

namespace
{
constexpr double fs = 48000.0;
constexpr size_t preRoll = 2048; // lets the mix control settle before the signal arrives

std::unique_ptr<TslBossRV3Processor> makeRV3 (test::Settings settings, double rate = fs)
{
    settings.insert (settings.begin(), { { "mix", 100.0f } });
    return test::makePrepared<TslBossRV3Processor> (settings, rate);
}

// The fixed input band limit and the tone filter, as designed for the given tone setting.
std::vector<Biquad> wetPathFilters (double tone, double rate)
{
    std::vector<Biquad> chain (4);
    designHighPass (chain[0], rate, 32.0, 0.707);
    designLowPass (chain[1], rate, 8400.0, 0.72);
    designLowPass (chain[2], rate, 10000.0, 0.707);
    designOnePoleLowPass (chain[3], rate, tone);
    return chain;
}
} // namespace

TEST (RV3, SilenceIsExactlyZeroAndThePlateModeHearsEitherInputAlike)
{
    for (float mode : { 0.0f, 1.0f, 2.0f, 3.0f })
    {
        auto p = makeRV3 ({ { "mode", mode } });
        EXPECT_EQ (test::silentRunPeak (*p, fs), 0.0) << mode;
    }

    // One input at a time: a burst on the left, then the same burst on the right.
    const auto burst = test::afterSilence (test::makeNoise (4800, 0.3), preRoll, 48000);
    const auto runs = test::runEachInputAlone ([] { return makeRV3 ({ { "mode", 0.0f } }); }, burst);
    EXPECT_GT (test::rms (runs.fromLeft[0]), 1.0e-3);
    EXPECT_EQ (runs.fromLeft, runs.fromRight);
}

// Impulse response of the band limit and the tone filter, `length` samples.
std::vector<float> wetPathResponse (double tone, size_t length)
{
    std::vector<float> unit (length, 0.0f);
    unit[0] = 1.0f;
    return test::filterThrough (unit, wetPathFilters (tone, fs));
}

// `out` from `start` on is `gain` times the filters' own impulse response.
testing::AssertionResult isScaledWetPath (const std::vector<float>& out, size_t start, double gain)
{
    const auto reference = wetPathResponse (10500.0, 200);
    const double tolerance = 0.01 * gain * test::peak (reference);
    for (size_t n = 0; n < reference.size(); ++n)
        if (std::abs (out[start + n] - gain * reference[n]) > tolerance)
            return testing::AssertionFailure() << "sample " << n << " after " << start << ": " << out[start + n] << " instead of "
                                               << gain * reference[n];
    return testing::AssertionSuccess();
}

// Balance 0 leaves the delay alone in the output: the input one delay time later, through the
// band limit and the tone filter at unity gain.
TEST (RV3, SeriesDelayArrivesAtTheSetTimeAtUnityGain)
{
    for (float ms : { 30.0f, 320.0f, 2000.0f })
    {
        auto p = makeRV3 ({ { "mode", 2.0f }, { "del_ms", ms }, { "del_fb", 0.0f }, { "balance", 0.0f }, { "tone", 10500.0f } });
        // Small enough that the saturating write stays linear.
        const auto out = test::processSignal (*p, test::afterSilence ({ 0.05f }, preRoll, preRoll + static_cast<size_t> (ms * 48.0f) + 1000), 4096);
        const auto delay = static_cast<size_t> (std::lround (ms * 0.001 * fs));
        EXPECT_LT (test::peak (out, 0, preRoll + delay - 1), 1.0e-6) << ms;
        EXPECT_TRUE (isScaledWetPath (out, preRoll + delay, 0.05)) << ms;
    }
}

TEST (RV3, EchoesRepeatAtTheFeedbackGain)
{
    for (float feedback : { 50.0f, 92.0f })
    {
        auto p = makeRV3 ({ { "mode", 1.0f }, { "del_ms", 100.0f }, { "del_fb", feedback }, { "balance", 0.0f }, { "tone", 10500.0f } });
        const auto burst = test::makeSine (500.0, fs, 960, 0.05);
        const auto out = test::processSignal (*p, test::afterSilence (burst, preRoll, preRoll + 8 * 4800), 512);
        const auto levels = test::echoLevels (out, preRoll + 4800, 4800, 5, 1100);
        for (size_t k = 1; k < levels.size(); ++k)
            EXPECT_NEAR (test::toDb (levels[k] / levels[0]), test::toDb (feedback * 0.01) * static_cast<double> (k), 0.1 * static_cast<double> (k) + 0.2)
                << "echo " << k + 1 << " at " << feedback << " %";
    }
}

TEST (RV3, PlateModeIgnoresTheDelayControls)
{
    auto plain = makeRV3 ({ { "mode", 0.0f } });
    auto moved = makeRV3 ({ { "mode", 0.0f }, { "del_ms", 1500.0f }, { "del_fb", 92.0f }, { "balance", 0.0f } });
    const auto signal = test::afterSilence (test::makeNoise (4800, 0.3), preRoll, 96000);
    EXPECT_EQ (test::processSignal (*plain, signal, 512), test::processSignal (*moved, signal, 512));
}

// The tone knob sets the output's one-pole low-pass; measured on the delay path, whose gain is
// otherwise that of the fixed band limit.
TEST (RV3, ToneSetsTheOutputLowPass)
{
    for (float tone : { 1200.0f, 4000.0f, 10500.0f })
        for (double f : { 100.0, 1000.0, 3000.0, 7000.0 })
        {
            auto p = makeRV3 ({ { "mode", 1.0f }, { "del_ms", 30.0f }, { "del_fb", 0.0f }, { "balance", 0.0f }, { "tone", tone } });
            const auto out = test::processSignal (*p, test::makeSine (f, fs, 24000, 0.1), 512);
            double expected = 0.1;
            for (const auto& stage : wetPathFilters (tone, fs))
                expected *= test::biquadMagnitude (stage, f, fs);
            EXPECT_NEAR (test::toDb (test::toneAmplitude (out, f, fs, 12000, 24000)), test::toDb (expected), 0.1) << tone << " Hz tone, " << f << " Hz";
        }
}

// With balance 100 the reverb alone is heard. Its first sound in the hall modes is the early
// reflection 211 samples behind the left input (0.36), at the network's early level (0.35) on
// the direct part of the tank's input (0.6).
TEST (RV3, FirstEarlyReflectionHasItsTimeAndLevel)
{
    for (float mode : { 1.0f, 2.0f })
    {
        auto p = makeRV3 ({ { "mode", mode }, { "balance", 100.0f }, { "rev_decay", 15.0f }, { "tone", 10500.0f } });
        const auto out = test::impulseResponse (*p, fs, 0.02);
        const size_t arrival = 210; // written before it is read
        EXPECT_EQ (test::peak (out, 0, arrival), 0.0) << mode;
        EXPECT_TRUE (isScaledWetPath (out, arrival, 0.36 * 0.35 * 0.6)) << mode;
    }
}

// The early reflections also feed the hall's lines (0.4 of them joins the input there). A
// left-only impulse reaches the first line (1087 samples at 48 kHz, times the mode's size)
// directly, and 210 samples later once more through the first reflection (tap 211, weight 0.36):
// a copy of the direct pass at 0.4 x 0.36, alone in that part of the output.
TEST (RV3, EarlyReflectionsFeedTheHallLines)
{
    for (float mode : { 1.0f, 2.0f })
    {
        auto p = makeRV3 ({ { "mode", mode }, { "balance", 100.0f }, { "del_ms", 2000.0f }, { "tone", 10500.0f } });
        const auto input = test::afterSilence ({ 1.0f }, preRoll, preRoll + 2000);
        const auto out = test::processPair (*p, input, std::vector<float> (input.size(), 0.0f), 512)[0];
        const auto direct = preRoll + static_cast<size_t> (1087.0 * (mode == 1.0f ? 0.65 : 1.15)) - 16;
        EXPECT_NEAR (test::copyScale (out, direct, direct + 210, 48), 0.4 * 0.36, 0.005) << mode;
    }
}

// Each mode's tank decays at the rate of its loop: the plate's round trip at size 1 (decay gain
// four times per trip), or the network's mean line length at the mode's size (the gain once
// per line). The all-passes, the mixing and the interpolated reads spread the delays a little
// around those means. The tone knob also damps the tanks.
TEST (RV3, DecayTimeFollowsModeDecayAndTone)
{
    const double meanHallLine = (1087.0 + 1327.0 + 1559.0 + 1811.0 + 2081.0 + 2371.0 + 2677.0 + 2999.0) / 8.0 / 48000.0;
    struct Row { float mode, decay, tone; double band; };
    for (const auto& r : { Row { 0, 72, 10500, 250 }, Row { 3, 95, 10500, 250 }, Row { 0, 40, 10500, 250 }, Row { 1, 72, 10500, 250 },
                           Row { 2, 72, 10500, 250 }, Row { 2, 95, 10500, 250 }, Row { 2, 40, 10500, 250 },
                           Row { 2, 72, 4000, 2000 }, Row { 0, 72, 4000, 2000 }, Row { 2, 72, 1200, 700 }, Row { 0, 72, 1200, 700 } })
    {
        const double decay = std::clamp (r.decay * 0.01, 0.15, 0.95);
        const double c = std::clamp (1.0 - std::exp (-2.0 * test::pi * r.tone / fs), 0.04, 0.92);
        const double dampingPower = test::smootherPowerGain (c, r.band, fs);
        const bool plate = r.mode == 0.0f || r.mode == 3.0f;
        const double expected = plate ? 21589.0 / 29761.0 * 3.0 / -std::log10 (std::pow (decay, 4.0) * dampingPower)
                                      : meanHallLine * (r.mode == 1.0f ? 0.65 : 1.15) * 3.0 / -std::log10 (decay * std::sqrt (dampingPower));

        auto p = makeRV3 ({ { "mode", r.mode }, { "rev_decay", r.decay }, { "tone", r.tone }, { "balance", 100.0f }, { "del_fb", 0.0f },
                            { "del_ms", 30.0f } });
        const auto out = test::octaveBand (test::impulseResponse (*p, fs, std::max (2.0, 0.9 * expected)), r.band, fs);
        const double measured = test::schroederDecaySeconds (out, fs);
        EXPECT_GT (measured, 0.92 * expected) << "mode " << r.mode << ", decay " << r.decay << ", tone " << r.tone;
        EXPECT_LT (measured, 1.2 * expected) << "mode " << r.mode << ", decay " << r.decay << ", tone " << r.tone;
    }

    // The decay gain stops at 0.95: the top of the knob, 96, sounds exactly as 95 does in either
    // tank, while 94.5 still sounds different.
    const auto burst = test::afterSilence (test::makeNoise (2400, 0.3), preRoll, 24000);
    for (float mode : { 0.0f, 2.0f })
    {
        auto run = [&] (float decay) {
            auto p = makeRV3 ({ { "mode", mode }, { "rev_decay", decay }, { "balance", 100.0f } });
            return test::processSignal (*p, burst, 512);
        };
        const auto top = run (95.0f);
        EXPECT_EQ (run (96.0f), top) << "mode " << mode;
        EXPECT_NE (run (94.5f), top) << "mode " << mode;
    }
}

// The reported tail holds the whole decay, echoes included, at the defaults and at the longest
// settings; each tank at its highest decay dies away, its top octaves with it, at low, ordinary
// and high rates.
TEST (RV3, ReportedTailCoversTheDecayAndHighsDieWithIt)
{
    struct Row { double rate; test::Settings settings; const char* what; };
    const test::Settings longestPlate { { "mode", 0.0f }, { "rev_decay", 96.0f }, { "tone", 10500.0f } };
    const test::Settings longestHall { { "mode", 2.0f }, { "rev_decay", 96.0f }, { "tone", 10500.0f }, { "del_fb", 0.0f }, { "del_ms", 30.0f } };
    const std::vector<Row> rows {
        { 48000.0, {}, "defaults" },
        { 48000.0, { { "mode", 2.0f }, { "rev_decay", 96.0f }, { "tone", 10500.0f }, { "del_fb", 92.0f }, { "del_ms", 2000.0f } }, "longest echoes" },
        { 8000.0, longestPlate, "plate" }, { 48000.0, longestPlate, "plate" }, { 192000.0, longestPlate, "plate" },
        { 8000.0, longestHall, "hall" }, { 48000.0, longestHall, "hall" }, { 192000.0, longestHall, "hall" },
    };
    for (const auto& row : rows)
    {
        auto p = makeRV3 (row.settings, row.rate);
        const double reported = p->getTailLengthSeconds();
        ASSERT_TRUE (std::isfinite (reported)) << row.what;
        const auto tail = test::measureTail (*p, row.rate, reported + 1.0);
        EXPECT_LE (tail.seconds, reported) << row.what << " at " << row.rate << " Hz";
        EXPECT_LE (tail.highSeconds, reported) << row.what << " at " << row.rate << " Hz, highs";
    }
}
