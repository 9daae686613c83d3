#include "dsp/SpringTank.h"
#include "../../support/SignalTools.h"

#include <gtest/gtest.h>

using namespace tsl;

namespace
{
struct TankOutput
{
    std::vector<float> a, b;
};

TankOutput runTank (SpringTank& tank, const std::vector<float>& input, float decay, float damping, float chirp)
{
    // As inside a processor's block: a dying tail must not crawl through denormals.
    juce::ScopedNoDenormals noDenormals;
    TankOutput out { std::vector<float> (input.size()), std::vector<float> (input.size()) };
    for (size_t n = 0; n < input.size(); ++n)
        tank.process (input[n], decay, damping, chirp, out.a[n], out.b[n]);
    return out;
}

size_t firstNonZero (const std::vector<float>& x)
{
    for (size_t n = 0; n < x.size(); ++n)
        if (x[n] != 0.0f)
            return n;
    return x.size();
}

// Lag of the largest (sign > 0) or most negative (sign < 0) correlation of x with the template.
int extremeLag (const std::vector<float>& x, const std::vector<float>& shape, int sign)
{
    int best = 0;
    double bestValue = -1.0e300;
    for (size_t lag = 0; lag + shape.size() <= x.size(); ++lag)
    {
        double sum = 0.0;
        for (size_t i = 0; i < shape.size(); ++i)
            sum += static_cast<double> (x[lag + i]) * shape[i];
        if (sign * sum > bestValue)
        {
            bestValue = sign * sum;
            best = static_cast<int> (lag);
        }
    }
    return best;
}
} // namespace

TEST (SpringTank, SilenceGivesExactlyZeroFromPrepareAndAfterReset)
{
    SpringTank tank;
    tank.prepare (44100.0);
    const std::vector<float> silence (44100, 0.0f);
    auto out = runTank (tank, silence, 0.94f, 0.7f, 0.92f);
    EXPECT_EQ (test::peak (out.a), 0.0);
    EXPECT_EQ (test::peak (out.b), 0.0);

    runTank (tank, test::makeNoise (4410, 0.8), 0.94f, 0.7f, 0.92f);
    tank.reset();
    out = runTank (tank, silence, 0.94f, 0.7f, 0.92f);
    EXPECT_EQ (test::peak (out.a), 0.0);
    EXPECT_EQ (test::peak (out.b), 0.0);
}

TEST (SpringTank, EachSpringArrivesAtItsLengthScaledByRateAndChirp)
{
    // With no feedback each spring carries the dispersed impulse once. Spring 0 alone reaches
    // both outputs equally, so the outputs part only when spring 1 arrives; the shape of spring 0's
    // arrival, matched against the difference of the outputs, finds springs 1 (+) and 2 (-).
    struct Case { double rate; float chirp; };
    for (const auto& c : { Case { 48000.0, 0.45f }, Case { 96000.0, 0.92f }, Case { 8000.0, 0.45f }, Case { 44100.0, 0.92f } })
    {
        const double scale = c.rate / 48000.0 * (0.3 * c.chirp + 0.85);
        const double expected[3] = { 1693.0 * scale, 2141.0 * scale, 2617.0 * scale };

        SpringTank tank;
        tank.prepare (c.rate);
        std::vector<float> impulse (static_cast<size_t> (expected[2] * 1.6), 0.0f);
        impulse[0] = 0.5f;
        const auto out = runTank (tank, impulse, 0.0f, 1.0f, c.chirp);

        const auto onset0 = static_cast<double> (firstNonZero (out.a));
        EXPECT_NEAR (onset0, expected[0] - 1.0, 1.0) << c.rate << " Hz, chirp " << c.chirp;

        std::vector<float> difference (out.a.size());
        for (size_t n = 0; n < difference.size(); ++n)
            difference[n] = out.b[n] - out.a[n];
        EXPECT_NEAR (static_cast<double> (firstNonZero (difference)), expected[1] - 1.0, 1.0) << c.rate << " Hz";

        const auto shapeLength = static_cast<size_t> (0.5 * (expected[1] - expected[0]));
        const std::vector<float> shape (out.a.begin() + static_cast<std::ptrdiff_t> (onset0),
                                        out.a.begin() + static_cast<std::ptrdiff_t> (onset0 + shapeLength));
        EXPECT_NEAR (extremeLag (difference, shape, +1) - onset0, expected[1] - expected[0], 2.0) << c.rate << " Hz";
        EXPECT_NEAR (extremeLag (difference, shape, -1) - onset0, expected[2] - expected[0], 2.0) << c.rate << " Hz";
    }
}

TEST (SpringTank, TailIsBoundedAtAnyDecayAndDiesAwayAtTheLongestItIsUsedFor)
{
    // Loud noise, then silence. Each spring holds at most 1 in magnitude and its cubic read can
    // overshoot that by a quarter, so an output never exceeds 1.25 x (0.5 + 0.45 + 0.5); at the
    // top decay that a model uses the tail still falls 60 dB.
    const double fs = 48000.0;
    const auto input = test::afterSilence (test::makeNoise (24000, 4.0), 0, static_cast<size_t> (12.0 * fs));
    for (const float decay : { 0.94f, 3.0f })
    {
        SpringTank tank;
        tank.prepare (fs);
        const auto out = runTank (tank, input, decay, 0.71f, 0.92f);
        EXPECT_LE (test::peak (out.a), 1.45 * 1.25) << decay;
        EXPECT_LE (test::peak (out.b), 1.45 * 1.25) << decay;
        if (decay < 1.0f)
        {
            const double seconds = test::decaySeconds (out.a, fs, 24000);
            EXPECT_GT (seconds, 1.0);
            EXPECT_LT (seconds, 8.0);
        }
    }
}
