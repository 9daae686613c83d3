#include "dsp/BbdClockCutoff.h"
#include "dsp/BbdFilter.h"
#include "../../support/SignalTools.h"

#include <gtest/gtest.h>

using namespace tsl;

namespace
{
// Steady-state gain of a filter (a copy, so the original keeps its state) at one frequency.
double gainAt (BbdFilter filter, double frequency)
{
    filter.reset();
    const double fs = filter.sampleRate;
    const int n = static_cast<int> (fs); // one second: a whole number of periods for whole hertz
    std::vector<float> out (static_cast<size_t> (n));
    for (int i = 0; i < 2 * n; ++i)
    {
        const double y = filter.process (std::sin (2.0 * test::pi * frequency * i / fs));
        if (i >= n)
            out[static_cast<size_t> (i - n)] = static_cast<float> (y);
    }
    return test::toneAmplitude (out, frequency, fs);
}

BbdFilter preparedAt (double sampleRate, double cutoff, double q)
{
    BbdFilter f;
    f.prepare (sampleRate);
    f.setCutoff (cutoff, q);
    return f;
}
} // namespace

TEST (BbdFilter, LowPassesAroundTheRequestedCutoff)
{
    const auto f = preparedAt (48000.0, 3000.0, 0.7071);
    EXPECT_NEAR (gainAt (f, 100.0), 1.0, 0.01);
    // RBJ section at -3 dB, the one-pole above it a little less than that.
    EXPECT_NEAR (test::toDb (gainAt (f, 3000.0)), -3.0 - 2.5, 0.6);
    EXPECT_LT (gainAt (f, 12000.0), 0.05);
}

TEST (BbdFilter, RedesignsOnlyWhenTheRequestMovesFarEnoughAndKeepsItsState)
{
    auto f = preparedAt (48000.0, 1000.0, 0.7);
    const double before = gainAt (f, 1000.0);

    f.setCutoff (1011.0, 0.71); // within 12 Hz and 0.02 of the last design
    EXPECT_EQ (gainAt (f, 1000.0), before);

    for (int i = 0; i < 10; ++i)
        f.process (0.5);
    const auto s1 = f.lowPass.s1;
    const auto p1 = f.onePole.s1;

    f.setCutoff (1012.0, 0.7);
    EXPECT_NE (gainAt (f, 1000.0), before);
    EXPECT_EQ (gainAt (f, 1000.0), gainAt (preparedAt (48000.0, 1012.0, 0.7), 1000.0));
    EXPECT_EQ (f.lowPass.s1, s1);
    EXPECT_EQ (f.onePole.s1, p1);

    // A slow drift is compared with the last design, so it redesigns once it has gone far enough.
    auto drift = preparedAt (48000.0, 2000.0, 0.9);
    for (double c = 2000.0; c <= 2025.0; c += 5.0)
        drift.setCutoff (c, 0.9);
    EXPECT_EQ (drift.lastCutoff, 2015.0);
}

TEST (BbdFilter, ANewSampleRateAlwaysRedesigns)
{
    // The last design at 48 kHz equals the neutral request of prepare; at 96 kHz the same
    // request must still give the 96 kHz design.
    auto f = preparedAt (48000.0, 8000.0, 0.92);
    f.prepare (96000.0);
    f.setCutoff (8005.0, 0.93);
    const auto fresh = preparedAt (96000.0, 8000.0, 0.92);
    for (double hz : { 1000.0, 8000.0, 20000.0 })
        EXPECT_NEAR (gainAt (f, hz), gainAt (fresh, hz), 1.0e-9) << hz;
}

TEST (BbdFilter, SectionsAreHeldBelowTheNyquistLimit)
{
    // At 8 kHz both sections sit at 3600 Hz whatever is asked for above it.
    const auto f = preparedAt (8000.0, 20000.0, 0.7071);
    const auto limit = preparedAt (8000.0, 3600.0, 0.7071);
    for (double hz : { 500.0, 2000.0, 3500.0 })
        EXPECT_NEAR (gainAt (f, hz), gainAt (limit, hz), 1.0e-9) << hz;
}

TEST (BbdClockCutoff, FollowsTheClockWithinItsLimits)
{
    EXPECT_DOUBLE_EQ (bbdClockCutoff (4096.0, 0.3, 0.36), 0.36 * 4096.0 / 0.6);
    EXPECT_EQ (bbdClockCutoff (4096.0, 0.0, 0.36), 18000.0);
    EXPECT_EQ (bbdClockCutoff (4096.0, -1.0, 0.36), 18000.0);
    EXPECT_EQ (bbdClockCutoff (4096.0, 5.0, 0.36), 1200.0);
    // Halving the delay doubles the clock and the cutoff.
    EXPECT_DOUBLE_EQ (bbdClockCutoff (4096.0, 0.2, 0.44), 2.0 * bbdClockCutoff (4096.0, 0.4, 0.44));
}
