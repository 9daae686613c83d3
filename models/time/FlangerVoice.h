#pragma once

#include "dsp/BbdClockCutoff.h"
#include "dsp/BbdFilter.h"
#include "dsp/Biquad.h"
#include "dsp/Compander.h"
#include "dsp/DelayLine.h"
#include "dsp/FastTanh.h"
#include "dsp/LfoPhase.h"

#include <algorithm>
#include <cmath>

namespace tsl
{
// Where a flanger's triangle sweep takes its bucket-brigade line: the clock runs linearly between
// the clocks that give the two end delays, so the delay itself moves hyperbolically and spends
// longer near the short end, as a voltage-controlled BBD clock does.
struct FlangerSweep
{
    double longEndMs;   // BBD delay at the bottom of the triangle
    double shortEndMs;  // BBD delay at its top
    double rightOffset; // part of a cycle by which the right channel runs ahead
    // Clock per stage at each end (a BBD of N stages delays by N / (2 clock)).
    double longClockPerStage;
    double shortClockPerStage;

    constexpr FlangerSweep (double longMs, double shortMs, double offset) noexcept
        : longEndMs (longMs), shortEndMs (shortMs), rightOffset (offset),
          longClockPerStage (1.0 / (2.0 * longMs * 0.001)), shortClockPerStage (1.0 / (2.0 * shortMs * 0.001))
    {
    }

    // BBD delay in milliseconds of `channel` (0 left, 1 right) at the LFO phase `phase`. The stage
    // count cancels out of the delay but for the clock's floor of 1 kHz; it mainly sets the
    // reconstruction filter's cutoff.
    double bbdDelayMs (double phase, int channel, double stages) const noexcept
    {
        const double w = shiftedPhase (phase, channel == 0 ? 0.0 : rightOffset);
        const double s = std::clamp (0.5 * (triangleWave (w) + 1.0), 0.0, 1.0);
        const double clock = stages * (longClockPerStage + (shortClockPerStage - longClockPerStage) * s);
        return 500.0 * stages / std::max (clock, 1000.0);
    }
};

// What the shared step needs from its model besides the delay law and the two stages: the
// rate-dependent coefficients (set in prepare) and the loop settings (set once per block).
struct FlangerControl
{
    float smoothing = 0.002f;      // one-pole glide of the delay towards its target
    float envelopeAttack = 0.9f;   // feedback envelope follower
    float envelopeRelease = 0.995f;
    float sampleRate = 48000.0f;   // the base's floored rate
    double stages = 512.0;         // BBD stage count, which places the reconstruction filter
    float feedbackGain = 0.0f;     // may carry a sign
    float limit = 1.0f;            // feedback envelope above which the loop is turned down

    // Glide of 15 ms, envelope attack of 2 ms, release of `releaseSeconds`.
    void prepare (double fs, double releaseSeconds) noexcept
    {
        smoothing = static_cast<float> (1.0 - std::exp (-1.0 / (0.015 * fs)));
        envelopeAttack = static_cast<float> (std::exp (-1.0 / (0.002 * fs)));
        envelopeRelease = static_cast<float> (std::exp (-1.0 / (releaseSeconds * fs)));
        sampleRate = static_cast<float> (fs);
    }
};

// The output stage's two results: what the channel sends out and what its feedback takes.
struct FlangerOutput
{
    float wet;
    float feedbackSource;
};

// One channel of a bucket-brigade flanger. The previous output, scaled, held under a limit by an
// envelope follower, softly saturated and DC-blocked, is handed to the model's input stage
// together with the dry input; what that stage returns enters the line. The line is read at the
// glided delay through the BBD reconstruction filter, whose cutoff follows the clock, and the
// model's output stage turns the result into the wet sample.
struct FlangerVoice
{
    // Most by which the reconstruction filter and the feedback's DC blocker lift the loop at any
    // frequency and supported rate (the filter's resonance near 14 kHz at 44.1 kHz): a tail
    // estimate raises the feedback gain by it so that it covers the slowest decay.
    static constexpr double loopPeakGain = 1.025;
    // The reconstruction filter's clock-to-cutoff factor and Q, and the pole of the feedback's
    // DC blocker: the loop's own filters, for models that work out the loop's response.
    static constexpr double bbdCutoffFactor = 0.38;
    static constexpr double bbdQ = 0.9;
    static constexpr float feedbackDcPole = 0.997f;

    DelayLine line;
    Compander compander; // used by models that compand the line
    BbdFilter bbd;
    Biquad eq;           // model's voicing filter, designed by the model
    float envelope = 0.0f;
    float dcX = 0.0f;
    float dcY = 0.0f;
    float lastWet = 0.0f;
    float delayMs = 1.0f;

    explicit FlangerVoice (float startDelayMs) noexcept : delayMs (startDelayMs) {}

    void prepare (double fs, double lineSeconds, float startDelayMs)
    {
        line.setSize (DelayLine::samplesFor (lineSeconds, fs), 8);
        bbd.prepare (fs);
        compander.prepare (fs);
        envelope = dcX = dcY = lastWet = 0.0f;
        delayMs = startDelayMs;
    }

    // Silences the line and the loop; the glided delay and the voicing filter carry on.
    void reset() noexcept
    {
        line.clear();
        bbd.reset();
        compander.reset();
        envelope = dcX = dcY = lastWet = 0.0f;
    }

    // One sample. inputStage (float x, float feedback) -> float enters the line;
    // outputStage (double lineOutput) -> FlangerOutput.
    template <typename InputStage, typename OutputStage>
    inline float step (float x, double targetMs, const FlangerControl& k, InputStage&& inputStage,
                       OutputStage&& outputStage) noexcept
    {
        delayMs += (static_cast<float> (targetMs) - delayMs) * k.smoothing;

        float fb = lastWet * k.feedbackGain;
        const float a = std::abs (fb);
        const float c = a > envelope ? k.envelopeAttack : k.envelopeRelease;
        envelope = c * envelope + (1.0f - c) * a;
        if (envelope > k.limit)
            fb *= k.limit / envelope;

        const float f = fastTanh (1.15f * fb) / 1.15f;
        dcY = (f - dcX) + feedbackDcPole * dcY;
        dcX = f;

        line.write (inputStage (x, dcY));

        const float delaySamples = std::max (k.sampleRate * (delayMs * 0.001f), 1.5f);
        // Tested every sample, redesigned only when the cutoff has moved 12 Hz.
        bbd.setCutoff (bbdClockCutoff (k.stages, static_cast<double> (delayMs) * 0.001, bbdCutoffFactor), bbdQ);
        const double y = bbd.process (static_cast<double> (line.readCubic (delaySamples)));

        const FlangerOutput out = outputStage (y);
        lastWet = out.feedbackSource;
        return out.wet;
    }
};
} // namespace tsl
