#include "models/time/TslCE2Processor.h"
#include "../../support/SignalTools.h"

#include <gtest/gtest.h>

using namespace tsl;

namespace
{
constexpr double fs = 48000.0;

std::unique_ptr<TslCE2Processor> makeCE2 (test::Settings settings)
{
    settings.insert (settings.begin(), { { "mix", 100.0f } });
    return test::makePrepared<TslCE2Processor> (settings, fs);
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
