#include "models/time/TslPlate224Processor.h"
#include "../../support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tsl;

namespace
{
constexpr double fs = 48000.0;
constexpr size_t preRoll = 2048; // lets the mix control settle before the signal arrives

// Wet only and without modulation unless a test asks for it, so that the reverb is a fixed
// linear filter that repeated runs reproduce.
std::unique_ptr<TslPlate224Processor> makePlate (test::Settings settings, double rate = fs)
{
    settings.insert (settings.begin(), { { "mix", 100.0f }, { "mod", 0.0f } });
    return test::makePrepared<TslPlate224Processor> (settings, rate);
}

double dampingCoefficient (double hertz, double rate)
{
    return std::clamp (1.0 - std::exp (-2.0 * test::pi * hertz / rate), 0.02, 0.95);
}
} // namespace

TEST (Plate224, SilenceIsExactlyZeroAndMonoInHearsEitherInputAlike)
{
    auto quiet = makePlate ({ { "mod", 40.0f } });
    EXPECT_EQ (test::silentRunPeak (*quiet, fs), 0.0);

    // One input at a time: a burst on the left, then the same burst on the right.
    const auto burst = test::afterSilence (test::makeNoise (4800, 0.3), preRoll, 48000);
    const auto mono = test::runEachInputAlone ([] { return makePlate ({ { "routing", 0.0f }, { "mod", 40.0f } }); }, burst);
    EXPECT_GT (test::rms (mono.fromLeft[0]), 1.0e-3);
    EXPECT_EQ (mono.fromLeft, mono.fromRight);
    const auto stereo = test::runEachInputAlone ([] { return makePlate ({ { "routing", 1.0f }, { "mod", 40.0f } }); }, burst);
    EXPECT_NE (stereo.fromLeft[0], stereo.fromRight[0]);
    EXPECT_NE (stereo.fromLeft[1], stereo.fromRight[1]);
}

TEST (Plate224, PredelayShiftsTheWholeResponseByExactlyItsChange)
{
    // 20 ms is not a whole number of samples in single precision, so allow rounding noise.
    auto shortest = makePlate ({ { "predelay", 20.0f } });
    const auto reference = test::impulseResponse (*shortest, fs, 1.0);
    ASSERT_GT (test::peak (reference), 0.01);
    for (float ms : { 50.0f, 200.0f })
    {
        auto p = makePlate ({ { "predelay", ms } });
        const auto out = test::impulseResponse (*p, fs, 1.5);
        const auto shift = static_cast<size_t> (std::lround ((ms - 20.0f) * 0.001 * fs));
        for (size_t n = 0; n < reference.size(); ++n)
            ASSERT_NEAR (out[n + shift], reference[n], 1.0e-6) << ms << " ms, sample " << n;
    }
}

// The tank loop crosses both halves per round trip (21589 samples at 29761 Hz times the size) and
// meets the decay gain four times and the damping low-pass twice; the all-passes keep the level.
// Each band decays at about that loop's rate: the all-passes' spread of delays lengthens it a little,
// the interpolated reads shorten the highest bands a little.
TEST (Plate224, DecayTimeFollowsDecaySizeAndDampingControls)
{
    struct Row { float decay, size, damping; double band; };
    for (const auto& r : { Row { 74, 100, 4800, 250 }, Row { 40, 100, 4800, 250 }, Row { 96, 100, 4800, 250 },
                           Row { 74, 50, 4800, 250 }, Row { 74, 150, 4800, 250 },
                           Row { 74, 100, 900, 2000 }, Row { 74, 100, 4800, 4000 }, Row { 74, 100, 15000, 8000 } })
    {
        const double gain = std::pow (std::clamp (r.decay * 0.01, 0.12, 0.96), 4.0)
                            * test::smootherPowerGain (dampingCoefficient (r.damping, fs), r.band, fs);
        const double expected = 21589.0 / 29761.0 * r.size * 0.01 * 3.0 / -std::log10 (gain);

        auto p = makePlate ({ { "decay", r.decay }, { "size", r.size }, { "damping", r.damping }, { "bw", 1.0f } });
        const auto out = test::octaveBand (test::impulseResponse (*p, fs, std::max (2.0, 0.9 * expected)), r.band, fs);
        const double measured = test::schroederDecaySeconds (out, fs);
        EXPECT_GT (measured, 0.92 * expected) << r.decay << " % decay, " << r.size << " % size, " << r.damping << " Hz";
        EXPECT_LT (measured, 1.2 * expected) << r.decay << " % decay, " << r.size << " % size, " << r.damping << " Hz";
    }

    // The gain stops at 0.96: the top of the knob adds nothing.
    auto top = makePlate ({ { "decay", 98.0f } });
    auto ninetySix = makePlate ({ { "decay", 96.0f } });
    EXPECT_EQ (test::impulseResponse (*top, fs, 1.0), test::impulseResponse (*ninetySix, fs, 1.0));
}

// The first sound out of the left side is the diffused input's direct part (the four diffusers'
// gains 0.75, 0.75, 0.625, 0.625 in turn) turned over by half B's modulated all-pass (-0.7) and
// read by the 266-sample tap (0.6), after the input filters.
TEST (Plate224, FirstArrivalHasTheTapsTimeAndLevel)
{
    struct Row { float bandwidth; double frequency, q; };
    for (const auto& row : { Row { 0.0f, 6200.0, 0.78 }, Row { 1.0f, 18500.0, 0.707 } })
    {
        auto p = makePlate ({ { "predelay", 0.0f }, { "bw", row.bandwidth } });
        const auto out = test::impulseResponse (*p, fs, 0.02);

        std::vector<Biquad> chain (4);
        designHighPass (chain[0], fs, 70.0, 0.707);
        designLowPass (chain[1], fs, row.frequency, row.q);
        designLowPass (chain[2], fs, 1.15 * row.frequency, 0.707);
        const double dcPole = std::exp (-2.0 * test::pi * 5.0 / fs); // y = x - x1 + R y1
        chain[3].b0 = 1.0;
        chain[3].b1 = -1.0;
        chain[3].a1 = -dcPole;
        auto unit = std::vector<float> (80, 0.0f);
        unit[0] = 1.0f;
        const auto reference = test::filterThrough (unit, chain);

        const double arrival = 266.0 * fs / 29761.0 - 1.0; // written before it is read
        const auto start = static_cast<size_t> (arrival) - 10;
        EXPECT_EQ (test::peak (out, 0, start), 0.0);

        double area = 0.0, expectedArea = 0.0;
        for (size_t n = start; n < start + 80; ++n)
            area += out[n];
        for (size_t n = 0; n + 11 < reference.size(); ++n)
            expectedArea += reference[n];
        expectedArea *= -0.6 * 0.7 * 0.75 * 0.75 * 0.625 * 0.625;
        EXPECT_NEAR (area / expectedArea, 1.0, 0.04) << row.frequency;
    }
}

TEST (Plate224, BandwidthSwitchSetsTheTwoInputLowPasses)
{
    const auto steadyLevel = [] (float bandwidth, double frequency)
    {
        auto p = makePlate ({ { "bw", bandwidth }, { "decay", 15.0f } });
        const auto out = test::processSignal (*p, test::makeSine (frequency, fs, 48000, 0.1), 512);
        return test::toneAmplitude (out, frequency, fs, 24000, 48000);
    };
    const auto pairMagnitude = [] (double cutoff, double q, double frequency)
    {
        Biquad first, second;
        designLowPass (first, fs, cutoff, q);
        designLowPass (second, fs, 1.15 * cutoff, 0.707);
        return test::biquadMagnitude (first, frequency, fs) * test::biquadMagnitude (second, frequency, fs);
    };
    for (double f : { 2000.0, 6200.0, 9000.0, 13000.0 })
    {
        const double expected = pairMagnitude (6200.0, 0.78, f) / pairMagnitude (18500.0, 0.707, f);
        EXPECT_NEAR (test::toDb (steadyLevel (0.0f, f) / steadyLevel (1.0f, f)), test::toDb (expected), 0.2) << f;
    }
}

TEST (Plate224, KillDryOutputsTheWetAloneWhateverTheMix)
{
    auto wetOnly = makePlate ({});
    auto killed = test::makePrepared<TslPlate224Processor> ({ { "mix", 0.0f }, { "mod", 0.0f }, { "kill_dry", 1.0f } }, fs);
    const auto burst = test::afterSilence (test::makeNoise (2400), preRoll, 24000);
    EXPECT_EQ (test::processSignal (*killed, burst, 512), test::processSignal (*wetOnly, burst, 512));
}

// The reported tail holds the whole decay at the defaults and at the longest settings, at low,
// ordinary and high rates, and the top of the spectrum dies away with the rest.
TEST (Plate224, ReportedTailCoversTheDecayAndHighsDieWithIt)
{
    const test::Settings longest { { "decay", 98.0f }, { "size", 150.0f }, { "damping", 15000.0f }, { "bw", 1.0f }, { "mod", 100.0f } };
    struct Row { double rate; bool atMaximum; };
    for (const auto& row : { Row { 48000.0, false }, Row { 8000.0, true }, Row { 48000.0, true }, Row { 192000.0, true } })
    {
        auto p = makePlate (row.atMaximum ? longest : test::Settings {}, row.rate);
        const double reported = p->getTailLengthSeconds();
        ASSERT_TRUE (std::isfinite (reported));
        const auto tail = test::measureTail (*p, row.rate, reported + 1.0);
        EXPECT_LE (tail.seconds, reported) << row.rate << (row.atMaximum ? " Hz at maximum" : " Hz at defaults");
        EXPECT_LE (tail.highSeconds, reported) << row.rate << " Hz, highs";
    }
}
