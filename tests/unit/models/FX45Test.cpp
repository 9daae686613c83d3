#include "models/time/TslDODFX45Processor.h"
#include "dsp/BbdClockCutoff.h"
#include "dsp/BbdFilter.h"
#include "dsp/DcBlocker.h"
#include "../../support/SignalTools.h"

#include <gtest/gtest.h>

using namespace tsl;

namespace
{
using cplx = std::complex<double>;
constexpr double lineMs[5] = { 6.9, 13.3, 21.7, 32.1, 44.3 };

std::unique_ptr<TslDODFX45Processor> makeFX45 (test::Settings settings, double fs)
{
    settings.insert (settings.begin(), { { "kill_dry", 1.0f } });
    return test::makePrepared<TslDODFX45Processor> (settings, fs);
}

size_t firstNonZero (const std::vector<float>& x)
{
    for (size_t n = 0; n < x.size(); ++n)
        if (x[n] != 0.0f)
            return n;
    return x.size();
}

struct Voicing
{
    float sizePercent, decayPercent, colour;
    bool bright;
};

// Solves a x = b in place by Gaussian elimination with partial pivoting.
template <size_t N>
std::array<cplx, N> solve (std::array<std::array<cplx, N>, N> a, std::array<cplx, N> b)
{
    for (size_t col = 0; col < N; ++col)
    {
        size_t pivot = col;
        for (size_t row = col + 1; row < N; ++row)
            if (std::abs (a[row][col]) > std::abs (a[pivot][col]))
                pivot = row;
        std::swap (a[col], a[pivot]);
        std::swap (b[col], b[pivot]);
        for (size_t row = col + 1; row < N; ++row)
        {
            const cplx factor = a[row][col] / a[col][col];
            for (size_t k = col; k < N; ++k)
                a[row][k] -= factor * a[col][k];
            b[row] -= factor * b[col];
        }
    }
    std::array<cplx, N> x {};
    for (size_t row = N; row-- > 0;)
    {
        cplx sum = b[row];
        for (size_t k = row + 1; k < N; ++k)
            sum -= a[row][k] * x[k];
        x[row] = sum / a[row][row];
    }
    return x;
}

// Response of each line on its own at `f`: its delay and its clock-tracking filter.
std::array<cplx, 5> lineResponses (const Voicing& v, double f, double fs)
{
    const double size = std::clamp (v.sizePercent * 0.01, 0.4, 1.5);
    const double clockFactor = v.colour * 0.01 + (v.bright ? 0.44 : 0.3);

    std::array<cplx, 5> lineGain;
    for (size_t i = 0; i < 5; ++i)
    {
        BbdFilter filter;
        filter.prepare (fs);
        filter.setCutoff (bbdClockCutoff (1024.0, size * lineMs[i] * 0.001, clockFactor), 0.94);
        const auto delay = static_cast<float> (lineMs[i]) * static_cast<float> (size) * 0.001f * static_cast<float> (fs);
        lineGain[i] = test::biquadResponse (filter.onePole, f, fs) * test::biquadResponse (filter.lowPass, f, fs)
                      * test::cubicReadResponse (delay, f, fs);
    }
    return lineGain;
}

cplx dcBlockerResponse (double f, double fs)
{
    Biquad dc;
    DcBlocker blocker;
    blocker.setCutoff (6.0, fs);
    dc.b1 = -1.0;
    dc.a1 = -blocker.R;
    return test::biquadResponse (dc, f, fs);
}

// Small-signal response of the wet path, left and right: every line is fed 0.4 x the sum of this
// sample's five outputs minus its own, times 0.84 x decay, plus the mono input at 0.55; the
// outputs mix lines 0 - 2 + 4 and 1 - 3 + 4 at 0.46 through 6 Hz DC blockers.
std::pair<cplx, cplx> expectedResponse (const Voicing& v, double f, double fs)
{
    const double loopGain = std::clamp (v.decayPercent * 0.01, 0.1, 0.92) * 0.84;
    const auto lineGain = lineResponses (v, f, fs);

    // y = G (g M y + 0.55 x), M = 0.4 J - I: solve (I - g G M) y = 0.55 G for a unit input.
    std::array<std::array<cplx, 5>, 5> a {};
    std::array<cplx, 5> b {};
    for (size_t i = 0; i < 5; ++i)
    {
        for (size_t k = 0; k < 5; ++k)
            a[i][k] = (i == k ? 1.0 : 0.0) - loopGain * lineGain[i] * (0.4 - (i == k ? 1.0 : 0.0));
        b[i] = 0.55 * lineGain[i];
    }
    const auto y = solve (a, b);

    const cplx blockDc = dcBlockerResponse (f, fs);
    return { blockDc * 0.46 * (y[0] - y[2] + y[4]), blockDc * 0.46 * (y[1] - y[3] + y[4]) };
}
} // namespace

TEST (FX45, SilenceStaysSilentAndEitherInputGivesTheSameWetPair)
{
    const double fs = 48000.0;
    auto p = makeFX45 ({}, fs);
    EXPECT_EQ (test::silentRunPeak (*p, fs), 0.0);

    const auto runs = test::runEachInputAlone ([&] { return makeFX45 ({}, fs); }, test::makeNoise (24000, 0.4));
    EXPECT_GT (test::rms (runs.fromLeft[0]), 0.01);
    EXPECT_EQ (runs.fromLeft, runs.fromRight);
}

TEST (FX45, ShortestLinesReachOneSideEachAtTheirLengthTimesRoomSize)
{
    // Line 0 is heard on the left only, line 1 first on the right: the first sound on each side
    // comes from that line, one sample early for the cubic read.
    for (const float sizePercent : { 40.0f, 95.0f, 150.0f })
        for (const double fs : { 44100.0, 96000.0 })
        {
            auto p = makeFX45 ({ { "size", sizePercent }, { "decay", 10.0f } }, fs);
            std::vector<float> impulse (static_cast<size_t> (0.1 * fs), 0.0f);
            impulse[0] = 0.5f;
            const auto out = test::processSignalStereo (*p, impulse, 512);
            for (size_t side = 0; side < 2; ++side)
            {
                const double expected = lineMs[side] * sizePercent * 1.0e-5 * fs;
                EXPECT_NEAR (static_cast<double> (firstNonZero (out[side])), expected - 1.0, 1.0)
                    << (side == 0 ? "left" : "right") << " at size " << sizePercent << ", " << fs;
            }
        }
}

TEST (FX45, SmallSignalResponseFollowsSizeDecayColourAndClock)
{
    struct Case { Voicing v; double hz; double fs; };
    const Case cases[] = {
        { { 95.0f, 64.0f, 5.0f, false }, 1000.0, 48000.0 },   // defaults
        { { 95.0f, 64.0f, 5.0f, false }, 6100.0, 48000.0 },   // defaults, above the longer lines' cutoffs
        { { 95.0f, 64.0f, 5.0f, true }, 6100.0, 48000.0 },    // bright clock
        { { 40.0f, 10.0f, 0.0f, false }, 3300.0, 44100.0 },   // everything at the bottom
        { { 150.0f, 92.0f, 10.0f, true }, 2500.0, 96000.0 },  // everything at the top
        { { 120.0f, 80.0f, 2.5f, false }, 4700.0, 22050.0 },
    };
    for (const auto& c : cases)
    {
        const double fs = c.fs;
        auto p = makeFX45 ({ { "size", c.v.sizePercent }, { "decay", c.v.decayPercent }, { "color", c.v.colour },
                             { "voice", c.v.bright ? 1.0f : 0.0f } }, fs);
        const double amplitude = 0.001;
        const auto settle = static_cast<size_t> (3.0 * fs);
        const auto out = test::processSignalStereo (*p, test::makeSine (c.hz, fs, static_cast<int> (4.0 * fs), amplitude), 512);
        const auto [left, right] = expectedResponse (c.v, c.hz, fs);
        const double measured[2] = { test::toneAmplitude (out[0], c.hz, fs, settle, out[0].size()) / amplitude,
                                     test::toneAmplitude (out[1], c.hz, fs, settle, out[1].size()) / amplitude };
        EXPECT_NEAR (test::toDb (measured[0]), test::toDb (std::abs (left)), 0.25)
            << c.hz << " Hz, size " << c.v.sizePercent << ", decay " << c.v.decayPercent << ", colour " << c.v.colour << " at " << fs;
        EXPECT_NEAR (test::toDb (measured[1]), test::toDb (std::abs (right)), 0.25)
            << c.hz << " Hz, size " << c.v.sizePercent << ", decay " << c.v.decayPercent << ", colour " << c.v.colour << " at " << fs;
    }
}

TEST (FX45, LoudInputIsLimitedByTheColourDrive)
{
    // A loud low tone at the least feedback: each line holds the tone squashed by its limiter,
    // tanh (K x) / K with K set by the colour, so the fundamental that comes out follows 1 / K.
    const double fs = 48000.0, hz = 100.0, amplitude = 20.0;
    for (const float colour : { 0.0f, 5.0f, 10.0f })
    {
        const double drive = colour * 0.045 + 1.05;
        // Fundamental of tanh (X sin) over one period, by the midpoint rule.
        const double x = drive * amplitude * 0.55;
        double fundamental = 0.0;
        const int steps = 20000;
        for (int k = 0; k < steps; ++k)
        {
            const double theta = 2.0 * test::pi * (k + 0.5) / steps;
            fundamental += std::tanh (x * std::sin (theta)) * std::sin (theta) * 2.0 / steps;
        }

        const Voicing v { 95.0f, 10.0f, colour, false };
        const auto g = lineResponses (v, hz, fs);
        const double expected = std::abs (dcBlockerResponse (hz, fs) * 0.46 * (g[0] - g[2] + g[4])) * fundamental / drive;

        auto p = makeFX45 ({ { "decay", 10.0f }, { "color", colour } }, fs);
        const auto out = test::processSignalStereo (*p, test::makeSine (hz, fs, 96000, amplitude), 512);
        EXPECT_NEAR (test::toDb (test::toneAmplitude (out[0], hz, fs, 48000, 96000)), test::toDb (expected), 0.15) << colour;
    }
}

TEST (FX45, TailGrowsWithDecayAndSizeDiesAwayWithoutWhineAtEveryRateAndIsReportedInFull)
{
    test::expectTailsRiseAndAreReported ([] (const test::Settings& settings, double fs) { return makeFX45 (settings, fs); },
                                         {
                                             { { { "decay", 30.0f } }, "decay 30" },
                                             { {}, "defaults" },
                                             { { { "decay", 92.0f } }, "top decay" },
                                             { { { "decay", 92.0f }, { "size", 150.0f }, { "color", 10.0f }, { "voice", 1.0f } }, "everything at the top" },
                                         },
                                         { 8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 }, 6.0, 3.0);
}
