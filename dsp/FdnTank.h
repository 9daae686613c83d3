#pragma once

#include "dsp/DelayLine.h"
#include "dsp/FixedCubicTap.h"
#include "dsp/LfoPhase.h"

#include <cmath>

namespace tsl
{
// Hall reverberator: sparse early reflections (three weighted taps on each of two short input
// lines) and a late tail of eight modulated delay lines, each damped by a one-pole low-pass,
// scaled by the decay gain and mixed by an eight-point Walsh-Hadamard transform before it is
// fed back with the input. The normalised Hadamard matrix is orthogonal, so the loop loses
// energy only through the decay gain and the damping: any decay below 1 dies away.
//
// Lengths are samples at 48 kHz, scaled by the rate; the tail lengths also by the size factor.
// The owner conditions the input (filters, predelay) and blocks DC on the outputs.
struct FdnTank
{
    static constexpr int numLines = 8;

    // Mutually prime lengths, so that the lines' echoes never pile up on common multiples.
    static constexpr float tailLengths[numLines] = { 1087.0f, 1327.0f, 1559.0f, 1811.0f, 2081.0f, 2371.0f, 2677.0f, 2999.0f };

    // Peak excursion of each line's sweep at full modulation depth, in samples at 48 kHz.
    static constexpr float modulationSamples = 8.0f;

    // Line storage: room for the longest sized and swept read with a wide margin, at any rate.
    static constexpr double earlyLineSeconds = 0.12;
    static constexpr double tailLineSeconds = 0.24;

    double sampleRate = 48000.0;
    DelayLine earlyL, earlyR;
    DelayLine tail[numLines];
    float dampingState[numLines] = {};
    double sweepPhase[numLines] {}; // each line's sweep phase in [0, 1), as LfoPhase keeps it
    float rateRatio = 1.0f;           // sampleRate / 48000
    float scaledLengths[numLines] {}; // each tail length at this rate
    double lfoIncrement[numLines] {}; // phase step of each line's sweep per sample
    double stepSin[numLines] {}, stepCos[numLines] {};   // that step as a rotation
    double sweepSin[numLines] {}, sweepCos[numLines] {}; // each sweep's phasor
    static constexpr int realignInterval = 1024;
    // The early reflections' fixed taps: 211, 467 and 829 samples (at 48 kHz) for the left
    // output, 239, 509 and 887 for the right.
    FixedCubicTap earlyLeftFromL211, earlyLeftFromR467, earlyLeftFromL829;
    FixedCubicTap earlyRightFromR239, earlyRightFromL509, earlyRightFromR887;
    int samplesToRealign = 0;

    // Sweep rate of line k: each line moves at its own rate, so the lines never beat in step.
    static double lfoRate (int k) noexcept { return 0.32 + 0.11 * static_cast<double> (k); }

    void prepare (double rate)
    {
        constexpr double twoPi = 6.283185307179586476925286766559;
        sampleRate = rate > 8000.0 ? rate : 8000.0;
        rateRatio = static_cast<float> (sampleRate / 48000.0);
        earlyL.setSize (DelayLine::samplesFor (earlyLineSeconds, sampleRate), 8);
        earlyR.setSize (DelayLine::samplesFor (earlyLineSeconds, sampleRate), 8);
        for (int k = 0; k < numLines; ++k)
        {
            tail[k].setSize (DelayLine::samplesFor (tailLineSeconds, sampleRate), 8);
            // Start phases an eighth of a cycle apart.
            sweepPhase[k] = static_cast<double> (k) * 0.125;
            lfoIncrement[k] = lfoRate (k) / sampleRate;
            stepSin[k] = std::sin (twoPi * lfoIncrement[k]);
            stepCos[k] = std::cos (twoPi * lfoIncrement[k]);
            scaledLengths[k] = rateRatio * tailLengths[k];
        }
        earlyLeftFromL211 = FixedCubicTap::at (earlyL, rateRatio * 211.0f);
        earlyLeftFromR467 = FixedCubicTap::at (earlyR, rateRatio * 467.0f);
        earlyLeftFromL829 = FixedCubicTap::at (earlyL, rateRatio * 829.0f);
        earlyRightFromR239 = FixedCubicTap::at (earlyR, rateRatio * 239.0f);
        earlyRightFromL509 = FixedCubicTap::at (earlyL, rateRatio * 509.0f);
        earlyRightFromR887 = FixedCubicTap::at (earlyR, rateRatio * 887.0f);
        samplesToRealign = 0;
        reset();
    }

    // Silences the tank at once; the sweeps run on from where they are.
    void reset() noexcept
    {
        earlyL.clear();
        earlyR.clear();
        for (int k = 0; k < numLines; ++k)
        {
            tail[k].clear();
            dampingState[k] = 0.0f;
        }
    }

    // One stereo sample. decay: gain of each damped line before mixing (below 1); size: factor
    // on the tail lengths; damping: one-pole coefficient (1 = no damping); modDepth: 0..1;
    // erLevel: level of the early reflections in the output (the tail always receives them).
    inline void process (float inL, float inR, float decay, float size, float damping, float modDepth, float erLevel,
                         float& outL, float& outR) noexcept
    {
        constexpr double twoPi = 6.283185307179586476925286766559;

        earlyL.write (inL);
        earlyR.write (inR);
        const float erL = 0.28f * earlyLeftFromR467.read (earlyR) + 0.36f * earlyLeftFromL211.read (earlyL)
                          + 0.22f * earlyLeftFromL829.read (earlyL);
        const float erR = 0.36f * earlyRightFromR239.read (earlyR) + 0.28f * earlyRightFromL509.read (earlyL)
                          + 0.22f * earlyRightFromR887.read (earlyR);

        const float excursion = rateRatio * modulationSamples * modDepth;

        // The phasors are set back onto their phases now and then, so rounding never builds up.
        const bool realign = --samplesToRealign <= 0;
        if (realign)
            samplesToRealign = realignInterval;

        // The sweeps first, all lines side by side (nothing in them depends on another line),
        // then the reads.
        for (int k = 0; k < numLines; ++k)
        {
            // LfoPhase::advance with its increment worked out once in prepare.
            const double phase = sweepPhase[k] + lfoIncrement[k];
            sweepPhase[k] = phase >= 1.0 ? phase - 1.0 : phase;
        }
        for (int k = 0; k < numLines; ++k)
        {
            // sin (2 pi phase): the sweep's phasor turned on by one increment, which costs a few
            // multiplies instead of a sine call per line and sample. Kept apart from the phase's
            // wrap, this loop has no branch and the compiler turns two lines at a time.
            const double sine = sweepSin[k] * stepCos[k] + sweepCos[k] * stepSin[k];
            const double cosine = sweepCos[k] * stepCos[k] - sweepSin[k] * stepSin[k];
            sweepSin[k] = sine;
            sweepCos[k] = cosine;
        }
        if (realign)
            for (int k = 0; k < numLines; ++k)
            {
                sweepSin[k] = std::sin (twoPi * sweepPhase[k]);
                sweepCos[k] = std::cos (twoPi * sweepPhase[k]);
            }

        float delays[numLines];
        for (int k = 0; k < numLines; ++k)
            delays[k] = static_cast<float> (sweepSin[k]) * excursion + scaledLengths[k] * size;

        float v[numLines];
        for (int k = 0; k < numLines; ++k)
        {
            const float y = tail[k].readCubic (delays[k]);
            dampingState[k] += (y - dampingState[k]) * damping;
            v[k] = dampingState[k] * decay;
        }

        // Eight-point Walsh-Hadamard transform, its three butterfly stages written out.
        const auto butterfly = [&v] (int j, int h)
        {
            const float a = v[j], b = v[j + h];
            v[j] = a + b;
            v[j + h] = a - b;
        };
        butterfly (0, 1), butterfly (2, 1), butterfly (4, 1), butterfly (6, 1);
        butterfly (0, 2), butterfly (1, 2), butterfly (4, 2), butterfly (5, 2);
        butterfly (0, 4), butterfly (1, 4), butterfly (2, 4), butterfly (3, 4);
        for (auto& x : v)
            x *= 0.35355338f; // 1 / sqrt (8): keeps the mixing orthogonal

        const float injL = (erL * 0.4f + inL) * 0.35f;
        const float injR = (erR * 0.4f + inR) * 0.35f;
        for (int k = 0; k < numLines; ++k)
            tail[k].write ((k % 2 == 0 ? injL : injR) + v[k]);

        outL = (v[2] + v[0] - v[4] + v[6]) * 0.42f + erL * erLevel;
        outR = (v[1] - v[3] + v[5] + v[7]) * 0.42f + erR * erLevel;
    }

    // Longest time one pass through the tail can take at the given size, in seconds: the bound
    // that an owner's reported tail is computed from.
    static double longestLoopSeconds (double size) noexcept
    {
        return (static_cast<double> (tailLengths[numLines - 1]) * size + static_cast<double> (modulationSamples)) / 48000.0;
    }

    // Latest arrival of an early reflection after its input, in seconds.
    static constexpr double earlyReflectionSeconds = 887.0 / 48000.0;
};
} // namespace tsl
