#include "dsp/DelayLine.h"
#include "dsp/LfoPhase.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tsl;

namespace
{
// A line of `needed` samples (margin 8) holding 1, 2, 3, ... `count` in write order.
DelayLine rampLine (int needed, int count)
{
    DelayLine line;
    line.setSize (needed, 8);
    for (int n = 1; n <= count; ++n)
        line.write (static_cast<float> (n));
    return line;
}
} // namespace

TEST (DelayLine, SizeIsThePowerOfTwoThatHoldsLengthAndMargin)
{
    struct Case { int needed; size_t size; };
    for (const auto& c : { Case { 1000, 1024 }, Case { 1017, 2048 }, Case { 0, 256 }, Case { 248, 256 }, Case { 249, 512 } })
    {
        DelayLine line;
        line.setSize (c.needed, 8);
        EXPECT_EQ (line.buffer.size(), c.size) << c.needed;
        EXPECT_EQ (line.mask, static_cast<int> (c.size) - 1);
    }

    // Re-sizing a used line clears it and restarts it.
    auto line = rampLine (1000, 300);
    line.setSize (100, 8);
    EXPECT_EQ (line.writeIndex, 0);
    EXPECT_EQ (line.readCubic (3.0f), 0.0f);
}

TEST (DelayLine, IntegerDelaysReturnTheStoredSamplesAndOutOfRangeDelaysAreHeld)
{
    const auto line = rampLine (0, 600); // 256 samples, wrapped twice

    EXPECT_EQ (line.readCubic (1.0f), 600.0f); // the most recent write
    EXPECT_EQ (line.readCubic (17.0f), 584.0f);
    EXPECT_EQ (line.readCubic (251.0f), 350.0f);

    for (float d : { 0.0f, -5.0f, 0.5f, std::nanf ("") })
        EXPECT_EQ (line.readCubic (d), 600.0f) << d;
    EXPECT_EQ (line.readCubic (1000.0f), line.readCubic (251.0f));
}

TEST (DelayLine, FractionalReadsInterpolateSmoothly)
{
    // Catmull-Rom reproduces a straight line exactly and a constant trivially.
    const auto ramp = rampLine (0, 600);
    EXPECT_FLOAT_EQ (ramp.readCubic (10.25f), 590.75f);
    EXPECT_FLOAT_EQ (ramp.readCubic (2.5f), 598.5f);

    DelayLine constant;
    constant.setSize (0, 8);
    for (int n = 0; n < 300; ++n)
        constant.write (0.3f);
    for (float d : { 1.0f, 1.5f, 7.3f, 100.9f, 250.99f })
        EXPECT_FLOAT_EQ (constant.readCubic (d), 0.3f) << d;

    // A sine read between samples lands on the sine.
    DelayLine sine;
    sine.setSize (0, 8);
    for (int n = 0; n < 400; ++n)
        sine.write (static_cast<float> (std::sin (0.05 * n)));
    EXPECT_NEAR (sine.readCubic (20.4f), std::sin (0.05 * (399 - 19.4)), 1.0e-4);
}

TEST (DelayLine, LongLinesKeepSubSamplePrecisionNearTheWriteHead)
{
    // A four-second line at 192 kHz, read a few samples behind a write index near its end, must
    // give what a short line holding the same recent samples gives.
    DelayLine longLine;
    longLine.setSize (4 * 192000, 8);
    DelayLine shortLine;
    shortLine.setSize (0, 8);

    const int total = static_cast<int> (longLine.buffer.size()) - 3;
    for (int n = 0; n < total; ++n)
    {
        const auto v = static_cast<float> (std::sin (0.37 * n));
        longLine.write (v);
        if (n >= total - 200)
            shortLine.write (v);
    }

    for (float d : { 3.3f, 1.7f, 12.01f, 99.93f })
        EXPECT_NEAR (longLine.readCubic (d), shortLine.readCubic (d), 1.0e-6) << d;
}

TEST (DelayLine, ClearKeepsTheSize)
{
    auto line = rampLine (1000, 50);
    line.clear();
    EXPECT_EQ (line.buffer.size(), 1024u);
    EXPECT_EQ (line.writeIndex, 0);
    EXPECT_EQ (line.readCubic (10.5f), 0.0f);
}

TEST (LfoPhase, StepsByTheClampedRateAndStaysBelowOne)
{
    struct Case { double rate, step; };
    for (const auto& c : { Case { 100.0, 20.0 / 48000.0 }, Case { 0.0, 0.01 / 48000.0 }, Case { -3.0, 0.01 / 48000.0 },
                           Case { std::nan (""), 0.01 / 48000.0 }, Case { 5.0, 5.0 / 48000.0 } })
    {
        LfoPhase lfo;
        lfo.prepare (48000.0, 0.25);
        EXPECT_NEAR (lfo.advance (c.rate) - 0.25, c.step, 1.0e-15) << c.rate;
    }

    LfoPhase lfo;
    lfo.prepare (8000.0);
    int wraps = 0;
    double previous = 0.0;
    for (int n = 0; n < 8100; ++n) // a little over one second at 20 Hz
    {
        const double p = lfo.advance (20.0);
        ASSERT_GE (p, 0.0);
        ASSERT_LT (p, 1.0);
        wraps += p < previous ? 1 : 0;
        previous = p;
    }
    EXPECT_EQ (wraps, 20);

    // The prepared rate is floored like every other rate in the system.
    lfo.prepare (100.0);
    EXPECT_NEAR (lfo.advance (1.0), 1.0 / 8000.0, 1.0e-15);
}
