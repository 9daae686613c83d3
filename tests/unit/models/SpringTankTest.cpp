#include "models/time/TslSpringTankProcessor.h"
#include "dsp/DcBlocker.h"
#include "../../support/SignalTools.h"

#include <gtest/gtest.h>

using namespace tsl;

namespace
{
using cplx = std::complex<double>;

std::unique_ptr<TslSpringTankProcessor> makeSpring (test::Settings settings, double fs)
{
    settings.insert (settings.begin(), { { "kill_dry", 1.0f } });
    return test::makePrepared<TslSpringTankProcessor> (settings, fs);
}

struct Voicing
{
    float dwell, decayPercent, toneHz;
    bool surf;
};

// Small-signal response of the wet path, left and right, built from the circuit's own blocks:
// 110 Hz high-pass, the dwell gain (tanh slope over the square root of the drive), the sixteen
// dispersion all-passes, three springs each in a loop with its damping and the tanh slope, the
// output mix with the tone-filtered mono part, and the 6 Hz DC blockers.
std::pair<cplx, cplx> expectedResponse (const Voicing& v, double f, double fs)
{
    constexpr double twoPi = 2.0 * test::pi;
    Biquad highPass, tone, dc, damp;
    designHighPass (highPass, fs, 110.0, 0.707);
    designLowPass (tone, fs, v.toneHz, 0.75);
    DcBlocker blocker;
    blocker.setCutoff (6.0, fs);
    dc.b1 = -1.0;
    dc.a1 = -blocker.R;
    const double damping = std::clamp (1.0 - std::exp (-twoPi * v.toneHz / fs), 0.04, 0.85);
    damp.b0 = damping;
    damp.a1 = -(1.0 - damping);

    const double drive = v.dwell * 0.22 + 0.7;
    const double chirp = v.surf ? 0.92 : 0.45;
    const double c = std::clamp (0.16 * chirp + 0.62, 0.55, 0.8);
    const auto r = static_cast<float> (fs / 48000.0);
    const auto stretch = static_cast<float> (0.3 * chirp + 0.85);

    cplx x = test::biquadResponse (highPass, f, fs) * std::sqrt (drive);
    for (int l = 0; l < 16; ++l)
    {
        const cplx h = test::cubicReadResponse ((static_cast<float> (l % 4) * 5.0f + 17.0f) * r, f, fs);
        x *= (c + h) / (1.0 + c * h);
    }

    const double feedback = std::clamp (v.decayPercent * 0.01, 0.15, 0.94) * 0.88;
    const float lengths[3] = { 1693.0f, 2141.0f, 2617.0f };
    cplx y[3];
    for (int i = 0; i < 3; ++i)
    {
        const cplx h = test::cubicReadResponse ((r * lengths[i]) * stretch, f, fs);
        y[i] = h * 1.12 * 0.55 * x / (1.0 - 1.12 * feedback * test::biquadResponse (damp, f, fs) * h);
    }
    const cplx a = 0.5 * y[0] - 0.45 * y[1] + 0.5 * y[2];
    const cplx b = 0.5 * y[0] + 0.5 * y[1] - 0.45 * y[2];
    const cplx mono = 0.35 * test::biquadResponse (tone, f, fs) * 0.5 * (a + b);
    const cplx blockDc = test::biquadResponse (dc, f, fs);
    return { blockDc * (0.65 * a + mono), blockDc * (0.65 * b + mono) };
}
} // namespace

TEST (SpringTankReverb, SilenceStaysSilentAndEitherInputGivesTheSameWetPair)
{
    const double fs = 48000.0;
    auto p = makeSpring ({}, fs);
    EXPECT_EQ (test::silentRunPeak (*p, fs), 0.0);

    const auto runs = test::runEachInputAlone ([&] { return makeSpring ({ { "mode", 1.0f } }, fs); }, test::makeNoise (24000, 0.4));
    EXPECT_GT (test::rms (runs.fromLeft[0]), 0.01);
    EXPECT_EQ (runs.fromLeft, runs.fromRight);
    // The two tank outputs mix the springs differently: a stereo pair from a mono input.
    EXPECT_NE (runs.fromLeft[0], runs.fromLeft[1]);
}

TEST (SpringTankReverb, SmallSignalResponseFollowsDwellToneDecayAndTankType)
{
    // A quiet tone keeps every tanh on its slope, so the steady response is the linear one.
    struct Case { Voicing v; double hz; double fs; };
    const Case cases[] = {
        { { 4.5f, 15.0f, 4600.0f, false }, 700.0, 48000.0 },   // dwell at its default
        { { 4.5f, 15.0f, 4600.0f, false }, 120.0, 48000.0 },   // near the input high-pass
        { { 0.0f, 15.0f, 1200.0f, false }, 700.0, 48000.0 },   // dwell and tone at the bottom
        { { 10.0f, 15.0f, 1200.0f, false }, 700.0, 96000.0 },  // dwell at the top
        { { 5.0f, 15.0f, 9500.0f, true }, 3100.0, 48000.0 },   // surf tank, tone at the top
        { { 4.5f, 72.0f, 2500.0f, false }, 1900.0, 44100.0 },  // default decay
        { { 4.5f, 95.0f, 6000.0f, true }, 260.0, 48000.0 },    // decay held at its top
        { { 4.5f, 60.0f, 9500.0f, false }, 2300.0, 22050.0 },  // damping held at its most open
        { { 4.5f, 60.0f, 1200.0f, true }, 900.0, 192000.0 },   // damping held at its least open
        { { 4.5f, 95.0f, 1200.0f, false }, 2000.0, 384000.0 }, // well below the damping floor
    };
    for (const auto& c : cases)
    {
        const double fs = c.fs;
        auto p = makeSpring ({ { "dwell", c.v.dwell }, { "decay", c.v.decayPercent }, { "tone", c.v.toneHz },
                               { "mode", c.v.surf ? 1.0f : 0.0f } }, fs);
        const double amplitude = 0.001;
        const auto settle = static_cast<size_t> (4.0 * fs);
        const auto out = test::processSignalStereo (*p, test::makeSine (c.hz, fs, static_cast<int> (5.0 * fs), amplitude), 512);
        const auto [left, right] = expectedResponse (c.v, c.hz, fs);
        const double measuredL = test::toneAmplitude (out[0], c.hz, fs, settle, out[0].size()) / amplitude;
        const double measuredR = test::toneAmplitude (out[1], c.hz, fs, settle, out[1].size()) / amplitude;
        EXPECT_NEAR (test::toDb (measuredL), test::toDb (std::abs (left)), 0.25)
            << c.hz << " Hz, dwell " << c.v.dwell << ", decay " << c.v.decayPercent << ", tone " << c.v.toneHz << " at " << fs;
        EXPECT_NEAR (test::toDb (measuredR), test::toDb (std::abs (right)), 0.25)
            << c.hz << " Hz, dwell " << c.v.dwell << ", decay " << c.v.decayPercent << ", tone " << c.v.toneHz << " at " << fs;
    }
}

TEST (SpringTankReverb, TailGrowsWithDecayDiesAwayWithoutWhineAndIsReportedInFull)
{
    test::expectTailsRiseAndAreReported ([] (const test::Settings& settings, double fs) { return makeSpring (settings, fs); },
                                         {
                                             { { { "decay", 40.0f } }, "decay 40" },
                                             { {}, "defaults" },
                                             { { { "decay", 95.0f }, { "tone", 9500.0f }, { "mode", 1.0f } }, "top decay, brightest surf tank" },
                                         },
                                         { 8000.0, 48000.0, 192000.0 }, 9.0, 8.0);
}
