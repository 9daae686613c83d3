#include "models/time/TslCE2Processor.h"
#include "../../support/SignalTools.h"

#include <gtest/gtest.h>

#include <complex>

using namespace tsl;

namespace
{
constexpr double fs = 48000.0;

std::unique_ptr<TslCE2Processor> makeCE2 (test::Settings settings)
{
    settings.insert (settings.begin(), { { "mix", 100.0f } });
    return test::makePrepared<TslCE2Processor> (settings, fs);
}

// Magnitude of the line's four-point Catmull-Rom read at a fractional position t.
double cubicReadMagnitude (double t, double frequency)
{
    const double w[4] = { 0.5 * (-t * t * t + 2.0 * t * t - t), 0.5 * (3.0 * t * t * t - 5.0 * t * t + 2.0),
                          0.5 * (-3.0 * t * t * t + 4.0 * t * t + t), 0.5 * (t * t * t - t * t) };
    std::complex<double> h = 0.0;
    for (int k = 0; k < 4; ++k)
        h += w[k] * std::polar (1.0, -2.0 * test::pi * frequency / fs * k);
    return std::abs (h);
}

double swingMs (const std::vector<double>& delays)
{
    const auto [lo, hi] = std::minmax_element (delays.begin(), delays.end());
    return (*hi - *lo) / fs * 1000.0;
}
} // namespace

TEST (CE2, FullDepthSweepsPlusMinus3Point4MsAtTheSetRate)
{
    for (float rate : { 0.3f, 1.0f, 3.5f })
    {
        auto p = makeCE2 ({ { "depth", 100.0f }, { "rate", rate } });
        const auto out = test::processSignalStereo (*p, test::makeSine (1000.0, fs, 8 * 48000, 0.3), 512);
        const auto left = test::demodulateDelay (out[0], 1000.0, fs, 4800);
        const auto right = test::demodulateDelay (out[1], 1000.0, fs, 4800);

        EXPECT_NEAR (swingMs (left), 6.8, 0.15) << rate;
        EXPECT_NEAR (test::cycleRate (left, 1000.0), rate, 0.02 * rate) << rate;
        // Stereo CE-2W: the right channel is at its shortest when the left is at its longest.
        EXPECT_LT (test::correlation (left, right), -0.99) << rate;
    }
}

TEST (CE2, StereoOffGivesBothChannelsTheSameSweep)
{
    auto p = makeCE2 ({ { "depth", 100.0f }, { "stereo", 0.0f } });
    const auto out = test::processSignalStereo (*p, test::makeSine (440.0, fs, 48000, 0.3), 512);
    EXPECT_GT (test::rms (out[0]), 0.05);
    EXPECT_EQ (out[0], out[1]);
}

TEST (CE2, DepthZeroIsAFixedDelayOf9Point8Ms)
{
    auto p = makeCE2 ({ { "depth", 0.0f } });
    const int lag = test::echoLag (*p, fs, 1000);
    // 470.4 samples plus the group delay of the shelves, the BBD filters and the DC blocker.
    EXPECT_GE (lag, 469);
    EXPECT_LE (lag, 480);

    auto q = makeCE2 ({ { "depth", 0.0f } });
    const auto delays = test::demodulateDelay (test::processSignal (*q, test::makeSine (1000.0, fs, 2 * 48000, 0.3), 512),
                                               1000.0, fs, 4800);
    EXPECT_LT (swingMs (delays), 0.01);
}

TEST (CE2, WarmChipSaturatesEarlier)
{
    // Hot input: the late chip's lower headroom squashes the wet signal more.
    const auto hot = test::makeSine (300.0, fs, 48000, 1.5);
    auto early = makeCE2 ({ { "depth", 0.0f }, { "chip", 0.0f } });
    auto late = makeCE2 ({ { "depth", 0.0f }, { "chip", 1.0f } });
    const double earlyLevel = test::rms (test::processSignal (*early, hot, 512), 24000);
    const double lateLevel = test::rms (test::processSignal (*late, hot, 512), 24000);
    EXPECT_LT (lateLevel, 0.75 * earlyLevel);
}

TEST (CE2, EmphasisPairAndBbdFiltersShapeTheSmallSignalResponse)
{
    // With the sweep stopped, the wet path is the pre-emphasis shelf, the two fixed BBD filters
    // and the de-emphasis shelf: +E dB at 1400 Hz before the line, -0.75 E at 1600 Hz after it,
    // with E running from 1.5 dB to 6 dB over "Mid Focus".

    for (float emph : { 0.0f, 5.0f, 10.0f })
    {
        const double e = 1.5 + 4.5 * emph * 0.1;
        Biquad pre, de;
        designHighShelf (pre, fs, 1400.0, 0.707, e);
        designHighShelf (de, fs, 1600.0, 0.707, -0.75 * e);
        for (double f : { 200.0, 1500.0, 4000.0, 8000.0 })
        {
            auto p = makeCE2 ({ { "depth", 0.0f }, { "emph", emph } });
            const double expected = test::biquadMagnitude (pre, f, fs) * test::biquadMagnitude (de, f, fs)
                                    * test::bbdFilterMagnitude (fs, 5000.0, 0.9, f) * test::bbdFilterMagnitude (fs, 5800.0, 0.85, f)
                                    * cubicReadMagnitude (0.4, f); // 9.8 ms is 470.4 samples
            EXPECT_NEAR (test::toDb (test::steadyGain (*p, f, 0.05, fs)), test::toDb (expected), 0.1)
                << "emph " << emph << " at " << f << " Hz";
        }
    }
}

TEST (CE2, HalfDepthSweepsHalfAsFar)
{
    auto p = makeCE2 ({ { "depth", 50.0f }, { "rate", 1.5f } });
    const auto out = test::processSignal (*p, test::makeSine (1000.0, fs, 5 * 48000, 0.3), 512);
    const auto delays = test::demodulateDelay (out, 1000.0, fs, 4800);
    EXPECT_NEAR (swingMs (delays), 3.4, 0.1);
    EXPECT_NEAR (test::cycleRate (delays, 1000.0), 1.5, 0.03);
}

TEST (CE2, EachChipClipsTheLineInputAtItsOwnHeadroom)
{
    // A loud low tone, where the shelves and filters are nearly flat: the fundamental that
    // comes out is that of H tanh (x / H), with H 1.35 for the early chip and 0.75 for the late.
    constexpr double f = 200.0, amplitude = 1.2;
    Biquad pre, de;
    designHighShelf (pre, fs, 1400.0, 0.707, 3.75);
    designHighShelf (de, fs, 1600.0, 0.707, -0.75 * 3.75);
    const double before = test::biquadMagnitude (pre, f, fs) * test::bbdFilterMagnitude (fs, 5000.0, 0.9, f);
    const double after = test::bbdFilterMagnitude (fs, 5800.0, 0.85, f) * test::biquadMagnitude (de, f, fs);

    for (const auto& [chip, headroom] : { std::pair { 0.0f, 1.35 }, std::pair { 1.0f, 0.75 } })
    {
        double fundamental = 0.0;
        constexpr int n = 4096;
        for (int i = 0; i < n; ++i)
        {
            const double s = std::sin (2.0 * test::pi * i / n);
            fundamental += headroom * std::tanh (amplitude * before * s / headroom) * s;
        }
        fundamental *= 2.0 / n;

        auto p = makeCE2 ({ { "depth", 0.0f }, { "emph", 5.0f }, { "chip", chip } });
        EXPECT_NEAR (test::toDb (test::steadyGain (*p, f, amplitude, fs)), test::toDb (fundamental * after / amplitude), 0.15)
            << "chip " << chip;
    }
}
