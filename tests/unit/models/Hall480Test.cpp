#include "models/time/TslHall480Processor.h"
#include "dsp/DcBlocker.h"
#include "../../support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tsl;

namespace
{
// Wet signal alone, no sweep and no predelay, so that the hall is a fixed linear system.
std::unique_ptr<TslHall480Processor> makeHall (test::Settings settings, double fs = 48000.0)
{
    settings.insert (settings.begin(), { { "kill_dry", 1.0f }, { "mod", 0.0f }, { "predelay", 0.0f } });
    return test::makePrepared<TslHall480Processor> (settings, fs);
}

std::vector<float> impulse (size_t length)
{
    std::vector<float> x (length, 0.0f);
    x[0] = 1.0f;
    return x;
}

// Impulse response of the path outside the network that every sound takes: the 55 Hz input
// high-pass, the bandwidth low-pass and the 5 Hz DC blocker, then an optional one-pole damping.
std::vector<double> conditioningResponse (double fs, double bandwidthHz, size_t length, double damping = 1.0)
{
    Biquad highPass, lowPass, dampingPole;
    designHighPass (highPass, fs, 55.0, 0.707);
    designLowPass (lowPass, fs, bandwidthHz, 0.707);
    dampingPole.b0 = damping;
    dampingPole.a1 = damping - 1.0;
    DcBlocker dc;
    dc.setCutoff (5.0, fs);
    std::vector<double> h (length);
    for (size_t n = 0; n < length; ++n)
        h[n] = dc.process (dampingPole.process (lowPass.process (highPass.process (n == 0 ? 1.0 : 0.0))));
    return h;
}

double decayGain (float percent) { return std::clamp (percent * 0.01, 0.12, 0.96); }
} // namespace

TEST (Hall480, SilenceGivesExactZero)
{
    auto p = makeHall ({ { "decay", 98.0f }, { "mod", 100.0f }, { "er_level", 100.0f } });
    EXPECT_EQ (test::silentRunPeak (*p, 48000.0), 0.0);
}

TEST (Hall480, FirstPassThroughTheTankCarriesTheInputFiltersDampingAndDecayGain)
{
    // Between the first line's arrival (1087 samples at 48 kHz) and the third's (1559), the left
    // output of a left-only impulse is that first line's single pass: injection 0.35, the decay
    // gain, two of the four output terms of the normalised transform and the output gain 0.42,
    // through the input filters, the damping pole and the DC blocker. 210 samples into it the
    // first early reflection (tap 211, weight 0.36) follows at 0.4 of the input: the tank takes
    // the reflections in at every ER Level, 0 included, which only silences their direct output.
    struct Row { double fs; float bw; float dampingHz; float decay; };
    const Row rows[] = { { 48000.0, 0.0f, 7400.0f, 78.0f }, { 48000.0, 1.0f, 7400.0f, 78.0f },
                         { 48000.0, 0.0f, 1200.0f, 15.0f }, { 48000.0, 0.0f, 3520.0f, 50.0f },
                         { 48000.0, 0.0f, 18000.0f, 98.0f }, { 96000.0, 1.0f, 18000.0f, 60.0f } };
    for (const auto& row : rows)
    {
        auto p = makeHall ({ { "er_level", 0.0f }, { "bw", row.bw }, { "damping", row.dampingHz }, { "decay", row.decay } }, row.fs);
        const auto r = static_cast<size_t> (row.fs / 48000.0);
        const size_t arrival = 1087 * r, window = (1559 - 1087) * r, reflection = 211 * r - 1;
        const auto input = impulse (arrival + window);
        const auto out = test::processPair (*p, input, std::vector<float> (input.size(), 0.0f), 512)[0];

        const double damping = 1.0 - std::exp (-2.0 * test::pi * row.dampingHz / row.fs);
        const double gain = 0.35 * decayGain (row.decay) * 0.42 * 2.0 / std::sqrt (8.0);
        const auto h = conditioningResponse (row.fs, row.bw >= 0.5f ? 7200.0 : 18500.0, window, damping);

        for (size_t n = 0; n < arrival; ++n)
            ASSERT_EQ (out[n], 0.0f) << n;
        double worst = 0.0;
        for (size_t n = 0; n < window; ++n)
        {
            const double expected = gain * (h[n] + (n >= reflection ? 0.4 * 0.36 * h[n - reflection] : 0.0));
            worst = std::max (worst, std::abs (out[arrival + n] - expected));
        }
        EXPECT_LT (worst, 2.0e-6) << row.fs << " Hz, bw " << row.bw << ", damping " << row.dampingHz << ", decay " << row.decay;
    }
}

TEST (Hall480, EarlyReflectionsAreSixTapsAtTheSetLevel)
{
    struct Tap { int output; size_t at; double weight; }; // heard at N - 1 for a tap at N
    const Tap taps[] = { { 0, 210, 0.36 }, { 0, 466, 0.28 }, { 0, 828, 0.22 }, { 1, 238, 0.36 }, { 1, 508, 0.28 }, { 1, 886, 0.22 } };
    const size_t before = 1087; // the tail's first arrival
    const auto h = conditioningResponse (48000.0, 18500.0, before);

    for (float level : { 0.0f, 35.0f, 50.0f, 100.0f })
    {
        auto p = makeHall ({ { "er_level", level } });
        const auto out = test::processSignalStereo (*p, impulse (before), 512);
        for (int c = 0; c < 2; ++c)
        {
            std::vector<double> expected (before, 0.0);
            for (const auto& t : taps)
                if (t.output == c)
                    for (size_t n = t.at; n < before; ++n)
                        expected[n] += level * 0.01 * t.weight * h[n - t.at];
            double worst = 0.0;
            for (size_t n = 0; n < before; ++n)
                worst = std::max (worst, std::abs (out[static_cast<size_t> (c)][n] - expected[n]));
            EXPECT_LT (worst, 1.0e-6) << "level " << level << ", output " << c;
        }
    }
}

TEST (Hall480, PredelayShiftsTheWholeResponseByItsTime)
{
    const auto input = test::afterSilence (test::makeNoise (2000), 100, 30000);
    auto reference = makeHall ({ { "predelay", 50.0f }, { "er_level", 60.0f } });
    const auto base = test::processSignal (*reference, input, 512);
    for (float ms : { 100.0f, 200.0f })
    {
        auto p = makeHall ({ { "predelay", ms }, { "er_level", 60.0f } });
        const auto shifted = test::processSignal (*p, input, 512);
        const auto lag = static_cast<size_t> ((ms - 50.0f) * 48.0f);
        for (size_t n = 0; n < lag; ++n)
            ASSERT_EQ (shifted[n], 0.0f) << ms << " ms, sample " << n;
        for (size_t n = 0; n + lag < shifted.size(); ++n)
            ASSERT_EQ (shifted[n + lag], base[n]) << ms << " ms, sample " << n;
    }
}

TEST (Hall480, ModDepthSweepsTheLinesByUpToEightSamples)
{
    // Left-only impulse: the third line's first arrival (1559 samples) is the only one between
    // 1500 and 1700; its sweep starts at its longest, so the arrival comes late by the depth
    // times 8 samples times the sweep's sine at that moment. The filters after the tank shape
    // every depth's arrival alike, so the centre of its energy moves with the delay.
    double still = 0.0;
    for (float mod : { 0.0f, 25.0f, 50.0f, 100.0f })
    {
        auto p = makeHall ({ { "mod", mod }, { "er_level", 0.0f }, { "damping", 18000.0f } });
        const auto out = test::processPair (*p, impulse (1800), std::vector<float> (1800, 0.0f), 512);
        size_t loudest = 1500;
        for (size_t n = 1500; n < 1700; ++n)
            if (std::abs (out[0][n]) > std::abs (out[0][loudest]))
                loudest = n;
        double sum = 0.0, moment = 0.0;
        for (size_t n = loudest - 16; n <= loudest + 24; ++n)
        {
            const double energy = static_cast<double> (out[0][n]) * out[0][n];
            sum += energy;
            moment += energy * static_cast<double> (n);
        }
        const double centre = moment / sum;
        if (mod == 0.0f)
            still = centre;
        const double sine = std::sin (2.0 * test::pi * (0.25 + 0.54 * centre / 48000.0));
        EXPECT_NEAR (centre - still, 8.0 * mod * 0.01 * sine, 0.15) << mod;
    }
}

TEST (Hall480, DecayTimeFollowsTheDecayAndSizeControls)
{
    // Reverberation time of the tail of a noise burst, at bright damping so that the low end
    // carries the decay that the loop gain sets: passes of -60 dB / (20 log10 g), each as long
    // as the lines scaled by the size.
    const auto burst = test::makeNoise (4800);
    auto t60 = [&] (float decay, float size) {
        auto p = makeHall ({ { "decay", decay }, { "size", size }, { "damping", 18000.0f }, { "er_level", 0.0f } });
        return test::schroederDecaySeconds (test::processSignal (*p, test::afterSilence (burst, 0, 18 * 48000), 512), 48000.0, 4800);
    };
    auto passes = [] (float decay) { return 3.0 / -std::log10 (decayGain (decay)); };

    const double reference = t60 (50.0f, 100.0f);
    for (float decay : { 30.0f, 78.0f, 96.0f })
        EXPECT_NEAR (t60 (decay, 100.0f) / reference, passes (decay) / passes (50.0f), 0.15 * passes (decay) / passes (50.0f)) << decay;
    for (float size : { 50.0f, 100.0f, 160.0f })
        EXPECT_NEAR (t60 (78.0f, size) / t60 (78.0f, 100.0f), size / 100.0, 0.15 * size / 100.0) << size;

    // The loop gain stops at 0.96: the top of the knob adds nothing.
    auto top = makeHall ({ { "decay", 96.0f } });
    auto end = makeHall ({ { "decay", 98.0f } });
    const auto input = test::afterSilence (burst, 0, 48000);
    EXPECT_EQ (test::processSignal (*top, input, 512), test::processSignal (*end, input, 512));
}

TEST (Hall480, TailDiesWithinTheReportedTailAtEveryRateWithNoHighWhine)
{
    struct Case { const char* name; test::Settings settings; };
    const Case cases[] = { { "defaults", { { "kill_dry", 1.0f } } },
                           { "maximum", { { "kill_dry", 1.0f }, { "decay", 98.0f }, { "size", 160.0f }, { "damping", 18000.0f },
                                          { "mod", 100.0f }, { "predelay", 200.0f } } } };
    for (double fs : { 8000.0, 48000.0, 192000.0 })
        for (const auto& c : cases)
        {
            auto p = test::makePrepared<TslHall480Processor> (c.settings, fs);
            const double reported = p->getTailLengthSeconds();
            ASSERT_TRUE (std::isfinite (reported)) << c.name;
            const auto burstLength = static_cast<size_t> (0.1 * fs);
            const auto out = test::processSignal (*p, test::afterSilence (test::makeNoise (static_cast<int> (burstLength)), 0,
                                                                          static_cast<size_t> ((reported + 2.0) * fs)), 512);
            const double t60 = test::decaySeconds (out, fs, burstLength);
            EXPECT_LE (t60, reported) << c.name << " at " << fs << " Hz";

            // The top of the band (above 8 kHz, or above 0.3 x the rate where that is lower)
            // dies no later than the rest.
            Biquad highPass[2];
            std::vector<float> top (out.size());
            for (auto& f : highPass)
                designHighPass (f, fs, std::min (8000.0, 0.3 * fs), 0.707);
            for (size_t n = 0; n < out.size(); ++n)
                top[n] = static_cast<float> (highPass[1].process (highPass[0].process (out[n])));
            EXPECT_LE (test::decaySeconds (top, fs, burstLength), t60 + 0.05) << c.name << " at " << fs << " Hz";
        }
}

TEST (Hall480, KillDryGivesTheWetSignalAloneAtFullLevel)
{
    const auto input = test::afterSilence (test::makeNoise (2000), 4800, 24000);
    auto killed = test::makePrepared<TslHall480Processor> ({ { "kill_dry", 1.0f }, { "mix", 0.0f } }, 48000.0);
    auto wet = test::makePrepared<TslHall480Processor> ({ { "mix", 100.0f } }, 48000.0);
    EXPECT_EQ (test::processSignal (*killed, input, 512), test::processSignal (*wet, input, 512));
}
