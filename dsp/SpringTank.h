#pragma once

#include "dsp/DelayLine.h"
#include "dsp/FastTanh.h"

#include <cmath>

namespace tsl
{
// Spring reverberator: a chain of sixteen short all-passes whose dispersion makes the chirp of a
// real spring, feeding three recirculating springs of different lengths, each with a one-pole
// damping filter and a tanh in its feedback. The two outputs mix the springs with different
// signs, so a caller can use them as a stereo pair or average them. Lengths are at 48 kHz and
// scale with the rate; the chirp setting also stretches the springs. The caller owns the input
// conditioning and the output filtering.
struct SpringTank
{
    static constexpr int numDispersionStages = 16;
    static constexpr int numSprings = 3;
    // Spring lengths in samples at 48 kHz, before the chirp stretch.
    static constexpr float springLengths[numSprings] = { 1693.0f, 2141.0f, 2617.0f };

    double sampleRate = 48000.0;
    DelayLine dispersion[numDispersionStages];
    // The dispersion delays depend on the rate alone, so their reads are placed once in prepare.
    DelayLine::CubicTap dispersionTaps[numDispersionStages];
    DelayLine springs[numSprings];
    float dampingStates[numSprings] = { 0.0f, 0.0f, 0.0f };

    // Sizes every line for the rate (the springs hold 140 ms, enough for the longest stretch
    // any caller uses), then clears them. Allocates: call it from the owner's prepare only.
    void prepare (double rate)
    {
        sampleRate = rate > 8000.0 ? rate : 8000.0; // a NaN rate also gives 8000
        const auto r = static_cast<float> (sampleRate / 48000.0);
        for (int l = 0; l < numDispersionStages; ++l)
        {
            dispersion[l].setSize (DelayLine::samplesFor (0.008, sampleRate), 24);
            dispersionTaps[l] = dispersion[l].cubicTap ((static_cast<float> (l % 4) * 5.0f + 17.0f) * r);
        }
        for (auto& line : springs)
            line.setSize (DelayLine::samplesFor (0.14, sampleRate), 8);
        reset();
    }

    void reset() noexcept
    {
        for (auto& line : dispersion)
            line.clear();
        for (auto& line : springs)
            line.clear();
        for (auto& s : dampingStates)
            s = 0.0f;
    }

    // One sample. decay is the feedback gain, damping the one-pole coefficient (1 = none).
    inline void process (float x, float decay, float damping, float chirp, float& outA, float& outB) noexcept
    {
        const auto r = static_cast<float> (sampleRate / 48000.0);

        // A higher chirp means stronger dispersion (a steeper all-pass) and longer springs.
        float c = 0.16f * chirp + 0.62f;
        c = c < 0.55f ? 0.55f : (c > 0.8f ? 0.8f : c);

        // Each stage reads only its own line, so all reads can go first and the all-pass chain
        // then runs on values already at hand.
        float taps[numDispersionStages];
        for (int l = 0; l < numDispersionStages; ++l)
            taps[l] = dispersion[l].readCubic (dispersionTaps[l]);
        for (int l = 0; l < numDispersionStages; ++l)
        {
            const float w = x - taps[l] * c;
            dispersion[l].write (w);
            x = w * c + taps[l];
        }

        const float feedback = decay * 0.88f;
        const float drive = x * 0.55f;
        const float stretch = chirp * 0.3f + 0.85f;

        float y[numSprings];
        for (int i = 0; i < numSprings; ++i)
        {
            y[i] = springs[i].readCubic ((r * springLengths[i]) * stretch);
            dampingStates[i] += (y[i] - dampingStates[i]) * damping;
            // The tanh bounds what a spring holds to [-1, 1], so no decay setting can run away.
            springs[i].write (fastTanh ((dampingStates[i] * feedback + drive) * 1.12f));
        }

        outA = 0.0f;
        outA += 0.5f * y[0];
        outA += -0.45f * y[1];
        outA += 0.5f * y[2];
        outB = 0.0f;
        outB += 0.5f * y[0];
        outB += 0.5f * y[1];
        outB += -0.45f * y[2];
    }
};
} // namespace tsl
