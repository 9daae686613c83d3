#include "models/time/TslHolyGrailProcessor.h"
#include "dsp/DcBlocker.h"
#include "dsp/FdnTank.h"
#include "dsp/SpringTank.h"
#include "../../support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tsl;

namespace
{
enum Mode { spring = 0, hall = 1, flerb = 2 };

std::unique_ptr<TslHolyGrailProcessor> makeGrail (Mode mode, test::Settings settings, double fs = 48000.0)
{
    settings.insert (settings.begin(), { { "kill_dry", 1.0f }, { "mode", static_cast<float> (mode) } });
    return test::makePrepared<TslHolyGrailProcessor> (settings, fs);
}

std::vector<float> impulse (size_t length, float height = 1.0f)
{
    std::vector<float> x (length, 0.0f);
    x[0] = height;
    return x;
}

// Lag in [from, to] at which a signal best matches itself.
size_t selfLag (const std::vector<float>& x, size_t from, size_t to)
{
    size_t best = from;
    double bestSum = -1.0e300;
    for (size_t lag = from; lag <= to; ++lag)
    {
        double sum = 0.0;
        for (size_t i = 0; i + lag < x.size(); ++i)
            sum += static_cast<double> (x[i]) * x[i + lag];
        if (sum > bestSum)
        {
            bestSum = sum;
            best = lag;
        }
    }
    return best;
}
} // namespace

TEST (HolyGrail, SilenceGivesExactZeroAndTheSpringIsMonoIn)
{
    const auto burst = test::afterSilence (test::makeNoise (2400), 0, 24000);
    for (Mode mode : { spring, hall, flerb })
    {
        auto quiet = makeGrail (mode, { { "reverb", 96.0f } });
        EXPECT_EQ (test::silentRunPeak (*quiet, 48000.0, 0.5), 0.0) << mode;

        // Only the spring sums its inputs: either input alone gives the same pair.
        const auto runs = test::runEachInputAlone ([&] { return makeGrail (mode, {}); }, burst);
        EXPECT_GT (test::rms (runs.fromLeft[0]), 0.001) << mode;
        if (mode == spring)
        {
            EXPECT_EQ (runs.fromLeft, runs.fromRight);
            EXPECT_NE (runs.fromLeft[0], runs.fromLeft[1]); // the two outputs mix the springs differently
        }
        else
            EXPECT_NE (runs.fromLeft[0], runs.fromRight[0]) << mode;
    }
}

TEST (HolyGrail, HallEarlyReflectionsPassTheToneFilterAtTheirFixedLevel)
{
    // Before the hall's first line arrives (1087 x 1.05 samples at 48 kHz) the hall mode's output
    // is its early reflections at level 0.3 through the one-pole tone low-pass and the DC blocker.
    struct Tap { int output; size_t position; double weight; }; // heard at r N - 1 for a tap at N
    const Tap taps[] = { { 0, 211, 0.36 }, { 0, 467, 0.28 }, { 0, 829, 0.22 }, { 1, 239, 0.36 }, { 1, 509, 0.28 }, { 1, 887, 0.22 } };
    struct Row { double fs; float tone; };
    for (const auto& row : { Row { 48000.0, 1200.0f }, Row { 48000.0, 3460.0f }, Row { 48000.0, 14000.0f }, Row { 96000.0, 6200.0f } })
    {
        const auto r = static_cast<size_t> (row.fs / 48000.0);
        const size_t before = 1140 * r;
        auto p = makeGrail (hall, { { "tone", row.tone } }, row.fs);
        const auto out = test::processSignalStereo (*p, impulse (before), 512);

        Biquad tone;
        designOnePoleLowPass (tone, row.fs, row.tone);
        DcBlocker dc;
        dc.setCutoff (5.0, row.fs);
        std::vector<double> h (before);
        for (size_t n = 0; n < before; ++n)
            h[n] = dc.process (tone.process (n == 0 ? 1.0 : 0.0));

        for (int c = 0; c < 2; ++c)
        {
            std::vector<double> expected (before, 0.0);
            for (const auto& t : taps)
                if (t.output == c)
                    for (size_t n = t.position * r - 1; n < before; ++n)
                        expected[n] += 0.3 * t.weight * h[n - (t.position * r - 1)];
            double worst = 0.0;
            for (size_t n = 0; n < before; ++n)
                worst = std::max (worst, std::abs (out[static_cast<size_t> (c)][n] - expected[n]));
            EXPECT_LT (worst, 1.0e-6) << row.fs << " Hz, tone " << row.tone << ", output " << c;
        }
    }
}

TEST (HolyGrail, HallEarlyReflectionsAlsoFeedTheLines)
{
    // The reflections join the input in the hall's lines at 0.4. A left-only impulse reaches the
    // first line (1087 x 1.05 samples at 48 kHz) directly, and 210 samples later once more
    // through the first reflection (tap 211, weight 0.36): a copy of the direct pass at 0.4 x
    // 0.36, alone in that part of the output.
    for (float tone : { 3000.0f, 14000.0f })
    {
        auto p = makeGrail (hall, { { "tone", tone } });
        const auto input = impulse (1600);
        const auto out = test::processPair (*p, input, std::vector<float> (input.size(), 0.0f), 512)[0];
        const size_t direct = 1141 - 16;
        EXPECT_NEAR (test::copyScale (out, direct, direct + 210, 48), 0.4 * 0.36, 0.004) << tone;
    }
}

TEST (HolyGrail, SpringAndHallModesAreTheirTanksAtTheFixedSettings)
{
    // The expected output: the tank itself, driven as each mode drives it (the spring with the
    // average of the inputs at chirp 0.55; the hall at size 1.05, sweep 0.3, early level 0.3),
    // with the decay and damping laws of the Reverb and Tone knobs, then the one-pole tone
    // low-pass and the 5 Hz DC blocker.
    struct Row { Mode mode; float reverb; float tone; double fs; };
    const Row rows[] = { { spring, 74.0f, 6200.0f, 48000.0 }, { spring, 40.0f, 1200.0f, 48000.0 }, { spring, 96.0f, 14000.0f, 96000.0 },
                         { hall, 74.0f, 6200.0f, 48000.0 },   { hall, 10.0f, 1200.0f, 48000.0 },   { hall, 96.0f, 14000.0f, 96000.0 } };
    for (const auto& row : rows)
    {
        const auto length = static_cast<size_t> (0.4 * row.fs);
        const auto left = test::afterSilence (test::makeNoise (2400, 0.5, 3), 0, length);
        const auto right = test::afterSilence (test::makeNoise (2400, 0.5, 4), 0, length);
        auto p = makeGrail (row.mode, { { "reverb", row.reverb }, { "tone", row.tone } }, row.fs);
        const auto out = test::processPair (*p, left, right, 512);

        const float decay = std::clamp (row.reverb * 0.01f, 0.12f, 0.95f);
        const auto damping = static_cast<float> (std::clamp (1.0 - std::exp (-2.0 * test::pi * row.tone / row.fs), 0.04, 0.9));
        SpringTank springTank;
        FdnTank hallTank;
        springTank.prepare (row.fs);
        hallTank.prepare (row.fs);
        Biquad tone[2];
        DcBlocker dc[2];
        for (int c = 0; c < 2; ++c)
        {
            designOnePoleLowPass (tone[c], row.fs, row.tone);
            dc[c].setCutoff (5.0, row.fs);
        }

        double worst = 0.0;
        for (size_t n = 0; n < length; ++n)
        {
            float t[2] = {};
            if (row.mode == spring)
                springTank.process ((left[n] + right[n]) * 0.5f, decay, damping, 0.55f, t[0], t[1]);
            else
                hallTank.process (left[n], right[n], decay, 1.05f, damping, 0.3f, 0.3f, t[0], t[1]);
            for (int c = 0; c < 2; ++c)
            {
                const double expected = dc[c].process (tone[c].process (t[c]));
                worst = std::max (worst, std::abs (out[static_cast<size_t> (c)][n] - expected));
            }
        }
        EXPECT_LT (worst, 1.0e-6) << "mode " << row.mode << ", reverb " << row.reverb << ", tone " << row.tone << ", " << row.fs << " Hz";
    }
}

TEST (HolyGrail, FlerbFeedsTheHallTheInputAndTheResonantFlanger)
{
    // A small left impulse (the flanger's tanh stays linear) at Flerb Depth 0: the first early
    // reflection (tap 211, weight 0.36, early level 0.25) brings the input at 0.55 and then the
    // flanger's echoes every 0.9 ms: 0.6, then 0.68 less each time round. Each echo's area (the
    // interpolation and the filters keep it) gives its weight.
    const float height = 0.01f;
    auto p = makeGrail (flerb, { { "flerb_depth", 0.0f }, { "reverb", 96.0f }, { "tone", 14000.0f } });
    const auto input = impulse (1800, height);
    const auto out = test::processPair (*p, input, std::vector<float> (input.size(), 0.0f), 512);

    // The 5 Hz DC blocker's slow undershoot would leak from each echo into the next: undo it.
    DcBlocker dc;
    dc.setCutoff (5.0, 48000.0);
    std::vector<double> unblocked (out[0].size());
    for (size_t n = 0; n < unblocked.size(); ++n)
        unblocked[n] = (n > 0 ? unblocked[n - 1] - dc.R * out[0][n - 1] : 0.0) + out[0][n];

    auto area = [&] (double at) {
        double sum = 0.0;
        for (auto n = static_cast<size_t> (at) - 8; n <= static_cast<size_t> (at) + 8; ++n)
            sum += unblocked[n];
        return sum / (0.36 * 0.25 * height);
    };
    const double d = 0.9 * 48.0;
    EXPECT_NEAR (area (210.0), 0.55, 0.005);
    EXPECT_NEAR (area (210.0 + d), 0.6, 0.005);
    EXPECT_NEAR (area (210.0 + 2.0 * d) / area (210.0 + d), 0.68, 0.005);
    EXPECT_NEAR (area (210.0 + 3.0 * d) / area (210.0 + 2.0 * d), 0.68, 0.005);

    // The tail: the hall at size 1.1 (first line at 1087 x 1.1 samples) with a sweep of depth
    // 0.35 (8 x 0.35 samples at the sine of each line's phase). The interpolated read keeps the
    // centre of each arrival where the delay puts it; the filters after it shift both alike.
    auto centre = [&] (size_t from, size_t to) {
        size_t loudest = from;
        for (size_t n = from; n < to; ++n)
            if (std::abs (unblocked[n]) > std::abs (unblocked[loudest]))
                loudest = n;
        double sum = 0.0, moment = 0.0;
        for (size_t n = loudest - 4; n <= loudest + 4; ++n)
        {
            sum += unblocked[n];
            moment += unblocked[n] * static_cast<double> (n);
        }
        return moment / sum;
    };
    auto sweep = [] (int line, double atSample) {
        return 0.35 * 8.0 * std::sin (2.0 * test::pi * (line * 0.125 + (0.32 + 0.11 * line) * atSample / 48000.0));
    };
    const double first = centre (1150, 1230), third = centre (1690, 1750);
    EXPECT_NEAR (first, 1087.0 * 1.1 + sweep (0, first), 1.0);
    EXPECT_NEAR (third - first, (1559.0 - 1087.0) * 1.1 + sweep (2, third) - sweep (0, first), 0.2);
}

TEST (HolyGrail, FlangerSweepsFromPoint9MsByTheDepthAtTheRate)
{
    // A left impulse in the flerb mode reaches the early reflections twice: directly and through
    // the flanger, whose delay the output's self-similarity shows. The triangle starts at its
    // shortest and reaches its longest after half a cycle.
    struct Row { double fs; float rate; float depth; double seconds; double expectedMs; };
    const Row rows[] = { { 48000.0, 0.1f, 0.0f, 2.5, 0.9 },  { 48000.0, 0.1f, 100.0f, 2.5, 3.5 },
                         { 48000.0, 0.1f, 100.0f, 5.0, 6.1 }, { 48000.0, 0.1f, 50.0f, 5.0, 3.5 },
                         { 48000.0, 0.2f, 100.0f, 5.0, 0.9 }, { 96000.0, 0.1f, 100.0f, 3.75, 4.8 } };
    for (const auto& row : rows)
    {
        auto p = makeGrail (flerb, { { "flerb_rate", row.rate }, { "flerb_depth", row.depth }, { "reverb", 10.0f }, { "tone", 14000.0f } },
                            row.fs);
        const auto at = static_cast<size_t> (row.seconds * row.fs);
        const auto window = static_cast<size_t> (1150.0 * row.fs / 48000.0);
        const auto input = test::afterSilence (impulse (1, 0.1f), at, at + window);
        const auto out = test::processPair (*p, input, std::vector<float> (input.size(), 0.0f), 512);

        const std::vector<float> early (out[0].begin() + static_cast<std::ptrdiff_t> (at), out[0].end());
        const double lagMs = static_cast<double> (selfLag (early, static_cast<size_t> (0.0004 * row.fs), static_cast<size_t> (0.008 * row.fs)))
                             / row.fs * 1000.0;
        EXPECT_NEAR (lagMs, row.expectedMs, 0.05) << row.fs << " Hz, rate " << row.rate << ", depth " << row.depth << ", at " << row.seconds;
    }
}

TEST (HolyGrail, TheSweepWaitsWhileAnotherModeRuns)
{
    // An eighth of a cycle in the flerb, a quarter in the hall, then straight back: the flanger
    // stands where it stopped (2.2 ms), not where a free-running sweep would be (4.8 ms).
    auto p = makeGrail (flerb, { { "flerb_rate", 0.1f }, { "flerb_depth", 100.0f }, { "reverb", 10.0f }, { "tone", 14000.0f } });
    const std::vector<float> silence (static_cast<size_t> (1.25 * 48000), 0.0f);
    test::processSignal (*p, silence, 512);
    test::setParameter (*p, "mode", static_cast<float> (hall));
    test::processSignal (*p, silence, 512);
    test::processSignal (*p, silence, 512);
    test::setParameter (*p, "mode", static_cast<float> (flerb));

    const auto input = impulse (1150, 0.1f);
    const auto out = test::processPair (*p, input, std::vector<float> (input.size(), 0.0f), 512);
    EXPECT_NEAR (static_cast<double> (selfLag (out[0], 19, 384)) / 48.0, 2.2, 0.05);
}

TEST (HolyGrail, DecayGrowsWithTheReverbKnobWhichStopsAtItsEnds)
{
    const auto burst = test::afterSilence (test::makeNoise (4800), 0, 12 * 48000);
    for (Mode mode : { spring, hall, flerb })
    {
        double previous = 0.0;
        for (float reverb : { 30.0f, 60.0f, 90.0f })
        {
            auto p = makeGrail (mode, { { "reverb", reverb }, { "tone", 14000.0f } });
            const double t60 = test::schroederDecaySeconds (test::processSignal (*p, burst, 512), 48000.0, 4800);
            EXPECT_GT (t60, previous * 1.3) << mode << " at " << reverb;
            previous = t60;
        }

        // 95 and 96 are both 0.95; 10 and 12 both 0.12.
        const auto shortBurst = test::afterSilence (test::makeNoise (2400), 0, 24000);
        for (auto [low, high] : { std::pair { 95.0f, 96.0f }, std::pair { 10.0f, 12.0f } })
        {
            auto a = makeGrail (mode, { { "reverb", low } });
            auto b = makeGrail (mode, { { "reverb", high } });
            EXPECT_EQ (test::processSignal (*a, shortBurst, 512), test::processSignal (*b, shortBurst, 512)) << mode << " at " << high;
        }
    }
}

TEST (HolyGrail, TailDiesWithinTheReportedTailAtEveryRateWithNoHighWhine)
{
    for (double fs : { 8000.0, 48000.0, 192000.0 })
        for (Mode mode : { spring, hall, flerb })
            for (float reverb : { 74.0f, 96.0f })
            {
                auto p = makeGrail (mode, { { "reverb", reverb }, { "tone", reverb > 90.0f ? 14000.0f : 6200.0f },
                                            { "flerb_depth", 100.0f }, { "flerb_rate", 3.0f } }, fs);
                const double reported = p->getTailLengthSeconds();
                ASSERT_TRUE (std::isfinite (reported));
                const auto tail = test::measureTail (*p, fs, reported + 1.0);
                EXPECT_LE (tail.seconds, reported) << mode << " at " << reverb << ", " << fs << " Hz";
                EXPECT_LE (tail.highSeconds, tail.seconds + 0.05) << mode << " at " << reverb << ", " << fs << " Hz";
            }
}
