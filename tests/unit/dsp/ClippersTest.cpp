#include "dsp/AsymTanhAdaa.h"
#include "dsp/HardClipAdaa2.h"
#include "dsp/KneeClipperAdaa.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace
{
using tsl::AsymTanhAdaa;
using tsl::HardClipAdaa2;
using tsl::KneeClipperAdaa;

template <typename Clipper>
std::vector<double> run (Clipper clipper, const std::vector<double>& input)
{
    std::vector<double> out;
    for (double x : input)
        out.push_back (clipper.process (x));
    return out;
}

AsymTanhAdaa asymTanh (double pos, double neg)
{
    AsymTanhAdaa c;
    c.posScale = pos;
    c.negScale = neg;
    return c;
}

KneeClipperAdaa knee (double p, double n, double k)
{
    KneeClipperAdaa c;
    c.posThreshold = p;
    c.negThreshold = n;
    c.knee = k;
    return c;
}

HardClipAdaa2 hardClip (double a)
{
    HardClipAdaa2 c;
    c.threshold = a;
    return c;
}

struct SequenceCase
{
    std::string name;
    std::function<std::vector<double> (const std::vector<double>&)> clipper;
    std::vector<double> input;
    std::vector<double> expected;
    double tolerance;
};

// Known input sequences with outputs worked out by hand from the shapes.
TEST (ClippersTest, KnownSequences)
{
    const double t07 = 0.7 * std::tanh (1.2 / 0.7);
    const double tNeg = -0.3 * std::tanh (1.2 / 0.3);
    const double kneeOut = 0.65 + 0.06 * std::tanh ((0.9 - 0.65) / 0.06);
    const double kneeNeg = -0.4 + 0.06 * std::tanh ((-0.9 + 0.4) / 0.06);

    const std::vector<SequenceCase> cases = {
        { "tanh: constant settles on f(c) from the second sample", [] (auto& in) { return run (asymTanh (0.7, 0.7), in); },
          { 1.2, 1.2, 1.2 }, { NAN, t07, t07 }, 1e-12 },
        { "tanh: negative side uses its own scale", [] (auto& in) { return run (asymTanh (0.7, 0.3), in); },
          { -1.2, -1.2, -1.2 }, { NAN, tNeg, tNeg }, 1e-12 },
        { "tanh: zero from rest is zero", [] (auto& in) { return run (asymTanh (0.7, 0.3), in); },
          { 0.0, 0.0 }, { 0.0, 0.0 }, 0.0 },
        { "knee: linear region gives the mean of two inputs", [] (auto& in) { return run (knee (0.65, 0.65, 0.06), in); },
          { 0.2, -0.3, 0.5, 0.6 }, { 0.1, -0.05, 0.1, 0.55 }, 1e-12 },
        { "knee: constant above the threshold settles on the knee", [] (auto& in) { return run (knee (0.65, 0.65, 0.06), in); },
          { 0.9, 0.9, 0.9 }, { NAN, kneeOut, kneeOut }, 1e-12 },
        { "knee: negative threshold applies below zero", [] (auto& in) { return run (knee (0.65, 0.4, 0.06), in); },
          { -0.9, -0.9 }, { NAN, kneeNeg }, 1e-12 },
        { "knee: zero from rest is zero", [] (auto& in) { return run (knee (0.65, 0.65, 0.06), in); },
          { 0.0 }, { 0.0 }, 0.0 },
        { "hard: constant 0.5 ramps in over three samples", [] (auto& in) { return run (hardClip (1.0), in); },
          { 0.5, 0.5, 0.5, 0.5 }, { 1.0 / 6.0, 1.0 / 3.0, 0.5, 0.5 }, 1e-12 },
        { "hard: linear ramp is the three-sample mean", [] (auto& in) { return run (hardClip (1.0), in); },
          { 0.1, 0.2, 0.3, 0.4 }, { 1.0 / 30.0, 0.1, 0.2, 0.3 }, 1e-12 },
        { "hard: step into clipping", [] (auto& in) { return run (hardClip (1.0), in); },
          { 0.0, 0.0, 10.0, 10.0, 10.0 }, { 0.0, 0.0, 0.9033, 0.9967, 1.0 }, 1e-4 },
        { "hard: lower threshold clips lower", [] (auto& in) { return run (hardClip (0.25), in); },
          { -3.0, -3.0, -3.0, -3.0 }, { NAN, NAN, -0.25, -0.25 }, 1e-12 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto out = c.clipper (c.input);
        ASSERT_EQ (out.size(), c.expected.size());
        for (size_t i = 0; i < out.size(); ++i)
        {
            if (! std::isnan (c.expected[i]))
            {
                EXPECT_NEAR (out[i], c.expected[i], c.tolerance) << "sample " << i;
            }
        }
    }
}

// The first-order clippers return the mean of their shape over the step between two inputs, so
// an error in an antiderivative branch shows up against a numerical average of the shape.
TEST (ClippersTest, FirstOrderOutputIsMeanOfShapeOverTheStep)
{
    std::mt19937 rng (7);
    std::uniform_real_distribution<double> dist (-3.0, 3.0);

    auto meanOfShape = [] (const auto& clipper, double a, double b) {
        const int steps = 4000;
        double sum = 0.0;
        for (int i = 0; i < steps; ++i)
            sum += clipper.shape (a + (b - a) * (i + 0.5) / steps);
        return sum / steps;
    };

    for (int trial = 0; trial < 200; ++trial)
    {
        const double a = dist (rng), b = dist (rng);
        if (std::abs (a - b) < 1e-3)
            continue;

        auto tanhClipper = asymTanh (0.7, 0.3);
        tanhClipper.process (a);
        EXPECT_NEAR (tanhClipper.process (b), meanOfShape (tanhClipper, a, b), 1e-6) << a << " -> " << b;

        auto kneeClipper = knee (0.5, 0.3, 0.1);
        kneeClipper.process (a);
        EXPECT_NEAR (kneeClipper.process (b), meanOfShape (kneeClipper, a, b), 1e-6) << a << " -> " << b;
    }
}

TEST (ClippersTest, TanhAntiderivativeIsContinuousAtZeroAndSaturates)
{
    const auto c = asymTanh (0.7, 0.3);
    EXPECT_NEAR (c.antiderivative (1e-12), 0.0, 1e-15);
    EXPECT_NEAR (c.antiderivative (-1e-12), 0.0, 1e-15);
    // Large inputs must not overflow the log-cosh term.
    auto big = asymTanh (0.7, 0.3);
    for (double x : { 500.0, 800.0, -800.0, -500.0 })
        EXPECT_TRUE (std::isfinite (big.process (x)));
    EXPECT_NEAR (run (asymTanh (0.7, 0.3), { 50.0, 50.0 })[1], 0.7, 1e-12);
    EXPECT_NEAR (run (asymTanh (0.7, 0.3), { -50.0, -50.0 })[1], -0.3, 1e-12);
}

TEST (ClippersTest, LogCoshMatchesItsDefinitionAndNeverOverflows)
{
    for (double z = -30.0; z <= 30.0; z += 0.37)
        EXPECT_NEAR (tsl::logCosh (z), std::log (std::cosh (z)), 1e-13 * std::max (1.0, std::abs (z))) << z;
    EXPECT_NEAR (tsl::logCosh (1.0e6), 1.0e6 - std::log (2.0), 1e-9);
    EXPECT_EQ (tsl::logCosh (0.0), 0.0);
}

// The tanh saturator reads its ln cosh from a table. Against the same step on the library's
// exponential and log1p its output moves by nothing audible (less than -100 dB of its peak), from
// quiet input to deep saturation and for steps just above the quotient's tolerance, where an
// antiderivative's error is magnified most. Scales as the time models' input stages set them.
TEST (ClippersTest, TanhSaturatorOnTheTableMatchesTheLibraryForm)
{
    struct LibraryTanh : AsymTanhAdaa
    {
        double antiderivative (double x) const noexcept
        {
            const double s = scaleFor (x);
            return s * s * tsl::logCosh (x / s);
        }
    };

    std::mt19937 rng (13);
    std::uniform_real_distribution<double> unit (-1.0, 1.0);
    for (const auto& [pos, neg] : { std::pair { 1.12, 0.86 }, { 1.3, 0.85 }, { 1.65, 1.45 }, { 1.05, 0.78 } })
        for (double level : { 0.01, 0.3, 1.0, 3.0, 30.0 })
        {
            AsymTanhAdaa table = asymTanh (pos, neg);
            LibraryTanh library;
            library.posScale = pos;
            library.negScale = neg;
            double peak = 0.0, worst = 0.0;
            for (int i = 0; i < 20000; ++i)
            {
                const double x = i % 3 == 0 ? table.x1 + 1.5e-5 : level * unit (rng);
                const double y = table.process (x);
                peak = std::max (peak, std::abs (y));
                worst = std::max (worst, std::abs (y - tsl::firstOrderAdaaStep (library, x)));
            }
            EXPECT_LT (worst, 1.0e-5 * peak) << pos << "/" << neg << " at level " << level;
        }
}

TEST (ClippersTest, HardClipStaysWithinThresholdForAnyInput)
{
    std::mt19937 rng (11);
    std::uniform_real_distribution<double> dist (-20.0, 20.0);
    auto c = hardClip (0.8);
    for (int i = 0; i < 20000; ++i)
    {
        // Mix large jumps with tiny steps so both the quotient and the fallback paths run.
        const double x = (i % 7 == 0) ? c.x1 + 1e-7 : dist (rng);
        const double y = c.process (x);
        ASSERT_LE (std::abs (y), 0.8 + 1e-9) << "sample " << i << " input " << x;
    }
}

// A shape change between samples must not let the stale history throw the output outside the
// range of either shape (it once produced a thump far above full scale downstream).
TEST (ClippersTest, ShapeChangeKeepsOutputWithinRange)
{
    const int n = 2000;
    auto input = [] (int i) { return 4.0 * std::sin (0.0123 * i) + 0.3; };

    double worst[3] = { 0.0, 0.0, 0.0 };
    AsymTanhAdaa tanhClipper = asymTanh (0.9, 0.9);
    KneeClipperAdaa kneeClipper = knee (0.9, 0.9, 0.1);
    HardClipAdaa2 hard = hardClip (0.9);

    for (int i = 0; i < n; ++i)
    {
        if (i % 97 == 0)
        {
            const bool small = (i / 97) % 2 == 1;
            const double s = small ? 0.05 : 0.9;
            tanhClipper.setShape (s, small ? 0.9 : 0.05);
            kneeClipper.setShape (s, small ? 0.9 : 0.05, small ? 0.01 : 0.2);
            hard.setThreshold (s);
        }
        const double x = input (i);
        worst[0] = std::max (worst[0], std::abs (tanhClipper.process (x)));
        worst[1] = std::max (worst[1], std::abs (kneeClipper.process (x)));
        worst[2] = std::max (worst[2], std::abs (hard.process (x)));
    }

    EXPECT_LE (worst[0], 0.9 + 1e-9);
    EXPECT_LE (worst[1], 0.9 + 0.2 + 1e-9);
    // Second-order differences near a slow peak cancel heavily; rounding reaches about 1e-7.
    EXPECT_LE (worst[2], 0.9 + 1e-6);
}
} // namespace
