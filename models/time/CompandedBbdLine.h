#pragma once

#include "dsp/BbdFilter.h"
#include "dsp/Compander.h"
#include "dsp/DcBlocker.h"
#include "dsp/DelayLine.h"
#include "dsp/SampleSanitizer.h"

namespace tsl
{
// One channel of a bucket-brigade delay wrapped in a compander, the arrangement that the BBD
// echo and ensemble models share. Write side: compressor, anti-alias filter, line. Read side:
// line, reconstruction filter, expander, DC blocker; the result is the wet signal and, in the
// delays, the feedback source. The owner decides what enters the line and when it reads.
struct CompandedBbdLine
{
    DelayLine line;
    Compander compander;
    BbdFilter writeFilter;
    BbdFilter readFilter;
    DcBlocker dc;

    // Sizes the line for `longestSeconds` (margin 8) and starts every stage afresh.
    void prepare (double sampleRate, double longestSeconds, double dcHz)
    {
        line.setSize (DelayLine::samplesFor (longestSeconds, sampleRate), 8);
        compander.prepare (sampleRate);
        writeFilter.prepare (sampleRate);
        readFilter.prepare (sampleRate);
        dc.setCutoff (dcHz, sampleRate);
        dc.clearState();
    }

    void reset() noexcept
    {
        line.clear();
        compander.reset();
        writeFilter.reset();
        readFilter.reset();
        dc.clearState();
    }

    void setCutoffs (double writeHz, double writeQ, double readHz, double readQ) noexcept
    {
        writeFilter.setCutoff (writeHz, writeQ);
        readFilter.setCutoff (readHz, readQ);
    }

    // The line's output `delay` samples back (measured from the next write), restored.
    inline double read (float delay) noexcept
    {
        return dc.process (compander.expand (readFilter.process (line.readCubic (delay))));
    }

    // The echoes screen what enters their line, since it comes round again through the feedback.
    inline void write (double x) noexcept { line.write (static_cast<float> (sanitizeSample (encode (x)))); }

    // For a line without feedback whose input is already bounded: the filter's output as it is.
    inline void writeUnscreened (double x) noexcept { line.write (static_cast<float> (encode (x))); }

private:
    inline double encode (double x) noexcept { return writeFilter.process (compander.compress (x)); }
};
} // namespace tsl
