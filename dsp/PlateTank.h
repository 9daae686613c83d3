#pragma once

#include "dsp/DelayLine.h"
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

    double sampleRate = 48000.0;
    DelayLine inputDiffusers[4];
    DelayLine modulatedAllPassA, modulatedAllPassB;
    DelayLine decayAllPassA, decayAllPassB;
    DelayLine delayA1, delayA2, delayB1, delayB2;
    float dampingStateA = 0.0f, dampingStateB = 0.0f;
    float tankOutputA = 0.0f, tankOutputB = 0.0f;
    LfoPhase lfoA, lfoB;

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
        const auto r = static_cast<float> (sampleRate / referenceRate);
        const auto tankRead = [r, size] (const DelayLine& line, float length) { return line.readCubic ((r * length) * size); };

        // Input diffusion.
        static constexpr float diffuserLengths[4] = { 142.0f, 107.0f, 379.0f, 277.0f };
        static constexpr float diffuserGains[4] = { 0.75f, 0.75f, 0.625f, 0.625f };
        float x = 0.5f * (inL + inR);
        for (int i = 0; i < 4; ++i)
        {
            const float d = inputDiffusers[i].readCubic (r * diffuserLengths[i]);
            const float w = x - diffuserGains[i] * d;
            inputDiffusers[i].write (w);
            x = diffuserGains[i] * w + d;
        }
        const float diffused = x;

        const float inA = trueStereo ? 0.35f * inL + 0.65f * diffused : diffused;
        const float inB = trueStereo ? 0.35f * inR + 0.65f * diffused : diffused;

        const float excursion = r * 14.0f * modDepth;
        const float modulationA = static_cast<float> (std::sin (twoPi * lfoA.advance (0.85))) * excursion;
        const float modulationB = static_cast<float> (std::sin (twoPi * lfoB.advance (1.07))) * excursion;

        // Half A; it hears half B's output of the previous sample.
        {
            const float a = modulatedAllPassA.readCubic ((r * 672.0f) * size + modulationA);
            const float w = inA + decay * tankOutputB + 0.7f * a;
            modulatedAllPassA.write (w);
            delayA1.write (a - 0.7f * w);

            dampingStateA = dampingStateA + (tankRead (delayA1, 4453.0f) - dampingStateA) * damping;

            const float b = tankRead (decayAllPassA, 1800.0f);
            const float v = decay * dampingStateA - 0.5f * b;
            decayAllPassA.write (v);
            delayA2.write (b + 0.5f * v);
            tankOutputA = tankRead (delayA2, 3720.0f);
        }

        // Half B; it hears half A's output of this sample.
        {
            const float a = modulatedAllPassB.readCubic ((r * 908.0f) * size + modulationB);
            const float w = inB + decay * tankOutputA + 0.7f * a;
            modulatedAllPassB.write (w);
            delayB1.write (a - 0.7f * w);

            dampingStateB += (tankRead (delayB1, 4217.0f) - dampingStateB) * damping;

            const float b = tankRead (decayAllPassB, 2656.0f);
            const float v = decay * dampingStateB - 0.5f * b;
            decayAllPassB.write (v);
            delayB2.write (b + 0.5f * v);
            tankOutputB = tankRead (delayB2, 3163.0f);
        }

        outL = 0.6f * (tankRead (delayB1, 266.0f) + tankRead (delayB1, 2974.0f) - tankRead (delayB2, 1996.0f)
                       + tankRead (delayA1, 1990.0f) - tankRead (delayA2, 187.0f));
        outR = 0.6f * (tankRead (delayA1, 3627.0f) + tankRead (delayA1, 353.0f) - tankRead (delayA2, 2673.0f)
                       + tankRead (delayB1, 2111.0f) - tankRead (delayB2, 335.0f));
    }
};
} // namespace tsl
