#include "models/time/TslJet117Processor.h"
#include "dsp/BbdClockCutoff.h"
#include "dsp/BbdFilter.h"
#include "../../support/SignalTools.h"

#include <gtest/gtest.h>

using namespace tsl;

namespace
{
constexpr double fs = 48000.0;

std::unique_ptr<TslJet117Processor> makeJet (const test::Settings& settings, double rate = fs)
{
    return test::makePrepared<TslJet117Processor> (settings, rate);
}


std::complex<double> punchResponse (double f, double rate = fs)
{
    Biquad punch;
    designPeak (punch, rate, 490.0, 0.9, 4.2);
    return test::biquadResponse (punch, f, rate);
}

// Steady small-signal wet gain of a held delay: the input stage's gain of 1.28 / 1.15, the BBD
// filter and the 490 Hz peak; the loop comes round every D samples through the BBD filter and
// the feedback's DC blocker, so Regen is its gain in the passband at every frequency.
double expectedGain (double delayMs, double regen, double f, double stages = 1024.0, double rate = fs)
{
    const double d = delayMs * 0.001 * rate;
    const auto z = std::polar (1.0, -2.0 * test::pi * f / rate);
    const auto b = test::flangerBbdResponse (stages, delayMs, f, rate);
    const auto dc = (1.0 - z) / (1.0 - 0.997 * z);
    const auto loop = regen * b * dc * std::polar (1.0, -2.0 * test::pi * f * d / rate);
    return std::abs (1.28 / 1.15 * b * punchResponse (f, rate) / (1.0 - loop));
}

double wetGain (TslJet117Processor& p, double f, double amplitude, double rate = fs)
{
    const int n = static_cast<int> (0.6 * rate);
    const auto out = test::processSignal (p, test::makeSine (f, rate, n, amplitude), 512);
    const auto from = static_cast<size_t> (n) - static_cast<size_t> (std::lround (std::floor (0.2 * f) * rate / f));
    return test::toneAmplitude (out, f, rate, from, static_cast<size_t> (n)) / amplitude;
}

} // namespace

TEST (Jet117, HeldDelayFollowsManual)
{
    // The 490 Hz peak turns the phase near the notch, so the held delay is found as an echo.
    for (float manual : { 0.5f, 2.0f, 12.0f })
    {
        auto p = makeJet ({ { "mix", 100.0f }, { "regen", 0.0f }, { "width", 0.0f }, { "manual", manual } });
        const double lineDelay = manual * 0.001 * fs - 1.0;
        const int lag = test::echoLag (*p, fs, static_cast<int> (lineDelay) + 100);
        EXPECT_GE (lag, lineDelay - 1.0) << manual;
        EXPECT_LE (lag, lineDelay + 2.0) << manual;
    }
}

TEST (Jet117, SweepRunsFromManualUpByWidthOfTheBbdTravel)
{
    // The expected swing follows the target law through the 15 ms glide, which rounds off the
    // sharp long end of the clock law at speed.
    struct Case { float manual; float width; float speed; float qor; };
    for (const auto& c : { Case { 0.7f, 80.0f, 0.28f, 0.0f }, Case { 0.7f, 80.0f, 0.05f, 0.0f }, Case { 2.0f, 40.0f, 1.0f, 0.0f },
                           Case { 5.0f, 100.0f, 0.05f, 0.0f } })
    {
        auto p = makeJet ({ { "regen", 0.0f }, { "mix", 100.0f }, { "manual", c.manual }, { "width", c.width }, { "speed", c.speed } });
        const auto sweep = test::measureStereoSweep (*p, c.speed, fs);

        const double manual = c.manual, width = c.width * 0.01;
        const double expected = test::glidedSwingMs ([manual, width] (double phase) {
            return std::clamp (manual + width * (test::bbdSweepMs (phase, 12.0, 0.5) - 0.5), 0.4, 12.0);
        }, c.speed, fs, 0.5, sweep.seconds);
        EXPECT_NEAR (sweep.swingMs, expected, 0.02 * expected) << c.manual << " / " << c.width << " at " << c.speed;
        EXPECT_NEAR (sweep.rate, c.speed, 0.03 * c.speed) << c.manual << " / " << c.width;
        EXPECT_NEAR (sweep.rightLead, 0.10, 0.01) << c.manual << " / " << c.width;
    }
}

TEST (Jet117, QorUnchainedIgnoresTheKnobsForItsFixedSetting)
{
    const auto input = test::makeNoise (3 * 48000, 0.2);
    auto unchainedA = makeJet ({ { "qor", 1.0f } });
    auto unchainedB = makeJet ({ { "qor", 1.0f }, { "manual", 9.0f }, { "width", 10.0f }, { "speed", 6.0f }, { "regen", 0.0f } });
    auto knobs = makeJet ({ { "manual", 0.6f }, { "width", 92.0f }, { "speed", 0.25f }, { "regen", 85.0f } });
    const auto a = test::processSignal (*unchainedA, input, 512);
    const auto b = test::processSignal (*unchainedB, input, 512);
    const auto k = test::processSignal (*knobs, input, 512);
    EXPECT_EQ (a, b);
    double worst = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max (worst, std::abs (static_cast<double> (a[i]) - k[i]));
    EXPECT_LT (worst, 1.0e-3);
}

TEST (Jet117, PunchAndRegenAtSmallSignal)
{
    // Held at 2.05 ms (and 12 ms, a whole number of samples at every rate): the peak colours the
    // wet output, Regen alone the comb.
    struct Case { float regen; float chip; float manual; double rate; };
    for (const auto& c : { Case { 0.0f, 1.0f, 2.05f, fs }, Case { 40.0f, 1.0f, 2.05f, fs }, Case { 80.0f, 1.0f, 2.05f, fs },
                           Case { 95.0f, 1.0f, 2.05f, fs }, Case { 0.0f, 0.0f, 12.0f, fs }, Case { 0.0f, 1.0f, 12.0f, fs },
                           Case { 50.0f, 1.0f, 12.0f, 8000.0 }, Case { 50.0f, 1.0f, 12.0f, 192000.0 } })
        for (double f : { 120.0, 490.0, 1500.0, 6000.0 })
        {
            // At the other rates the float glide settles a fraction of a sample short of 12 ms
            // (up to a quarter at 192 kHz), which the comb shows only high up.
            if (c.rate != fs && f > 2000.0)
                continue;
            auto p = makeJet ({ { "mix", 100.0f }, { "width", 0.0f }, { "manual", c.manual }, { "regen", c.regen }, { "chip", c.chip } }, c.rate);
            const double expected = expectedGain (c.manual, c.regen * 0.01, f, c.chip > 0.5f ? 1024.0 : 512.0, c.rate);
            EXPECT_NEAR (wetGain (*p, f, 0.003, c.rate), expected, 0.03 * expected)
                << "regen " << c.regen << ", chip " << c.chip << ", manual " << c.manual << " at " << f << " Hz, rate " << c.rate;
        }
}

TEST (Jet117, BurstDiesAwayWithinTheReportedTailAtFullRegen)
{
    struct Case { float manual; float width; float speed; float qor; };
    for (double rate : { 8000.0, 48000.0, 192000.0 })
        for (const auto& c : { Case { 0.7f, 100.0f, 0.28f, 0.0f }, Case { 0.5f, 100.0f, 7.0f, 0.0f }, Case { 1.5f, 0.0f, 0.28f, 0.0f },
                               Case { 2.05f, 0.0f, 0.28f, 0.0f }, Case { 12.0f, 0.0f, 0.28f, 0.0f }, Case { 0.7f, 80.0f, 0.28f, 1.0f } })
            for (float amplitude : { 0.01f, 0.5f })
            {
                auto p = makeJet ({ { "regen", 95.0f }, { "manual", c.manual }, { "width", c.width }, { "speed", c.speed }, { "qor", c.qor } }, rate);
                const double tail = p->getTailLengthSeconds();
                ASSERT_TRUE (std::isfinite (tail));
                const auto start = static_cast<size_t> (0.3 * rate);
                const auto input = test::afterSilence (test::makeNoise (static_cast<int> (0.01 * rate), amplitude), start,
                                                       start + static_cast<size_t> ((tail + 0.5) * rate));
                const auto out = test::processSignal (*p, input, 512);
                EXPECT_LT (test::decaySeconds (out, rate, start), tail)
                    << rate << " Hz, manual " << c.manual << ", width " << c.width << ", speed " << c.speed << ", burst " << amplitude;
            }
}
