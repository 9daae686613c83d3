#include "dsp/FdnTank.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

using namespace tsl;

namespace
{
struct TankSettings
{
    float decay = 0.8f, size = 1.0f, damping = 1.0f, modDepth = 0.0f, erLevel = 0.0f;
};

// Runs `numSamples` through the tank: an impulse of 1 at sample 0 on the chosen inputs, or the
// given signal on both, and returns both outputs.
std::array<std::vector<float>, 2> run (FdnTank& tank, const TankSettings& s, int numSamples, bool left, bool right,
                                       const std::vector<float>* signal = nullptr)
{
    std::array<std::vector<float>, 2> out { std::vector<float> (static_cast<size_t> (numSamples)),
                                            std::vector<float> (static_cast<size_t> (numSamples)) };
    for (int n = 0; n < numSamples; ++n)
    {
        float x = n == 0 ? 1.0f : 0.0f;
        if (signal != nullptr)
            x = n < static_cast<int> (signal->size()) ? (*signal)[static_cast<size_t> (n)] : 0.0f;
        tank.process (left ? x : 0.0f, right ? x : 0.0f, s.decay, s.size, s.damping, s.modDepth, s.erLevel,
                      out[0][static_cast<size_t> (n)], out[1][static_cast<size_t> (n)]);
    }
    return out;
}

int firstNonZero (const std::vector<float>& x)
{
    for (size_t i = 0; i < x.size(); ++i)
        if (x[i] != 0.0f)
            return static_cast<int> (i);
    return -1;
}

int loudestIn (const std::vector<float>& x, int from, int to)
{
    int best = from;
    for (int i = from; i < to; ++i)
        if (std::abs (x[static_cast<size_t> (i)]) > std::abs (x[static_cast<size_t> (best)]))
            best = i;
    return best;
}
} // namespace

TEST (FdnTank, SilenceGivesExactZeroAndResetSilencesAtOnce)
{
    FdnTank tank;
    tank.prepare (48000.0);
    const TankSettings loud { 0.96f, 1.6f, 0.95f, 1.0f, 1.0f };
    const auto quiet = run (tank, loud, 20000, false, false, nullptr);
    // An impulse on neither input: all zero.
    EXPECT_EQ (firstNonZero (quiet[0]), -1);
    EXPECT_EQ (firstNonZero (quiet[1]), -1);

    const auto noise = test::makeNoise (4000);
    const auto ringing = run (tank, loud, 8000, true, true, &noise);
    EXPECT_GT (test::rms (ringing[0], 6000), 0.01);

    tank.reset();
    const std::vector<float> silence (1, 0.0f);
    const auto after = run (tank, loud, 20000, true, true, &silence);
    EXPECT_EQ (firstNonZero (after[0]), -1);
    EXPECT_EQ (firstNonZero (after[1]), -1);
}

TEST (FdnTank, WithoutDecayTheOutputIsTheEarlyReflectionsAlone)
{
    // Each tap: (input side, output side, position at 48 kHz, weight). The lines are written
    // before they are read, so position N is heard N - 1 samples after the input.
    struct Tap { bool fromLeft; int output; int position; float weight; };
    const Tap taps[] = { { true, 0, 211, 0.36f }, { true, 0, 829, 0.22f }, { false, 0, 467, 0.28f },
                         { false, 1, 239, 0.36f }, { false, 1, 887, 0.22f }, { true, 1, 509, 0.28f } };

    for (double fs : { 48000.0, 96000.0 })
        for (bool fromLeft : { true, false })
        {
            FdnTank tank;
            tank.prepare (fs);
            const auto out = run (tank, { 0.0f, 1.0f, 1.0f, 1.0f, 0.5f }, 4000, fromLeft, ! fromLeft);

            std::array<std::vector<float>, 2> expected { std::vector<float> (4000, 0.0f), std::vector<float> (4000, 0.0f) };
            for (const auto& t : taps)
                if (t.fromLeft == fromLeft)
                    expected[static_cast<size_t> (t.output)][static_cast<size_t> (t.position * fs / 48000.0) - 1] = 0.5f * t.weight;

            for (int c = 0; c < 2; ++c)
                for (size_t i = 0; i < 4000; ++i)
                    ASSERT_NEAR (out[static_cast<size_t> (c)][i], expected[static_cast<size_t> (c)][i], 1.0e-7)
                        << fs << " Hz, input " << (fromLeft ? "L" : "R") << ", output " << c << ", sample " << i;
        }

    // Early level 0 with no decay: nothing at all.
    FdnTank tank;
    tank.prepare (48000.0);
    const auto out = run (tank, { 0.0f, 1.0f, 1.0f, 1.0f, 0.0f }, 4000, true, true);
    EXPECT_EQ (firstNonZero (out[0]), -1);
    EXPECT_EQ (firstNonZero (out[1]), -1);
}

TEST (FdnTank, FirstTailArrivalIsTheShortestLineOfEachSideScaledByRateAndSize)
{
    // Injection 0.35, one line through the normalised transform (1 / sqrt 8), two of the four
    // output terms, output gain 0.42.
    const float firstLevel = 0.35f * 0.42f * 2.0f / std::sqrt (8.0f);

    struct Case { double fs; float size; };
    for (const auto& c : { Case { 48000.0, 1.0f }, Case { 96000.0, 1.0f }, Case { 96000.0, 1.5f }, Case { 192000.0, 0.5f } })
        for (bool fromLeft : { true, false })
        {
            FdnTank tank;
            tank.prepare (c.fs);
            const auto out = run (tank, { 1.0f, c.size, 1.0f, 0.0f, 0.0f }, 9000, fromLeft, ! fromLeft);
            const double shortest = fromLeft ? 1087.0 : 1327.0;
            const auto expected = static_cast<int> (std::lround (shortest * c.size * c.fs / 48000.0));
            for (int side = 0; side < 2; ++side)
            {
                // The mixing hands the first line on to both outputs at once.
                const auto& y = out[static_cast<size_t> (side)];
                EXPECT_EQ (firstNonZero (y), expected) << c.fs << " Hz, size " << c.size << ", side " << side;
                EXPECT_NEAR (std::abs (y[static_cast<size_t> (expected)]), firstLevel, 1.0e-6) << c.fs << " Hz, size " << c.size;
            }
        }
}

TEST (FdnTank, ModulationSweepsEachLineByUpToEightSamplesAt48k)
{
    // The third line starts its sweep at a quarter cycle, at its longest: its first arrival
    // (the only one between 1500 and 1700 samples for a left impulse) comes late by the
    // excursion at that moment.
    struct Case { double fs; float depth; };
    for (const auto& c : { Case { 48000.0, 0.0f }, Case { 48000.0, 0.5f }, Case { 48000.0, 1.0f }, Case { 96000.0, 1.0f } })
    {
        FdnTank tank;
        tank.prepare (c.fs);
        const double r = c.fs / 48000.0;
        const auto out = run (tank, { 0.5f, 1.0f, 1.0f, c.depth, 0.0f }, static_cast<int> (1800 * r), true, false);

        const double arrival = 1559.0 * r + 8.0 * r * c.depth * std::cos (2.0 * test::pi * 0.54 * 1567.0 / 48000.0);
        const int peak = loudestIn (out[0], static_cast<int> (1500 * r), static_cast<int> (1700 * r));
        EXPECT_NEAR (peak, arrival, 1.0) << c.fs << " Hz, depth " << c.depth;
    }
}

TEST (FdnTank, LosslessSettingsKeepTheEnergyAndAnyDecayBelowOneDies)
{
    // Decay 1 without damping: the orthogonal mixing neither adds nor loses energy, so the
    // tail's level holds for many seconds (a mis-scaled transform grows or fades by tens of dB).
    const auto burst = test::makeNoise (2400);
    {
        FdnTank tank;
        tank.prepare (48000.0);
        const auto out = run (tank, { 1.0f, 1.0f, 1.0f, 0.0f, 0.0f }, 12 * 48000, true, true, &burst);
        const double early = test::rms (out[0], 48000, 2 * 48000) + test::rms (out[1], 48000, 2 * 48000);
        const double late = test::rms (out[0], 11 * 48000) + test::rms (out[1], 11 * 48000);
        EXPECT_NEAR (test::toDb (late / early), 0.0, 1.0);
    }

    // Below unity the level falls 60 dB within the passes that the gain allows through the
    // longest line, and no sooner than through the shortest, with the sweep on and at every rate.
    for (double fs : { 8000.0, 48000.0, 192000.0 })
        for (float decay : { 0.7f, 0.9f })
        {
            FdnTank tank;
            tank.prepare (fs);
            const auto noise = test::makeNoise (static_cast<int> (0.05 * fs));
            const auto out = run (tank, { decay, 1.2f, 1.0f, 1.0f, 0.0f }, static_cast<int> (6.0 * fs), true, true, &noise);
            const double passes = 3.0 / -std::log10 (static_cast<double> (decay));
            const double t60 = test::decaySeconds (out[0], fs, static_cast<size_t> (0.05 * fs));
            EXPECT_LE (t60, passes * FdnTank::longestLoopSeconds (1.2) + 0.1) << fs << " Hz, decay " << decay;
            EXPECT_GE (t60, passes * 1087.0 * 1.2 / 48000.0 * 0.8) << fs << " Hz, decay " << decay;
        }
}

TEST (FdnTank, ResetKeepsTheSweepRunning)
{
    // Without modulation a reset tank answers the same impulse the same way; with it, the sweep
    // has moved on, so the answer differs.
    for (float depth : { 0.0f, 1.0f })
    {
        FdnTank tank;
        tank.prepare (48000.0);
        const TankSettings s { 0.8f, 1.0f, 0.5f, depth, 0.3f };
        const auto first = run (tank, s, 12000, true, true);
        tank.reset();
        const auto second = run (tank, s, 12000, true, true);
        if (depth == 0.0f)
            EXPECT_EQ (first[0], second[0]);
        else
            EXPECT_NE (first[0], second[0]);
    }
}
