#include "models/time/TslCoronaProcessor.h"
#include "../../support/SignalTools.h"

#include <gtest/gtest.h>

using namespace tsl;

namespace
{
constexpr double fs = 48000.0;

std::unique_ptr<TslCoronaProcessor> makeCorona (test::Settings settings)
{
    settings.insert (settings.begin(), { { "kill_dry", 1.0f } });
    return test::makePrepared<TslCoronaProcessor> (settings, fs);
}

std::vector<float> combine (const std::vector<float>& a, double ka, const std::vector<float>& b, double kb,
                            const std::vector<float>& c = {}, double kc = 0.0)
{
    std::vector<float> out (a.size());
    for (size_t i = 0; i < a.size(); ++i)
        out[i] = static_cast<float> (ka * a[i] + kb * b[i] + (c.empty() ? 0.0 : kc * c[i]));
    return out;
}

// The three voices taken apart. The chain is linear, so with one input side silent: in "Classic
// SCF" the silent side's output is the mono bass alone, and the other side minus it is that side's
// voice; in "Tri-Chorus" the left output minus the matching blend of the classic outputs leaves
// the mono voice alone (at half input level, times its weight).
struct Voices
{
    std::vector<float> v0, v1, v2, triLeft, triRight, bassOnly;
};

Voices separateVoices (test::Settings settings, const std::vector<float>& x)
{
    const std::vector<float> silence (x.size(), 0.0f);
    auto classic = settings;
    classic.push_back ({ "mode", 1.0f });
    auto a = makeCorona (classic);
    const auto leftOnly = test::processPair (*a, x, silence, 512);
    auto b = makeCorona (classic);
    const auto rightOnly = test::processPair (*b, silence, x, 512);
    auto c = makeCorona (settings);
    const auto tri = test::processPair (*c, x, silence, 512);

    return { combine (leftOnly[0], 1.0, leftOnly[1], -1.0), combine (rightOnly[1], 1.0, rightOnly[0], -1.0),
             combine (tri[0], 1.0, leftOnly[0], -0.58, leftOnly[1], -0.42), tri[0], tri[1], leftOnly[1] };
}

double dcBlockerMagnitude (double frequency)
{
    Biquad dc;
    dc.b1 = -1.0;
    dc.a1 = -std::exp (-2.0 * test::pi * 5.0 / fs);
    return test::biquadMagnitude (dc, frequency, fs);
}
} // namespace

TEST (Corona, ThreeVoicesFollowTheirOwnSinesFromAThirdOfACycleApart)
{
    struct Voice { double rateFactor; double startPhase; double depthFactor; double centreMs; };
    const Voice voices[3] = { { 1.0, 0.0, 1.0, 8.0 }, { 1.07, 1.0 / 3.0 + 0.333, 1.0, 11.3 }, { 0.93, 2.0 / 3.0 + 0.667, 0.85, 14.2 } };

    // Slow enough sweeps for a delay track on noise to stay sharp.
    struct Case { float speed; float depth; };
    for (const auto [speed, depth] : { Case { 0.3f, 100.0f }, Case { 1.0f, 30.0f }, Case { 1.0f, 0.0f } })
    {
        const auto x = test::makeNoise (static_cast<int> (2.4 * fs), 0.3);
        const auto separated = separateVoices ({ { "speed", speed }, { "depth", depth }, { "bass_xov", 60.0f } }, x);
        const std::vector<float>* outputs[3] = { &separated.v0, &separated.v1, &separated.v2 };

        for (int k = 0; k < 3; ++k)
        {
            const auto& v = voices[k];
            const double sweepMs = depth * 0.01 * 3.8 * v.depthFactor;
            const int lo = static_cast<int> ((v.centreMs - sweepMs - 0.5) * 0.001 * fs);
            const int hi = static_cast<int> ((v.centreMs + sweepMs + 0.5) * 0.001 * fs);
            constexpr size_t window = 384, hop = 240;
            const auto delays = test::trackDelay (x, *outputs[k], lo, hi, 0, window, hop);

            double worst = 0.0;
            for (size_t j = 0; j < delays.size(); ++j)
            {
                // Delay at the middle of the window, with the phase the voice's LFO has there.
                const double n = static_cast<double> (static_cast<size_t> (hi) + j * hop) + 0.5 * window;
                const double phase = v.startPhase + v.rateFactor * speed * (n + 1.0) / fs;
                const double expectedMs = std::sin (2.0 * test::pi * phase) * sweepMs + v.centreMs;
                worst = std::max (worst, std::abs (delays[j] / fs * 1000.0 - expectedMs));
            }
            // The tone filter adds about a hundredth of a millisecond.
            EXPECT_LT (worst, 0.05) << "voice " << k << ", speed " << speed << ", depth " << depth;
        }
    }
}

TEST (Corona, TriChorusBlendsEachSideWithTheOtherAndTheMonoVoice)
{
    // Fixed delays and a tone far above the crossover: the blend weights show in exact identities.
    const auto x = test::makeSine (2000.0, fs, 48000, 0.3);
    const auto v = separateVoices ({ { "depth", 0.0f }, { "bass_xov", 60.0f } }, x);

    // Own voice 0.58 and the other side's 0.18 on each output: their difference is 0.4 of voice 0.
    double worst = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
        worst = std::max (worst, std::abs ((v.triLeft[i] - v.triRight[i]) - 0.4 * v.v0[i]));
    EXPECT_LT (worst, 1.0e-5);

    // The mono voice, fed half of each side, enters each output at 0.44: 0.22 of a side voice.
    EXPECT_NEAR (test::rms (v.v2, 12000) / test::rms (v.v0, 12000), 0.22, 0.002);
}

TEST (Corona, BassBelowTheCrossoverBypassesTheVoicesInMono)
{
    // A signal on the left alone: in "Classic SCF" the right output is the shared bass, half of the
    // left side's low band, untouched by the sweep.
    struct Case { float crossover; double frequency; };
    for (const auto& c : { Case { 60, 30 }, Case { 60, 60 }, Case { 60, 120 }, Case { 300, 150 }, Case { 300, 300 }, Case { 300, 600 } })
    {
        const auto x = test::makeSine (c.frequency, fs, 96000, 0.3);
        const std::vector<float> silence (x.size(), 0.0f);
        auto still = makeCorona ({ { "mode", 1.0f }, { "bass_xov", c.crossover }, { "depth", 0.0f } });
        auto swept = makeCorona ({ { "mode", 1.0f }, { "bass_xov", c.crossover }, { "depth", 100.0f }, { "speed", 5.5f } });
        const auto a = test::processPair (*still, x, silence, 512);
        const auto b = test::processPair (*swept, x, silence, 512);
        EXPECT_EQ (a[1], b[1]);

        Biquad lowPass;
        designLowPass (lowPass, fs, c.crossover, 0.707);
        const double expected = 0.5 * 0.3 * test::biquadMagnitude (lowPass, c.frequency, fs) * dcBlockerMagnitude (c.frequency);
        EXPECT_NEAR (test::toDb (test::rms (a[1], 48000) * std::sqrt (2.0)), test::toDb (expected), 0.1)
            << c.crossover << " Hz crossover at " << c.frequency;
    }
}

TEST (Corona, VoicesCarryTheHighBandThroughTheToneFilter)
{
    struct Case { float crossover; float tone; double frequency; };
    for (const auto& c : { Case { 300, 7, 150 }, Case { 300, 7, 300 }, Case { 60, 7, 60 }, Case { 180, 7, 1000 },
                           Case { 180, 0, 3000 }, Case { 180, 0, 8000 }, Case { 180, 7, 8000 }, Case { 180, 10, 12000 },
                           Case { 180, 3.5f, 5000 } })
    {
        // 8 ms is a whole number of samples at 48 kHz, so voice 0 at depth 0 reads without interpolation.
        const auto x = test::makeSine (c.frequency, fs, 96000, 0.3);
        const auto v = separateVoices ({ { "depth", 0.0f }, { "bass_xov", c.crossover }, { "tone", c.tone } }, x);

        Biquad highPass, tone;
        designHighPass (highPass, fs, c.crossover, 0.707);
        designOnePoleLowPass (tone, fs, 1800.0 * std::pow (9.5, c.tone * 0.1));
        const double expected = 0.3 * test::biquadMagnitude (highPass, c.frequency, fs) * test::biquadMagnitude (tone, c.frequency, fs)
                                * dcBlockerMagnitude (c.frequency);
        EXPECT_NEAR (test::toDb (test::rms (v.v0, 48000) * std::sqrt (2.0)), test::toDb (expected), 0.1)
            << c.crossover << " Hz crossover, tone " << c.tone << " at " << c.frequency;
    }
}
