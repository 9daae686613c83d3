/*
 * Checks the small per-sample blocks: the sanitizer, the biquad with its design functions, the DC
 * blocker and the audio taper. Filter responses are measured, not computed from coefficients: a
 * sine runs through a section and its output amplitude is turned into decibels. Design limits are
 * checked by asking for an out-of-range value and for the limit itself, then comparing
 * coefficients. Filter state and poles are read straight from the members.
 */
#include "dsp/AudioTaper.h"
#include "dsp/Biquad.h"
#include "dsp/DcBlocker.h"
#include "dsp/DoublePair.h"
#include "dsp/SampleSanitizer.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tsl;
using namespace tsl::test;

namespace
{
// Gain of a section at one frequency, measured by running a sine through it.
double measuredGainDb (Biquad f, double sampleRate, double frequency)
{
    // The section arrives by value, so clearing and running it leaves the caller's filter
    // untouched.
    f.clearState();
    const int n = static_cast<int> (sampleRate); // one second: whole periods for integer Hz
    std::vector<float> out (static_cast<size_t> (n));
    for (int i = 0; i < n; ++i)
        out[static_cast<size_t> (i)] = static_cast<float> (f.process (std::sin (2.0 * pi * frequency * i / sampleRate)));
    // Only the second half is measured, once the start-up transient has died down; the input
    // amplitude is 1, so the output amplitude is the gain itself.
    return toDb (toneAmplitude (out, frequency, sampleRate, static_cast<size_t> (n / 2), static_cast<size_t> (n)));
}

bool sameCoefficients (const Biquad& a, const Biquad& b)
{
    // Exact comparison works because a limited request must go through the same arithmetic as the
    // limit itself. The running state is left out.
    return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
}
} // namespace

TEST (SampleSanitizer, ZeroesGarbageAndClampsExcess)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Infinities become zero, while the largest finite values clamp to 32 with their sign. At the
    // small end 1e-21 is flushed and -1e-20 is kept.
    const std::pair<double, double> cases[] = {
        { std::numeric_limits<double>::quiet_NaN(), 0.0 }, { inf, 0.0 }, { -inf, 0.0 }, { 1e-21, 0.0 },
        { -1e-20, -1e-20 }, { 40.0, 32.0 }, { -33.0, -32.0 }, { 31.5, 31.5 }, { 0.25, 0.25 },
        { std::numeric_limits<double>::max(), 32.0 }, { -std::numeric_limits<double>::max(), -32.0 },
        { std::numeric_limits<double>::denorm_min(), 0.0 }, { -0.0, 0.0 }, { -32.0, -32.0 },
    };
    for (auto [in, out] : cases)
    {
        EXPECT_EQ (sanitizeSample (in), out) << in;
        // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign bit is compared separately: -0.0 and
        // negative infinity must both give positive zero.
        EXPECT_EQ (std::signbit (sanitizeSample (in)), std::signbit (out)) << in;

        // The two-lane form gives the same in either lane, whatever the other lane holds.
        const DoublePair pair = sanitizeSample (DoublePair { in, -in });
        EXPECT_EQ (pair[0], out) << in;
        EXPECT_EQ (pair[1], sanitizeSample (-in)) << in;
    }
}

TEST (Biquad, DefaultSectionPassesInputThrough)
{
    Biquad f;
    for (double x : { 0.5, -1.0, 3.0 })
        EXPECT_EQ (f.process (x), x);
    EXPECT_EQ (f.s1, 0.0);
    EXPECT_EQ (f.s2, 0.0);
}

TEST (Biquad, DesignsHaveTheirTextbookResponses)
{
    const double fs = 48000.0;
    Biquad lp, hp, peak, highShelf, lowShelf, onePoleLp, onePoleHp;
    // With a Q of 0.7071 the gain at the corner equals Q, which is -3.01 dB; a second-order slope
    // then loses about 40 dB per decade.
    designLowPass (lp, fs, 1000.0, 0.7071);
    designHighPass (hp, fs, 1000.0, 0.7071);
    designPeak (peak, fs, 1000.0, 2.0, 6.0);
    designHighShelf (highShelf, fs, 1000.0, 0.707, 6.0);
    designLowShelf (lowShelf, fs, 1000.0, -6.0);
    designOnePoleLowPass (onePoleLp, fs, 1000.0);
    designOnePoleHighPass (onePoleHp, fs, 1000.0);

    struct Point { const Biquad* f; double hz; double db; double tolerance; };
    const Point points[] = {
        { &lp, 1000, -3.01, 0.05 }, { &lp, 50, 0.0, 0.05 }, { &lp, 10000, -40.0, 3.0 },
        { &hp, 1000, -3.01, 0.05 }, { &hp, 15000, 0.0, 0.1 }, { &hp, 100, -40.0, 1.0 },
        { &peak, 1000, 6.0, 0.05 }, { &peak, 40, 0.0, 0.1 }, { &peak, 20000, 0.0, 0.2 },
        { &highShelf, 20000, 6.0, 0.2 }, { &highShelf, 30, 0.0, 0.05 }, { &highShelf, 1000, 3.0, 0.1 },
        { &lowShelf, 20, -6.0, 0.05 }, { &lowShelf, 20000, 0.0, 0.05 },
        { &onePoleLp, 1000, -3.01, 0.05 }, { &onePoleLp, 20, 0.0, 0.05 },
        { &onePoleHp, 1000, -3.01, 0.05 }, { &onePoleHp, 20000, 0.0, 0.05 },
    };
    for (const auto& p : points)
        EXPECT_NEAR (measuredGainDb (*p.f, fs, p.hz), p.db, p.tolerance) << "at " << p.hz << " Hz";

    // 0 dB peaks and shelves are transparent.
    Biquad flatPeak, flatHigh, flatLow;
    designPeak (flatPeak, fs, 700.0, 1.0, 0.0);
    designHighShelf (flatHigh, fs, 700.0, 0.707, 0.0);
    designLowShelf (flatLow, fs, 700.0, 0.0);
    for (double hz : { 50.0, 700.0, 12000.0 })
        for (const auto* f : { &flatPeak, &flatHigh, &flatLow })
            EXPECT_NEAR (measuredGainDb (*f, fs, hz), 0.0, 1.0e-3);
}

TEST (Biquad, DesignLimitsFrequencyAndQ)
{
    Biquad a, b;
    designLowPass (a, 48000.0, 30000.0, 0.7);
    designLowPass (b, 48000.0, 21600.0, 0.7);
    // 0.45 * 48000 = 21600, so the request for 30000 Hz lands there.
    EXPECT_TRUE (sameCoefficients (a, b)) << "above 0.45 fs designs at 0.45 fs";

    // Here 0.45 * 2000 is only 900, so the 1000 Hz minimum takes over; the 900 Hz design below
    // must differ, which tells the two limits apart.
    designLowPass (a, 2000.0, 1500.0, 0.7);
    designLowPass (b, 2000.0, 1000.0, 0.7);
    EXPECT_TRUE (sameCoefficients (a, b)) << "the upper limit never falls below 1000 Hz";
    designLowPass (b, 2000.0, 900.0, 0.7);
    EXPECT_FALSE (sameCoefficients (a, b));

    designLowPass (a, 48000.0, -50.0, 0.7);
    designLowPass (b, 48000.0, 0.2, 0.7);
    // Both requests land on the same lower frequency limit, so a negative frequency still yields a
    // usable design.
    EXPECT_TRUE (sameCoefficients (a, b));

    designLowPass (a, 48000.0, 500.0, 0.0);
    designLowPass (b, 48000.0, 500.0, 0.1);
    EXPECT_TRUE (sameCoefficients (a, b));
}

TEST (Biquad, RedesignKeepsTheRunningState)
{
    Biquad f;
    designLowPass (f, 48000.0, 500.0, 0.7);
    // Ten samples of a constant fill the state, so a redesign that cleared it would show up below.
    for (int i = 0; i < 10; ++i)
        f.process (1.0);
    const double s1 = f.s1, s2 = f.s2;
    designPeak (f, 48000.0, 2000.0, 1.0, 3.0);
    EXPECT_EQ (f.s1, s1);
    EXPECT_EQ (f.s2, s2);
}

TEST (DcBlocker, StepDecaysByThePoleAndStaysFinite)
{
    DcBlocker dc;
    dc.setCutoff (3.4, 48000.0);
    EXPECT_EQ (dc.process (1.0), 1.0);
    const double second = dc.process (1.0);
    // With the input held at 1, each output is the previous one times R, about 0.99956 here.
    EXPECT_NEAR (dc.process (1.0) / second, dc.R, 1.0e-12);
    EXPECT_NEAR (dc.R, std::exp (-2.0 * pi * 3.4 / 48000.0), 1.0e-15);

    // Rates below 8 kHz use 8 kHz; a NaN never escapes into the output or the feedback.
    DcBlocker low;
    low.setCutoff (5.0, 1000.0);
    EXPECT_DOUBLE_EQ (low.R, std::exp (-2.0 * pi * 5.0 / 8000.0));
    EXPECT_EQ (low.process (std::numeric_limits<double>::quiet_NaN()), 0.0);
    EXPECT_EQ (low.y1, 0.0);
}

TEST (AudioTaper, EndsAreExactAndMiddleIsLogLike)
{
    EXPECT_EQ (audioTaper (0.0), 0.0);
    EXPECT_EQ (audioTaper (1.0), 1.0);
    // Half travel gives roughly 0.15 instead of 0.5.
    EXPECT_NEAR (audioTaper (0.5), 0.1475, 1.0e-3);
}
