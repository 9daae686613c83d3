#pragma once

#include "dsp/DelayLine.h"
#include "dsp/FixedCubicTap.h"
#include "dsp/LfoPhase.h"

#include <cmath>

namespace tsl
{
// Figure-eight plate reverberator: four input all-pass diffusers on the summed input, then two
// cross-coupled tank halves, each a modulated all-pass, a long delay, a one-pole damping
// low-pass, a decay-diffusion all-pass and a second long delay. Lengths are samples at 29761 Hz,
// scaled to the running rate; the tank lengths (not the diffusers) also scale with `size`.
// The caller conditions the input (high-pass, bandwidth, predelay) and blocks DC at the output.
struct PlateTank
{
    static constexpr double referenceRate = 29761.0;
    static constexpr float diffuserLengths[4] = { 142.0f, 107.0f, 379.0f, 277.0f };
    static constexpr float diffuserGains[4] = { 0.75f, 0.75f, 0.625f, 0.625f };

    double sampleRate = 48000.0;
    DelayLine inputDiffusers[4];
    DelayLine modulatedAllPassA, modulatedAllPassB;
    DelayLine decayAllPassA, decayAllPassB;
    DelayLine delayA1, delayA2, delayB1, delayB2;
    float dampingStateA = 0.0f, dampingStateB = 0.0f;
    float tankOutputA = 0.0f, tankOutputB = 0.0f;
    LfoPhase lfoA, lfoB;

    // Worked out in prepare: the rate ratio, the diffusers' fixed taps and each sweep's step as
    // a rotation of its phasor.
    float rateRatio = 1.0f;
    FixedCubicTap diffuserTaps[4];
    double lfoIncrementA = 0.0, lfoIncrementB = 0.0;
    double stepSinA = 0.0, stepCosA = 1.0, stepSinB = 0.0, stepCosB = 1.0;
    double sweepSinA = 0.0, sweepCosA = 1.0, sweepSinB = 0.0, sweepCosB = 1.0;
    static constexpr int realignInterval = 1024;
    int samplesToRealign = 0;

    // The tank and output taps depend on the size alone, so they are worked out again only when
    // it changes (a NaN size never compares equal and is simply worked out every sample).
    enum TankTap
    {
        tapA1,
        tapA2Decay,
        tapA2,
        tapB1,
        tapB2Decay,
        tapB2,
        tapOutL1,
        tapOutL2,
        tapOutL3,
        tapOutL4,
        tapOutL5,
        tapOutR1,
        tapOutR2,
        tapOutR3,
        tapOutR4,
        tapOutR5,
        numTankTaps
    };
    FixedCubicTap tankTaps[numTankTaps];
    float tappedSize = -1.0f;
    float modulatedLengthA = 0.0f, modulatedLengthB = 0.0f;

    // A round trip crosses both halves and meets the decay gain twice in each; the all-passes
    // keep the level and the damping only lowers it, so a tail falls 60 dB in about
    // 3 / -log10 (gain) trips (the all-passes spread the trip's length a little around this mean).
    static double roundTripSeconds (double size) noexcept
    {
        return (672.0 + 4453.0 + 1800.0 + 3720.0 + 908.0 + 4217.0 + 2656.0 + 3163.0) / referenceRate * size;
    }

    static double roundTripGain (double decay) noexcept { return decay * decay * decay * decay; }

    void prepare (double rate)
    {
        sampleRate = rate > 8000.0 ? rate : 8000.0; // a NaN rate also gives 8000
        const double r = sampleRate / referenceRate;

        // Each line holds its longest read at the largest size (1.5) plus the modulation
        // excursion and the cubic read's reach, so no read is ever held at the buffer's end.
        const auto sizeLine = [r] (DelayLine& line, double baseLength, int margin)
        { line.setSize (static_cast<int> (std::ceil (r * baseLength)), margin); };

        for (auto& diffuser : inputDiffusers)
            sizeLine (diffuser, 500.0, 40);
        sizeLine (modulatedAllPassA, 1100.0, 72);
        sizeLine (delayA1, 8000.0, 72);
        sizeLine (decayAllPassA, 3200.0, 72);
        sizeLine (delayA2, 7000.0, 72);
        sizeLine (modulatedAllPassB, 1400.0, 72); // 908 x 1.5 + 14 = 1376
        sizeLine (delayB1, 8000.0, 72);
        sizeLine (decayAllPassB, 4000.0, 72);     // 2656 x 1.5 = 3984
        sizeLine (delayB2, 7000.0, 72);

        lfoA.prepare (sampleRate, 0.0);
        lfoB.prepare (sampleRate, 0.37);

        constexpr double twoPi = 6.283185307179586476925286766559;
        rateRatio = static_cast<float> (sampleRate / referenceRate);
        for (int i = 0; i < 4; ++i)
            diffuserTaps[i] = FixedCubicTap::at (inputDiffusers[i], rateRatio * diffuserLengths[i]);
        // The same increments LfoPhase::advance adds for these rates.
        lfoIncrementA = 0.85 / lfoA.sampleRate;
        lfoIncrementB = 1.07 / lfoB.sampleRate;
        stepSinA = std::sin (twoPi * lfoIncrementA);
        stepCosA = std::cos (twoPi * lfoIncrementA);
        stepSinB = std::sin (twoPi * lfoIncrementB);
        stepCosB = std::cos (twoPi * lfoIncrementB);
        samplesToRealign = 0;
        tappedSize = -1.0f;
        reset();
    }

    // Clears the sound; the LFOs keep running from where they are.
    void reset() noexcept
    {
        for (auto& diffuser : inputDiffusers)
            diffuser.clear();
        for (auto* line : { &modulatedAllPassA, &modulatedAllPassB, &decayAllPassA, &decayAllPassB,
                            &delayA1, &delayA2, &delayB1, &delayB2 })
            line->clear();
        dampingStateA = dampingStateB = 0.0f;
        tankOutputA = tankOutputB = 0.0f;
    }

    // One stereo sample. decay is the tank's feedback gain, size scales the tank lengths,
    // damping is the one-pole coefficient (1 = none), modDepth scales the LFO excursion (0..1),
    // trueStereo feeds each input side to its own half beside the diffused sum.
    void process (float inL, float inR, float decay, float size, float damping, float modDepth, bool trueStereo,
                  float& outL, float& outR) noexcept
    {
        constexpr double twoPi = 6.283185307179586476925286766559;
        const float r = rateRatio;
        if (! (size == tappedSize))
            updateTankTaps (size);

        // Input diffusion.
        float x = 0.5f * (inL + inR);
        for (int i = 0; i < 4; ++i)
        {
            const float d = diffuserTaps[i].read (inputDiffusers[i]);
            const float w = x - diffuserGains[i] * d;
            inputDiffusers[i].write (w);
            x = diffuserGains[i] * w + d;
        }
        const float diffused = x;

        const float inA = trueStereo ? 0.35f * inL + 0.65f * diffused : diffused;
        const float inB = trueStereo ? 0.35f * inR + 0.65f * diffused : diffused;

        // LfoPhase::advance with the increments worked out once in prepare.
        double phaseA = lfoA.phase + lfoIncrementA;
        if (phaseA >= 1.0)
            phaseA -= 1.0;
        lfoA.phase = phaseA;
        double phaseB = lfoB.phase + lfoIncrementB;
        if (phaseB >= 1.0)
            phaseB -= 1.0;
        lfoB.phase = phaseB;

        // sin (2 pi phase) of each sweep: its phasor turned on by one increment instead of a sine
        // call per sample, set back onto the phase now and then so that rounding never builds up.
        double sineA = sweepSinA * stepCosA + sweepCosA * stepSinA;
        double cosineA = sweepCosA * stepCosA - sweepSinA * stepSinA;
        double sineB = sweepSinB * stepCosB + sweepCosB * stepSinB;
        double cosineB = sweepCosB * stepCosB - sweepSinB * stepSinB;
        if (--samplesToRealign <= 0)
        {
            samplesToRealign = realignInterval;
            sineA = std::sin (twoPi * phaseA);
            cosineA = std::cos (twoPi * phaseA);
            sineB = std::sin (twoPi * phaseB);
            cosineB = std::cos (twoPi * phaseB);
        }
        sweepSinA = sineA;
        sweepCosA = cosineA;
        sweepSinB = sineB;
        sweepCosB = cosineB;

        const float excursion = r * 14.0f * modDepth;
        const float modulationA = static_cast<float> (sineA) * excursion;
        const float modulationB = static_cast<float> (sineB) * excursion;

        // Half A; it hears half B's output of the previous sample.
        {
            const float a = modulatedAllPassA.readCubic (modulatedLengthA + modulationA);
            const float w = inA + decay * tankOutputB + 0.7f * a;
            modulatedAllPassA.write (w);
            delayA1.write (a - 0.7f * w);

            dampingStateA = dampingStateA + (tankTaps[tapA1].read (delayA1) - dampingStateA) * damping;

            const float b = tankTaps[tapA2Decay].read (decayAllPassA);
            const float v = decay * dampingStateA - 0.5f * b;
            decayAllPassA.write (v);
            delayA2.write (b + 0.5f * v);
            tankOutputA = tankTaps[tapA2].read (delayA2);
        }

        // Half B; it hears half A's output of this sample.
        {
            const float a = modulatedAllPassB.readCubic (modulatedLengthB + modulationB);
            const float w = inB + decay * tankOutputA + 0.7f * a;
            modulatedAllPassB.write (w);
            delayB1.write (a - 0.7f * w);

            dampingStateB += (tankTaps[tapB1].read (delayB1) - dampingStateB) * damping;

            const float b = tankTaps[tapB2Decay].read (decayAllPassB);
            const float v = decay * dampingStateB - 0.5f * b;
            decayAllPassB.write (v);
            delayB2.write (b + 0.5f * v);
            tankOutputB = tankTaps[tapB2].read (delayB2);
        }

        outL = 0.6f * (tankTaps[tapOutL1].read (delayB1) + tankTaps[tapOutL2].read (delayB1)
                       - tankTaps[tapOutL3].read (delayB2) + tankTaps[tapOutL4].read (delayA1)
                       - tankTaps[tapOutL5].read (delayA2));
        outR = 0.6f * (tankTaps[tapOutR1].read (delayA1) + tankTaps[tapOutR2].read (delayA1)
                       - tankTaps[tapOutR3].read (delayA2) + tankTaps[tapOutR4].read (delayB1)
                       - tankTaps[tapOutR5].read (delayB2));
    }

    // Taps for the tank lengths (samples at the reference rate) scaled to this rate and size.
    void updateTankTaps (float size) noexcept
    {
        const float r = rateRatio;
        const auto tap = [r, size] (const DelayLine& line, float length) { return FixedCubicTap::at (line, (r * length) * size); };
        tankTaps[tapA1] = tap (delayA1, 4453.0f);
        tankTaps[tapA2Decay] = tap (decayAllPassA, 1800.0f);
        tankTaps[tapA2] = tap (delayA2, 3720.0f);
        tankTaps[tapB1] = tap (delayB1, 4217.0f);
        tankTaps[tapB2Decay] = tap (decayAllPassB, 2656.0f);
        tankTaps[tapB2] = tap (delayB2, 3163.0f);
        tankTaps[tapOutL1] = tap (delayB1, 266.0f);
        tankTaps[tapOutL2] = tap (delayB1, 2974.0f);
        tankTaps[tapOutL3] = tap (delayB2, 1996.0f);
        tankTaps[tapOutL4] = tap (delayA1, 1990.0f);
        tankTaps[tapOutL5] = tap (delayA2, 187.0f);
        tankTaps[tapOutR1] = tap (delayA1, 3627.0f);
        tankTaps[tapOutR2] = tap (delayA1, 353.0f);
        tankTaps[tapOutR3] = tap (delayA2, 2673.0f);
        tankTaps[tapOutR4] = tap (delayB1, 2111.0f);
        tankTaps[tapOutR5] = tap (delayB2, 335.0f);
        modulatedLengthA = (r * 672.0f) * size;
        modulatedLengthB = (r * 908.0f) * size;
        tappedSize = size;
    }
};
} // namespace tsl
