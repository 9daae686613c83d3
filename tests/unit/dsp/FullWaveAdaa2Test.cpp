#include "dsp/FullWaveAdaa2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using tsl::FullWaveAdaa2;

std::vector<double> rectify (const std::vector<double>& input)
{
    FullWaveAdaa2 r;
    std::vector<double> out;
    for (double x : input)
        out.push_back (r.process (x));
    return out;
}

TEST (FullWaveAdaa2, KnownSequencesFromRest)
{
    struct Case
    {
        std::vector<double> input, expected;
    };
    const std::vector<Case> cases = {
        // On one side of zero |x| is linear: each output is the mean of the last three inputs
        // (weights 1/6, 2/3, 1/6), whichever polarity.
        { { 0.1, 0.2, 0.3, 0.4 }, { 1.0 / 30.0, 0.1, 0.2, 0.3 } },
        { { -0.1, -0.2, -0.3, -0.4 }, { 1.0 / 30.0, 0.1, 0.2, 0.3 } },
        // A constant settles on |c| from the third sample (the two folded fallbacks included).
        { { -0.5, -0.5, -0.5, -0.5 }, { 1.0 / 6.0, 1.0 / 3.0, 0.5, 0.5 } },
        { { 0.0, 0.0, 0.0 }, { 0.0, 0.0, 0.0 } },
    };

    for (const auto& c : cases)
    {
        const auto out = rectify (c.input);
        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_NEAR (out[i], c.expected[i], 1e-12) << "sample " << i << " of a case starting " << c.input[0];
    }
}

TEST (FullWaveAdaa2, CrossingZeroAveragesTheFoldedSegment)
{
    // From -1 to 1 and back: the mean of |x| over a segment that crosses zero symmetrically is
    // half its end value, so the output stays well below the naive corners and never negative.
    const auto out = rectify ({ -1.0, 1.0, -1.0, 1.0, -1.0, 1.0 });
    for (size_t i = 2; i < out.size(); ++i)
    {
        EXPECT_GE (out[i], 0.0);
        EXPECT_NEAR (out[i], 0.5, 1e-12) << i;
    }
}

// Power that a 4.7 kHz sine rectified at 48 kHz puts outside its true harmonics (0, 9.4 and
// 18.8 kHz): aliasing, relative to the power in the harmonics.
double aliasingRatio (const std::vector<double>& y)
{
    const double n = static_cast<double> (y.size());
    auto line = [&y, n] (double frequency)
    {
        double re = 0.0, im = 0.0;
        for (size_t i = 0; i < y.size(); ++i)
        {
            const double phase = 2.0 * M_PI * frequency * static_cast<double> (i) / 48000.0;
            re += y[i] * std::cos (phase);
            im += y[i] * std::sin (phase);
        }
        return (re * re + im * im) / (n * n); // power of the component at this frequency (one side)
    };

    double total = 0.0, mean = 0.0;
    for (double v : y)
    {
        total += v * v;
        mean += v;
    }
    total /= n;
    mean /= n;
    const double harmonics = mean * mean + 2.0 * (line (9400.0) + line (18800.0));
    return (total - harmonics) / harmonics;
}

TEST (FullWaveAdaa2, AliasesFarLessThanTheNaiveRectifier)
{
    std::vector<double> input;
    for (int i = 0; i < 48000; ++i)
        input.push_back (std::sin (2.0 * M_PI * 4700.0 * i / 48000.0));

    std::vector<double> naive;
    for (double x : input)
        naive.push_back (std::abs (x));
    auto smooth = rectify (input);
    smooth.erase (smooth.begin(), smooth.begin() + 2); // start-up samples
    naive.resize (smooth.size());

    const double naiveDb = 10.0 * std::log10 (aliasingRatio (naive));
    const double smoothDb = 10.0 * std::log10 (aliasingRatio (smooth));
    EXPECT_LT (smoothDb, naiveDb - 10.0) << "naive " << naiveDb << " dB, anti-aliased " << smoothDb << " dB";
}
} // namespace
