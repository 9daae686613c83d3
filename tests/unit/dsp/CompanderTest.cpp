#include "dsp/Compander.h"
#include "../../support/SignalTools.h"

#include <gtest/gtest.h>

using namespace tsl;

namespace
{
struct PairLevels
{
    double compressed; // amplitude between the halves
    double restored;   // amplitude after the expander
};

// A steady sine through compressor and expander in series, measured once both have settled.
PairLevels runSine (double amplitude, double frequency, double sampleRate)
{
    Compander c;
    c.prepare (sampleRate);
    const auto n = static_cast<size_t> (sampleRate);
    std::vector<float> mid (n), out (n);
    for (size_t i = 0; i < 2 * n; ++i)
    {
        const double x = amplitude * std::sin (2.0 * test::pi * frequency * static_cast<double> (i) / sampleRate);
        const double m = c.compress (x);
        const double y = c.expand (m);
        if (i >= n)
        {
            mid[i - n] = static_cast<float> (m);
            out[i - n] = static_cast<float> (y);
        }
    }
    return { test::toneAmplitude (mid, frequency, sampleRate), test::toneAmplitude (out, frequency, sampleRate) };
}
} // namespace

TEST (Compander, PairIsUnityBetweenItsBoundsAndLowerAtTheExtremes)
{
    // Quiet: the compressor at its ceiling of 3.5 and the expander at its floor of 0.25. Loud
    // beyond any line level: the compressor at its floor of 0.35 and the expander at its ceiling
    // of 2.2. In between the expander undoes the compressor exactly.
    struct Row { double amplitude; double pairGain; };
    for (const auto& r : { Row { 0.001, 0.875 }, Row { 0.01, 0.875 }, Row { 0.3, 1.0 }, Row { 1.0, 1.0 }, Row { 3.0, 1.0 }, Row { 20.0, 0.77 } })
        for (double fs : { 44100.0, 96000.0 })
            for (double hz : { 200.0, 1000.0, 5000.0 })
                EXPECT_NEAR (runSine (r.amplitude, hz, fs).restored / r.amplitude, r.pairGain, 1.0e-3)
                    << r.amplitude << ", " << hz << " Hz at " << fs;
}

TEST (Compander, CompressesTheLineLevelRange)
{
    // Quiet signals reach the line lifted by the full 3.5x; 0 dBFS comes out near its own level;
    // 40 dB of input range take well under 30 dB between the halves.
    const auto quiet = runSine (0.01, 1000.0, 48000.0);
    const auto loud = runSine (1.0, 1000.0, 48000.0);
    EXPECT_NEAR (quiet.compressed / 0.01, 3.5, 0.05);
    EXPECT_NEAR (loud.compressed, 1.0, 0.2);
    EXPECT_LT (test::toDb (loud.compressed / quiet.compressed), 30.0);
}

TEST (Compander, SilenceSettlesToTheQuietBounds)
{
    Compander c;
    c.prepare (48000.0);
    for (int i = 0; i < 48000; ++i)
    {
        c.compress (0.0);
        c.expand (0.0);
    }
    EXPECT_LT (c.compressEnvelope, 1.0e-6);
    EXPECT_NEAR (c.compress (1.0e-4) / 1.0e-4, 3.5, 1.0e-3);
    EXPECT_NEAR (c.expand (3.5e-4) / 3.5e-4, 0.25, 1.0e-3);

    // Reset restores the start envelopes and keeps the coefficients of the prepared rate.
    const double attack = c.attackCoeff;
    c.reset();
    EXPECT_EQ (c.compressEnvelope, 0.02);
    EXPECT_EQ (c.expandEnvelope, 0.02);
    EXPECT_EQ (c.attackCoeff, attack);
}

TEST (Compander, ANonFiniteEnvelopeParksBothGainsAtTheirQuietClamp)
{
    Compander c;
    c.prepare (48000.0);
    c.compress (std::nan (""));
    c.expand (std::nan (""));
    EXPECT_NEAR (c.compress (0.01), 0.035, 1.0e-15);
    EXPECT_NEAR (c.expand (0.035), 0.00875, 1.0e-15);
    c.reset();
    EXPECT_TRUE (std::isfinite (c.compress (0.1)));
}

TEST (Compander, RestoresBurstsSampleForSampleAndNeverAmplifies)
{
    // Level steps inside the working range: an expander that followed only steady levels would
    // overshoot on every attack, which a feedback loop around the pair turns into growth.
    // Both followers start where such a signal keeps them, clear of the bounds.
    Compander c;
    c.prepare (48000.0);
    c.compressEnvelope = c.expandEnvelope = 0.2;
    const auto noise = test::makeNoise (48000, 1.0, 5);
    double worst = 0.0;
    for (size_t n = 0; n < noise.size(); ++n)
    {
        const double x = ((n / 2400) % 2 == 0 ? 0.6 : 0.3) * noise[n];
        worst = std::max (worst, std::abs (c.expand (c.compress (x)) - x));
    }
    EXPECT_LT (worst, 1.0e-12);

    // Bursts from silence, quiet ones, and ones beyond any line level: wherever a half sits at a
    // bound the pair loses, never gains.
    c.reset();
    double largestGain = 0.0;
    for (size_t n = 0; n < noise.size(); ++n)
    {
        const double level[] = { 0.0, 0.6, 0.02, 0.0, 20.0, 0.1 };
        const double x = level[(n / 2400) % 6] * noise[n];
        if (std::abs (x) > 1.0e-9)
            largestGain = std::max (largestGain, std::abs (c.expand (c.compress (x)) / x));
        else
            c.expand (c.compress (x));
    }
    EXPECT_LE (largestGain, 1.0 + 1.0e-12);
}
