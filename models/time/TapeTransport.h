#pragma once

#include "dsp/Biquad.h"
#include "dsp/DcBlocker.h"
#include "dsp/DelayLine.h"
#include "dsp/PairMath.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

// Mechanics shared by the tape echoes: the capstan motor that glides the delay time, wow and
// flutter that move the playback position, dropouts where the tape leaves the head, and heads
// that read the loop at fixed fractions of its length.
namespace tsl
{
// Capstan motor as a damped second-order follower of the delay setting: a knob change makes the
// pitch bend and overshoot the way a real tape transport does, instead of a jump.
struct TapeMotor
{
    double sampleInterval = 1.0 / 48000.0;
    double omega = 20.0;
    double damping = 0.68;
    double positionMs = 0.0;
    double velocity = 0.0;

    void prepare (double sampleRate, double naturalHz, double dampingRatio, double startMs) noexcept
    {
        constexpr double twoPi = 6.283185307179586476925286766559;
        sampleInterval = 1.0 / (sampleRate > 8000.0 ? sampleRate : 8000.0);
        omega = twoPi * naturalHz;
        damping = dampingRatio;
        positionMs = startMs;
        velocity = 0.0;
    }

    // One sample of semi-implicit Euler; returns the (unclamped) tape delay in ms.
    inline double step (double targetMs) noexcept
    {
        const double acceleration = (targetMs - positionMs) * omega * omega - 2.0 * damping * omega * velocity;
        velocity += acceleration * sampleInterval;
        positionMs += velocity * sampleInterval;
        return positionMs;
    }
};

// Speed variation of one tape model: sine wow and flutter, the right channel a fixed part of a
// cycle behind the left and optionally a little later.
struct TapeWobble
{
    double wowDepthMs = 0.0;
    double wowOffset = 0.0;
    double flutterDepthMs = 0.0;
    double flutterOffset = 0.0;
    double rightDelayMs = 0.0;

    // Full tape delay in samples for both channels (left, right), at least 8 samples.
    DoublePair delaySamples (double delayMs, double wowPhase, double flutterPhase, double sampleRate) const noexcept
    {
        const DoublePair right { 0.0, 1.0 };
        DoublePair pw = wowPhase + wowOffset * right;
        DoublePair pf = flutterPhase + flutterOffset * right;
        pw = pw >= 1.0 ? pw - 1.0 : pw;
        pf = pf >= 1.0 ? pf - 1.0 : pf;
        const DoublePair ms = delayMs + wowDepthMs * pairSinCycles (pw) + flutterDepthMs * pairSinCycles (pf) + rightDelayMs * right;
        return pairMax (ms * 0.001 * sampleRate, 8.0);
    }

    // The longest delay the modulation can add to a setting, for the tail estimate.
    double excursionMs() const noexcept { return std::abs (wowDepthMs) + std::abs (flutterDepthMs) + rightDelayMs; }
};

// Random loss of tape-to-head contact: a linear congruential draw every sample; a hit sets the
// dip, which then decays exponentially.
struct TapeDropout
{
    std::uint32_t noiseSeed = 0;
    double depth = 0.0;

    // The low 16 bits of the next draw (every value once in 65536 samples).
    inline std::uint32_t draw() noexcept
    {
        noiseSeed = noiseSeed * 1664525u + 1013904223u;
        return noiseSeed & 0xFFFFu;
    }

    // Tape gain for this sample after an optional hit.
    inline double gain (bool hit, double hitDepth, double decay) noexcept
    {
        if (hit)
            depth = hitDepth;
        depth *= decay;
        return 1.0 - depth;
    }
};

// Gain of the record head as the loop hears it, for the feedback to divide by, so that the
// repeat control is the gain of one pass round the loop whatever is recorded: the power that the
// loop carries on from what is written (the written signal through the loop's own low cut: its
// DC blocker and, where the model has one, its bass cut) over the power of the field. Below
// saturation the irreversible part of the head pulls the magnetisation towards the anhysteretic
// curve, which is steeper than the reversible slope, so the head expands: up to +8 dB at bias 0,
// more for square-ish waves than for sines. Divided by its small-signal gain alone, a loop grows
// at mid levels; so the measured ratio is used, though never below the small-signal gain, so
// that saturation still bounds a loop set above unity.
// - The low cut is the loop's own and sits on the written side only: remanent offsets and
//   sub-audio drift that the head leaves on the tape never come round again and must not count,
//   while every frequency the loop does carry counts, down to the DC blocker's corner, by as much
//   as the loop passes it.
// - Power rather than peaks: a DC blocker turns the square-ish waves the head favours into peaks
//   up to twice the read without adding power, and the head's memory turns such peaks into a
//   relaxation oscillation if the loop is scaled by them.
// - Each power passes two 20 ms smoothers in series. With one, the ratio ripples within each
//   cycle of a low note, in step with it, and the loud half of every cycle goes round a little
//   harder than the knob says: at 20 to 80 Hz that held a loop at 97 %. Two stages take the
//   ripple at 40 Hz down from a fifth to a twenty-fifth, and a rising level still takes over
//   within a few milliseconds, since each ratio is weighted by power.
struct TapeLoopGain
{
    static constexpr double smoothingSeconds = 0.02; // per stage
    static constexpr int historySize = 1024; // two passes of the longest loop

    double release = 0.9998;
    double fieldStage = 0.0, carriedStage = 0.0, inputStage = 0.0, heardStage = 0.0;
    double powerField = 0.0, powerCarried = 0.0, powerInput = 0.0, powerHeard = 0.0;
    DcBlocker blocker;
    Biquad lowCut; // the loop's own bass cut, where it has one (pass-through otherwise)
    Biquad playbackTone; // the rest of the playback's tone filters, for the governor (pass-through otherwise)
    bool twoStages = true;

    // Governor: the carried power once a hop over the last two passes, to compare them.
    std::array<double, historySize> history {};
    int historyIndex = 0;
    int hop = 1, hopCount = 0;
    double rate = 48000.0;
    double quietSamples = 0.0; // since the input last reached the tape
    double excess = 1.0;       // extra power divisor, 1 while every pass loses what the knob says

    void prepare (double sampleRate, double blockerHz, double longestLoopSeconds) noexcept
    {
        rate = sampleRate > 8000.0 ? sampleRate : 8000.0;
        release = std::exp (-1.0 / (smoothingSeconds * rate));
        blocker.setCutoff (blockerHz, rate);
        hop = std::max (1, static_cast<int> (std::ceil (longestLoopSeconds * rate / (historySize / 2 - 8))));
        clear();
    }

    // Follows a change of the loop's bass cut (its coefficients; the state stays).
    void setLowCut (const Biquad& loopLowCut) noexcept { takeCoefficients (lowCut, loopLowCut); }

    // Follows a change of the playback's tone filters that the governor listens through.
    void setPlaybackTone (const Biquad& tone) noexcept { takeCoefficients (playbackTone, tone); }

    void clear() noexcept
    {
        fieldStage = carriedStage = inputStage = heardStage = powerField = powerCarried = powerInput = powerHeard = 0.0;
        blocker.clearState();
        lowCut.clearState();
        playbackTone.clearState();
        history.fill (0.0);
        historyIndex = hopCount = 0;
        quietSamples = 0.0;
        excess = 1.0;
    }

    // One recorded sample: the field, the part of it that came from the input, what the head
    // wrote, the delay of one pass in samples and the knob's gain per pass.
    inline void followRecord (double field, double inputField, double written, double loopSamples, double knob) noexcept
    {
        const double carried = lowCut.process (blocker.process (written));
        const double heard = playbackTone.process (carried);
        if (twoStages)
        {
            smooth (fieldStage, field * field);
            smooth (carriedStage, carried * carried);
            smooth (inputStage, inputField * inputField);
            smooth (powerField, fieldStage);
            smooth (powerCarried, carriedStage);
            smooth (powerInput, inputStage);
        }
        else
        {
            smooth (powerField, field * field);
            smooth (powerCarried, carried * carried);
            smooth (powerInput, inputField * inputField);
        }
        smooth (heardStage, heard * heard);
        smooth (powerHeard, heardStage);
        if (++hopCount >= hop)
            govern (loopSamples, knob);
    }

    // Gain of one pass of two loops (the left and right channel) at once: the head as measured
    // (at least its small-signal gain) times the largest gain the playback can add at any
    // frequency, times what the governor adds.
    static DoublePair gainPair (const TapeLoopGain& a, const TapeLoopGain& b, double headSmallSignalGain, double playbackGain) noexcept
    {
        const DoublePair powerField { a.powerField, b.powerField }, powerCarried { a.powerCarried, b.powerCarried };
        const DoublePair excess { a.excess, b.excess };
        const auto field = powerField > 1.0e-18;
        const DoublePair fieldPower = field ? powerField : splat (1.0);
        const DoublePair headFloor = headSmallSignalGain * headSmallSignalGain * fieldPower;
        const DoublePair head = (field & (powerCarried > headFloor)) ? powerCarried : headFloor;
        return playbackGain * pairSqrt (head * excess / fieldPower);
    }

private:
    static void takeCoefficients (Biquad& follower, const Biquad& design) noexcept
    {
        follower.b0 = design.b0;
        follower.b1 = design.b1;
        follower.b2 = design.b2;
        follower.a1 = design.a1;
        follower.a2 = design.a2;
    }

    inline void smooth (double& mean, double value) const noexcept { mean = value + (mean - value) * release; }

    // Once a hop: with no input on the tape for two whole passes, the power carried over the last
    // pass against the pass before it, heard through the playback's tone filters as the echo is
    // (whole passes, so that a repeat smeared across its pass by the tape filters and wow still
    // counts in full). A pass that keeps more than the knob's
    // square raises the divisor by the excess, spread over the hops of one pass; one that keeps
    // clearly less lets it fall back towards 1 at half that pace, so that it does not swing back
    // within the pass it waits to see. With input on the tape, or nothing to compare, it eases
    // back over a second.
    void govern (double loopSamples, double knob) noexcept
    {
        hopCount = 0;
        history[static_cast<size_t> (historyIndex)] = powerHeard;
        const int hops = std::clamp (static_cast<int> (std::lround (loopSamples / hop)), 1, historySize / 2);
        double lastPass = 0.0, passBefore = 0.0;
        for (int k = 0; k < hops; ++k)
        {
            lastPass += history[static_cast<size_t> ((historyIndex - k + historySize) % historySize)];
            passBefore += history[static_cast<size_t> ((historyIndex - hops - k + historySize) % historySize)];
        }
        historyIndex = (historyIndex + 1) % historySize;

        quietSamples = powerInput > 1.0e-3 * powerField ? 0.0 : quietSamples + hop;
        const bool measurable = loopSamples > 0.0 && quietSamples > 2.0 * loopSamples + 8.0 * smoothingSeconds * rate
                                && passBefore > 1.0e-18 * hops;
        if (! measurable)
        {
            excess = 1.0 + (excess - 1.0) * std::exp (-hop / rate);
            return;
        }
        const double perPass = lastPass / passBefore / std::max (knob * knob, 1.0e-6);
        const double share = static_cast<double> (hop) / loopSamples;
        if (perPass > 1.0)
            excess *= std::pow (perPass, share);
        else if (perPass < clearLoss)
            excess *= std::pow (perPass / clearLoss, 0.5 * share);
        excess = std::clamp (excess, 1.0, 1.0e6);
    }

    // A pass that keeps less than the knob says by more than this (0.2 dB) lets the divisor ease.
    static constexpr double clearLoss = 0.955;
};

// Playback head positions as fractions of the full loop delay.
namespace tapeHeads
{
    constexpr double first = 0.333;
    constexpr double second = 0.667;
    constexpr double third = 1.0;

    inline float read (const DelayLine& tape, double fraction, double fullDelay) noexcept
    {
        return tape.readCubic (static_cast<float> (fraction * fullDelay));
    }
} // namespace tapeHeads
} // namespace tsl
