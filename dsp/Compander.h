#pragma once

#include <algorithm>
#include <cmath>

namespace tsl
{
// NE570-style compander around a bucket-brigade line: the compressor lifts quiet signals before
// the line, the expander lowers them again after it, which pushes the line's noise down. The two
// halves follow their own inputs with identical envelope followers (4 ms attack, 35 ms release).
//
// The expander is the exact inverse of the compressor's steady-state law, with matching clamps,
// so the pair is transparent for steady signals: a level that the compressor turned into e_c
// comes out of it at e_e = e_c / sqrt(e_c + 0.015); the expander recovers e_c from e_e and applies
// sqrt(e_c + 0.015). Anything less than complementary would change the loop gain of the delays
// that wrap a feedback path around the pair.
struct Compander
{
    double attackCoeff = 0.99;
    double releaseCoeff = 0.999;
    double compressEnvelope = 0.02;
    double expandEnvelope = 0.02;

    static constexpr double offset = 0.015;
    static constexpr double minCompressGain = 0.35;
    static constexpr double maxCompressGain = 3.5;

    void prepare (double sampleRate) noexcept
    {
        const double fs = sampleRate > 8000.0 ? sampleRate : 8000.0; // a NaN rate also gives 8000
        attackCoeff = std::exp (-1.0 / (0.004 * fs));
        releaseCoeff = std::exp (-1.0 / (0.035 * fs));
        reset();
    }

    void reset() noexcept { compressEnvelope = expandEnvelope = 0.02; }

    inline double compress (double x) noexcept
    {
        follow (compressEnvelope, x);
        // max with the offset first, so that a non-finite envelope gives the offset itself.
        const double s = std::sqrt (std::max (offset, compressEnvelope + offset));
        return x * std::clamp (1.0 / s, minCompressGain, maxCompressGain);
    }

    inline double expand (double y) noexcept
    {
        follow (expandEnvelope, y);
        const double e = expandEnvelope;
        const double compressedLevel = 0.5 * (e * e + e * std::sqrt (e * e + 4.0 * offset));
        const double s = std::sqrt (std::max (offset, compressedLevel + offset));
        return y * std::clamp (s, 1.0 / maxCompressGain, 1.0 / minCompressGain);
    }

private:
    inline void follow (double& envelope, double v) const noexcept
    {
        const double a = std::abs (v);
        const double c = a > envelope ? attackCoeff : releaseCoeff;
        envelope = c * envelope + (1.0 - c) * a;
    }
};
} // namespace tsl
