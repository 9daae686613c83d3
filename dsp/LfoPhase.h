#pragma once

namespace tsl
{
// Phase accumulator of a low-frequency oscillator, in [0, 1).
struct LfoPhase
{
    double sampleRate = 48000.0;
    double phase = 0.0;

    void prepare (double rate, double startPhase = 0.0) noexcept
    {
        sampleRate = rate > 8000.0 ? rate : 8000.0;
        phase = startPhase;
    }

    // Rate held within [0.01, 20] Hz (a NaN rate runs at the slowest), so no control value can
    // stop the sweep or make it skip more than a small fraction of a cycle per sample.
    inline double advance (double rate) noexcept
    {
        const double r = rate > 20.0 ? 20.0 : (rate >= 0.01 ? rate : 0.01);
        phase += r / sampleRate;
        if (phase >= 1.0)
            phase -= 1.0;
        return phase;
    }
};

// A phase moved on by `offset` of a cycle (offset in [0, 1)), wrapped once: the phase of a second
// channel that runs a fixed part of a cycle behind the first.
inline double shiftedPhase (double phase, double offset) noexcept
{
    const double p = phase + offset;
    return p >= 1.0 ? p - 1.0 : p;
}

// Strict triangle of a phase in [0, 1): -1 at 0, +1 at 0.5.
inline double triangleWave (double phase) noexcept
{
    return phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase;
}
} // namespace tsl
