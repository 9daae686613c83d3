#include "dsp/PlateTank.h"
#include "../../support/SignalTools.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

using namespace tsl;

namespace
{
struct TankSettings
{
    float decay = 0.5f, size = 1.0f, damping = 1.0f, modDepth = 0.0f;
    bool trueStereo = false;
};

using StereoOut = std::array<std::vector<float>, 2>;

// A freshly prepared tank's response to an impulse of the given weight on each input.
StereoOut impulseResponse (double rate, const TankSettings& s, float left, float right, int length)
{
    PlateTank tank;
    tank.prepare (rate);
    StereoOut out { std::vector<float> (static_cast<size_t> (length)), std::vector<float> (static_cast<size_t> (length)) };
    for (int n = 0; n < length; ++n)
    {
        const float gate = n == 0 ? 1.0f : 0.0f;
        tank.process (left * gate, right * gate, s.decay, s.size, s.damping, s.modDepth, s.trueStereo,
                      out[0][static_cast<size_t> (n)], out[1][static_cast<size_t> (n)]);
    }
    return out;
}

// Left output for an impulse fed into tank half B alone, from the part of the signal that went
// through one decay multiplication (the decay all-pass of half B and its second long delay).
// Both are built from responses that the inputs can produce: the true-stereo pair minus 0.65 of
// the diffused sum leaves each side's own 35 %, and an opposite pair has no diffused sum at all;
// the terms odd in the decay gain are half the difference between +decay and -decay.
std::vector<float> halfBDecayPath (double rate, float size, int length)
{
    std::vector<double> odd (static_cast<size_t> (length), 0.0);
    for (float sign : { 1.0f, -1.0f })
    {
        TankSettings stereo { 0.1f * sign, size, 1.0f, 0.0f, true };
        TankSettings mono = stereo;
        mono.trueStereo = false;
        const auto both = impulseResponse (rate, stereo, 1.0f, 1.0f, length);
        const auto diffusedOnly = impulseResponse (rate, mono, 1.0f, 1.0f, length);
        const auto opposite = impulseResponse (rate, stereo, 1.0f, -1.0f, length);
        for (size_t n = 0; n < odd.size(); ++n)
            odd[n] += sign * (both[0][n] - 0.65 * diffusedOnly[0][n] - opposite[0][n]) / 0.7;
    }
    std::vector<float> out (odd.size());
    for (size_t n = 0; n < odd.size(); ++n)
        out[n] = static_cast<float> (0.5 * odd[n]);
    return out;
}

size_t loudestIn (const std::vector<float>& x, double from, double to)
{
    size_t best = static_cast<size_t> (std::max (0.0, std::ceil (from)));
    for (size_t n = best; n < x.size() && static_cast<double> (n) <= to; ++n)
        if (std::abs (x[n]) > std::abs (x[best]))
            best = n;
    return best;
}
} // namespace

TEST (PlateTank, SilenceStaysExactlyZeroAndResetSilencesTheTailAtOnce)
{
    PlateTank tank;
    tank.prepare (48000.0);
    float l = 1.0f, r = 1.0f;
    for (int n = 0; n < 4800; ++n)
    {
        tank.process (0.0f, 0.0f, 0.96f, 1.5f, 0.5f, 1.0f, true, l, r);
        ASSERT_EQ (l, 0.0f);
        ASSERT_EQ (r, 0.0f);
    }

    const auto noise = test::makeNoise (4800);
    double energy = 0.0;
    for (float v : noise)
    {
        tank.process (v, -0.5f * v, 0.9f, 1.0f, 0.5f, 1.0f, false, l, r);
        energy += static_cast<double> (l) * l;
    }
    ASSERT_GT (energy, 1.0);

    tank.reset();
    for (int n = 0; n < 20000; ++n)
    {
        tank.process (0.0f, 0.0f, 0.9f, 1.0f, 0.5f, 1.0f, false, l, r);
        ASSERT_EQ (l, 0.0f) << n;
        ASSERT_EQ (r, 0.0f) << n;
    }
}

TEST (PlateTank, MonoRoutingHearsOnlyTheSumWhileTrueStereoFeedsEachSideToItsHalf)
{
    TankSettings mono;
    const auto fromLeft = impulseResponse (48000.0, mono, 1.0f, 0.0f, 30000);
    const auto fromRight = impulseResponse (48000.0, mono, 0.0f, 1.0f, 30000);
    EXPECT_GT (test::rms (fromLeft[0]), 1.0e-3);
    EXPECT_EQ (fromLeft[0], fromRight[0]);
    EXPECT_EQ (fromLeft[1], fromRight[1]);

    TankSettings stereo;
    stereo.trueStereo = true;
    const auto stereoLeft = impulseResponse (48000.0, stereo, 1.0f, 0.0f, 30000);
    const auto stereoRight = impulseResponse (48000.0, stereo, 0.0f, 1.0f, 30000);
    EXPECT_NE (stereoLeft[0], stereoRight[0]);
    EXPECT_NE (stereoLeft[1], stereoRight[1]);
}

TEST (PlateTank, ModulationDepthZeroMakesTheTankTimeInvariant)
{
    // The LFOs run on regardless; only their depth decides whether the tank's lengths move.
    for (float depth : { 0.0f, 1.0f })
    {
        PlateTank tank;
        tank.prepare (48000.0);
        std::vector<float> first, later;
        float l = 0.0f, r = 0.0f;
        for (int n = 0; n < 2 * 24000; ++n)
        {
            if (n == 24000)
                tank.reset();
            const float in = (n % 24000) == 0 ? 1.0f : 0.0f;
            tank.process (in, in, 0.7f, 1.0f, 0.6f, depth, false, l, r);
            (n < 24000 ? first : later).push_back (l);
        }
        EXPECT_GT (test::rms (first), 1.0e-3);
        if (depth == 0.0f)
            EXPECT_EQ (first, later);
        else
            EXPECT_NE (first, later);
    }
}

// Half B's modulated all-pass and decay all-pass recirculate their input after their own
// lengths, 908 and 2656 samples at 29761 Hz times the rate ratio and the size. The decay-path
// response shows both as echoes of its first arrival. Every rate must give the full lengths at
// the largest size, whatever power of two its lines were rounded to.
TEST (PlateTank, HalfBAllPassesKeepTheirFullLengthsAtEveryRateAndSize)
{
    struct Case { double rate; float size; };
    for (const auto& c : { Case { 29761.0, 1.0f }, Case { 8000.0, 1.5f }, Case { 16000.0, 1.5f }, Case { 22050.0, 1.5f },
                           Case { 32000.0, 1.5f }, Case { 44100.0, 1.5f }, Case { 48000.0, 1.5f }, Case { 96000.0, 1.5f },
                           Case { 192000.0, 1.5f }, Case { 48000.0, 0.5f } })
    {
        const double scale = c.rate / 29761.0 * c.size;
        const double modulatedLength = 908.0 * scale, decayLength = 2656.0 * scale;
        const int length = static_cast<int> ((4217.0 + 1996.0 + 2656.0) * scale) + 2000;
        const auto y = halfBDecayPath (c.rate, c.size, length);

        const double loudest = test::peak (y);
        ASSERT_GT (loudest, 1.0e-3) << c.rate;
        size_t first = 0;
        while (std::abs (y[first]) < 0.2 * loudest)
            ++first;
        first = loudestIn (y, static_cast<double> (first), static_cast<double> (first) + 4.0);

        // Narrow windows: the neighbouring echoes of the two recirculations lie further away.
        const double window = 0.04 * modulatedLength;
        const auto at = [&] (double offset)
        {
            const double expected = static_cast<double> (first) + offset;
            return static_cast<double> (loudestIn (y, expected - window, expected + window)) - static_cast<double> (first);
        };
        EXPECT_NEAR (at (modulatedLength), modulatedLength, 1.5) << c.rate << " Hz, size " << c.size;
        EXPECT_NEAR (at (decayLength), decayLength, 1.5) << c.rate << " Hz, size " << c.size;
    }
}
