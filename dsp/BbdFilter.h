#pragma once

#include "dsp/Biquad.h"

#include <algorithm>
#include <cmath>

namespace tsl
{
// Anti-alias or reconstruction filter of a bucket-brigade line: a bilinear one-pole low-pass a
// little above the cutoff, then an RBJ low-pass at the cutoff. Owners re-tune it every block (the
// flangers every sample), so a redesign happens only once the request has moved far enough.
struct BbdFilter
{
    double sampleRate = 48000.0;
    double lastCutoff = -1.0;
    double lastQ = -1.0;
    Biquad onePole;
    Biquad lowPass;
    // Rate of the current coefficients; 0 until the first design. A request at a new rate always
    // redesigns, since coefficients made for the old rate would put the cutoff elsewhere.
    double designRate = 0.0;

    // Sets the rate, clears both sections and asks for the neutral (8000 Hz, 0.92) design.
    void prepare (double rate) noexcept
    {
        sampleRate = rate > 8000.0 ? rate : 8000.0; // a NaN rate also gives 8000
        reset();
        setCutoff (8000.0, 0.92);
    }

    void reset() noexcept
    {
        onePole.clearState();
        lowPass.clearState();
    }

    // The thresholds apply to the requested values, before the designers clamp them, and a
    // skipped call stores nothing, so a slow drift still redesigns once it has moved 12 Hz or
    // 0.02. A NaN difference is not small and redesigns. Section states are never touched.
    void setCutoff (double cutoffHz, double q) noexcept
    {
        if (designRate == sampleRate && std::abs (cutoffHz - lastCutoff) < 12.0 && std::abs (q - lastQ) < 0.02)
            return;

        lastCutoff = cutoffHz;
        lastQ = q;
        designRate = sampleRate;
        designOnePoleLowPass (onePole, sampleRate, 1.08 * cutoffHz);
        designLowPass (lowPass, sampleRate, cutoffHz, q);
    }

    double magnitudeAt (double frequency) const noexcept
    {
        return onePole.magnitudeAt (frequency, sampleRate) * lowPass.magnitudeAt (frequency, sampleRate);
    }

    inline double process (double x) noexcept
    {
        return lowPass.process (onePole.process (x));
    }
};
} // namespace tsl
