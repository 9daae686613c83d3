#pragma once

#include "dsp/BbdFilter.h"
#include "dsp/Compander.h"
#include "dsp/DcBlocker.h"
#include "dsp/DelayLine.h"
#include "dsp/SampleSanitizer.h"

#include <algorithm>
#include <cmath>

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
        feedbackScale = 1.0 / std::pow (std::max (1.0, filterPeakGain()), 2.0);
    }

    void reset() noexcept
    {
        line.clear();
        compander.reset();
        writeFilter.reset();
        readFilter.reset();
        dc.clearState();
    }

    // Re-tunes both filters (each only once its request has moved far enough) and, after a
    // redesign, the loop compensation that goes with them.
    void setCutoffs (double writeHz, double writeQ, double readHz, double readQ) noexcept
    {
        const double writeBefore = writeFilter.lastCutoff + writeFilter.lastQ + writeFilter.designRate;
        const double readBefore = readFilter.lastCutoff + readFilter.lastQ + readFilter.designRate;
        writeFilter.setCutoff (writeHz, writeQ);
        readFilter.setCutoff (readHz, readQ);
        if (writeBefore != writeFilter.lastCutoff + writeFilter.lastQ + writeFilter.designRate
            || readBefore != readFilter.lastCutoff + readFilter.lastQ + readFilter.designRate)
        {
            const double peak = std::max (1.0, filterPeakGain());
            feedbackScale = 1.0 / (peak * peak);
        }
    }

    // Factor for the signal that a delay feeds back through this line. Between the compressor
    // and the expander a gain G of the filters comes out as G squared wherever the compander is
    // working, so the resonance of the filters near the clock's cutoff would otherwise lift a
    // loud tone there above unity on every pass, below full feedback. With this factor the
    // owner's feedback control is the loop's largest gain at any level and frequency.
    double feedbackScale = 1.0;

    // Largest gain of the anti-alias and reconstruction filters together, over the audio band.
    // Between the compressor and the expander a gain G comes out as G squared wherever the
    // compander is working, so a loop through the line must allow for that. Costs a few hundred
    // complex evaluations: call it only when a filter has been re-tuned.
    double filterPeakGain() const noexcept
    {
        const double nyquist = 0.5 * writeFilter.sampleRate;
        double peak = 0.0;
        for (int k = 0; k <= 160; ++k)
        {
            const double f = 20.0 * std::pow (nyquist / 20.0, k / 160.0) * (k == 160 ? 0.999 : 1.0);
            peak = std::max (peak, writeFilter.magnitudeAt (f) * readFilter.magnitudeAt (f));
        }
        return peak;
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
