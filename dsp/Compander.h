#pragma once

#include <algorithm>
#include <cmath>

namespace tsl
{
// NE570-style compander around a bucket-brigade line: the compressor lifts quiet signals before
// the line, the expander lowers them again after it, which pushes the line's noise down. The two
// halves use identical envelope followers (4 ms attack, 35 ms release).
//
// Between its bounds the expander is the exact inverse of the compressor, sample by sample: its
// gain sqrt(e + 0.015) comes from the envelope e of what it puts out, where the compressor's
// 1 / sqrt(e + 0.015) comes from the envelope of what it takes in. Anything less than
// complementary would change the loop gain of the delays that wrap a feedback path around the
// pair. The two halves' bounds are not reciprocal: the expander's floor of 0.25 and ceiling of
// 2.2 sit below the compressor's 1 / 3.5 and 1 / 0.35, so a very quiet signal comes through the
// pair at 3.5 x 0.25 = 0.875 and a very loud one at 0.35 x 2.2 = 0.77. The pair's gain is thus
// never above unity, only below it at the extremes.
struct Compander
{
    double attackCoeff = 0.99;
    double releaseCoeff = 0.999;
    double compressEnvelope = 0.02;
    double expandEnvelope = 0.02;

    static constexpr double offset = 0.015;
    static constexpr double minCompressGain = 0.35;
    static constexpr double maxCompressGain = 3.5;
    static constexpr double minExpandGain = 0.25;
    static constexpr double maxExpandGain = 2.2;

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

    // The expander's follower listens to the expander's own output, with the compressor's
    // coefficients and law, and the gain for each sample is solved together with that sample's
    // envelope step. A compressed signal that reaches it unchanged therefore comes out exactly as
    // it went into the compressor, transients included, wherever neither half is at a bound; a
    // follower on the line's output would restore only steady levels, and the mismatch on every
    // attack and release let a delay's loop gain creep above its setting for bursty repeats.
    inline double expand (double y) noexcept
    {
        const double magnitude = std::abs (y);
        const double squared = magnitude * magnitude;
        for (const double c : { attackCoeff, releaseCoeff })
        {
            const double k = 1.0 - c;
            // max with the offset first, so that a non-finite envelope gives the offset itself.
            const double base = std::max (offset, c * expandEnvelope + offset);
            // The output magnitude a satisfies a = |y| sqrt (base + k a).
            const double a = 0.5 * (squared * k + std::sqrt (squared * squared * k * k + 4.0 * squared * base));
            const double unclamped = magnitude > 0.0 ? a / magnitude : std::sqrt (base);
            const double gain = std::clamp (unclamped, minExpandGain, maxExpandGain);
            const double out = magnitude * gain;
            // Attack while the output rises above the envelope, as the compressor decides on its input.
            if (c == releaseCoeff || out > expandEnvelope)
            {
                expandEnvelope = c * expandEnvelope + k * out;
                return y * gain;
            }
        }
        return y;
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
