#include "models/time/TslElCapistanProcessor.h"
#include "../../support/SignalTools.h"
#include "../../support/TapeLoopChecks.h"

#include <gtest/gtest.h>

#include <complex>

using namespace tsl;

namespace
{
constexpr double fs = 48000.0;

// Wet only, one repeat, no wow, flutter or tape colour unless a test asks for them.
std::unique_ptr<TslElCapistanProcessor> makeElCap (test::Settings settings)
{
    settings.insert (settings.begin(), { { "mix", 100.0f }, { "repeats", 0.0f }, { "wow_flut", 0.0f }, { "tape_mode", 0.0f },
                                         { "age", 0.0f }, { "low_end", 0.0f }, { "crinkle", 0.0f } });
    return test::makePrepared<TslElCapistanProcessor> (settings, fs);
}

// Lag in [lo, hi] samples at which `out` (from `from` on) best matches `burst`.
int lagWithin (const std::vector<float>& burst, const std::vector<float>& out, size_t from, int lo, int hi)
{
    int best = lo;
    double bestValue = -1.0e300;
    for (int lag = lo; lag <= hi; ++lag)
    {
        double sum = 0.0;
        for (size_t i = 0; i < burst.size(); ++i)
            sum += static_cast<double> (burst[i]) * out[from + static_cast<size_t> (lag) + i];
        if (sum > bestValue)
        {
            bestValue = sum;
            best = lag;
        }
    }
    return best;
}

// Level in dB of each pass of a burst of `frequency` recirculating at `periodMs`.
std::vector<double> passLevels (TslElCapistanProcessor& p, double periodMs, double amplitude, int passes, double frequency = 1000.0)
{
    const auto period = static_cast<size_t> (periodMs * 0.001 * fs);
    const auto burst = test::makeSine (frequency, fs, static_cast<int> (period / 2), amplitude);
    const auto out = test::processSignal (p, test::afterSilence (burst, 48000, 48000 + (passes + 1) * period), 4096);
    std::vector<double> levels;
    for (const double level : test::echoLevels (out, 48000 + period + period / 8, period, passes, period / 4))
        levels.push_back (test::toDb (level));
    return levels;
}
} // namespace

TEST (ElCapistan, HeadsReadAtTheSetTimeAndItsThirds)
{
    const auto burst = test::makeNoise (2048);
    for (float ms : { 40.0f, 380.0f, 1500.0f })
    {
        auto p = makeElCap ({ { "time", ms } });
        const int expected = static_cast<int> (std::lround (ms * 0.001 * fs));
        EXPECT_NEAR (test::echoLag (*p, fs, expected + 2000), expected, 3) << ms;
    }

    // Multi-head: the two shorter heads at a third and two thirds of the time, weighted 0.36, 0.42
    // and 0.52 (levels from a tone burst, which the cubic read passes without loss).
    auto p = makeElCap ({ { "time", 600.0f }, { "tape_mode", 2.0f } });
    const auto out = test::processSignal (*p, test::afterSilence (burst, 48000, 48000 + 40000), 512);
    auto q = makeElCap ({ { "time", 600.0f }, { "tape_mode", 2.0f } });
    const auto tone = test::makeSine (500.0, fs, 4800, 0.01);
    const auto toneOut = test::processSignal (*q, test::afterSilence (tone, 48000, 48000 + 40000), 512);
    const double d = 0.6 * fs;
    const double heads[3][2] = { { 0.333, 0.36 }, { 0.667, 0.42 }, { 1.0, 0.52 } };
    std::vector<double> levels;
    for (const auto& head : heads)
    {
        const int expected = static_cast<int> (std::lround (head[0] * d));
        EXPECT_NEAR (lagWithin (burst, out, 48000, expected - 400, expected + 400), expected, 3) << head[0];
        const auto start = 48000 + static_cast<size_t> (expected) + 1200;
        levels.push_back (test::rms (toneOut, start, start + 2400));
    }
    EXPECT_NEAR (levels[0] / levels[2], 0.36 / 0.52, 0.01);
    EXPECT_NEAR (levels[1] / levels[2], 0.42 / 0.52, 0.01);
}

TEST (ElCapistan, FixedAndSlidingHeadSoundTheSame)
{
    const auto input = test::makeNoise (48000, 0.3);
    auto fixed = makeElCap ({ { "time", 120.0f }, { "repeats", 60.0f }, { "wow_flut", 5.0f } });
    auto sliding = makeElCap ({ { "time", 120.0f }, { "repeats", 60.0f }, { "wow_flut", 5.0f }, { "tape_mode", 1.0f } });
    EXPECT_EQ (test::processSignal (*fixed, input, 512), test::processSignal (*sliding, input, 512));
}

TEST (ElCapistan, WowAndFlutterFollowTheirKnob)
{
    struct Case { float knob; double wowMs, wowHz, flutterMs, flutterHz; };
    for (const auto& c : { Case { 0.0f, 0.0, 0.0, 0.0, 0.0 }, Case { 5.0f, 1.8, 1.1, 0.275, 10.75 }, Case { 10.0f, 3.6, 1.65, 0.55, 13.5 } })
    {
        auto p = makeElCap ({ { "time", 200.0f }, { "wow_flut", c.knob } });
        const auto out = test::processSignal (*p, test::makeSine (1000.0, fs, 7 * 48000, 0.05), 4096);
        const auto delay = test::demodulateDelay (out, 1000.0, fs, 48000); // one point per ms

        // A moving average over one flutter cycle leaves the wow; what it removes is the flutter.
        const int span = c.knob > 0.0f ? static_cast<int> (std::lround (1000.0 / c.flutterHz)) : 1;
        std::vector<double> wow, flutter;
        for (size_t i = static_cast<size_t> (span); i + static_cast<size_t> (span) < delay.size(); ++i)
        {
            double sum = 0.0;
            for (int k = -span / 2; k < span - span / 2; ++k)
                sum += delay[static_cast<size_t> (static_cast<int> (i) + k)];
            wow.push_back (sum / span);
            flutter.push_back (delay[i] - wow.back());
        }
        const auto swingMs = [] (const std::vector<double>& v) {
            const auto [lo, hi] = std::minmax_element (v.begin(), v.end());
            return (*hi - *lo) / fs * 1000.0;
        };
        if (c.knob == 0.0f)
        {
            EXPECT_LT (swingMs (delay), 0.01);
            continue;
        }
        {
            // Depths as the amplitudes of the delay curve at the two rates.
            std::vector<float> curve;
            for (double v : delay)
                curve.push_back (static_cast<float> (v / fs * 1000.0));
            EXPECT_NEAR (test::toneAmplitude (curve, c.wowHz, 1000.0, 0, 6000), c.wowMs, 0.05 * c.wowMs) << c.knob;
            EXPECT_NEAR (test::toneAmplitude (curve, c.flutterHz, 1000.0, 0, 6000), c.flutterMs, 0.1 * c.flutterMs) << c.knob;
            EXPECT_NEAR (test::cycleRate (wow, 1000.0), c.wowHz, 0.05 * c.wowHz) << c.knob;
            EXPECT_NEAR (test::cycleRate (flutter, 1000.0), c.flutterHz, 0.05 * c.flutterHz) << c.knob;
        }
    }
}

TEST (ElCapistan, BiasAgeAndContourSetTheSmallSignalEcho)
{
    // Small signal: the field scale 2.09, the head's reversible slope 0.65 c (c from 0.28 to 0.76
    // over the bias, recorded at twice the rate and averaged back), then the age low-pass and the
    // contour high-pass.
    struct Case { float bias, age, lowEnd; double frequency; };
    for (const auto& c : { Case { 0.0f, 0.0f, 0.0f, 1000.0 }, Case { 5.5f, 0.0f, 0.0f, 1000.0 }, Case { 10.0f, 0.0f, 0.0f, 1000.0 },
                           Case { 5.5f, 5.0f, 0.0f, 4000.0 }, Case { 5.5f, 10.0f, 0.0f, 1600.0 }, Case { 5.5f, 0.0f, 5.0f, 200.0 },
                           Case { 5.5f, 0.0f, 10.0f, 375.0 }, Case { 5.5f, 0.0f, 10.0f, 100.0 } })
    {
        auto p = makeElCap ({ { "time", 100.0f }, { "bias", c.bias }, { "age", c.age }, { "low_end", c.lowEnd } });
        const double amplitude = 0.001;
        const auto out = test::processSignal (*p, test::makeSine (c.frequency, fs, 72000, amplitude), 4096);
        const double measured = std::sqrt (2.0) * test::rms (out, 48000, 72000) / amplitude;

        Biquad age, contour;
        designOnePoleLowPass (age, fs, 13000.0 * std::pow (1600.0 / 13000.0, c.age * 0.1));
        designOnePoleHighPass (contour, fs, c.lowEnd * 34.0 + 35.0);
        const double w = 2.0 * test::pi * c.frequency / fs;
        const double recordAverage = std::abs (std::complex<double> (3.0 + std::cos (w), -std::sin (w))) / 4.0;
        const double expected = 2.09 * 0.65 * (0.28 + 0.048 * c.bias) * recordAverage * test::biquadMagnitude (age, c.frequency, fs)
                                * test::biquadMagnitude (contour, c.frequency, fs);
        EXPECT_NEAR (test::toDb (measured), test::toDb (expected), 0.2) << c.bias << " " << c.age << " " << c.lowEnd << " " << c.frequency;
    }
}

TEST (ElCapistan, RepeatsIsTheGainOfOnePassAtEveryBiasAndLevel)
{
    // Mid knob from -50 to 0 dBFS: each repeat 6 dB down, within 0.5 dB at the default bias and
    // within 1 dB at its ends.
    for (float bias : { 0.0f, 5.5f, 10.0f })
        for (double amplitude : { 0.00316, 0.01, 0.1, 0.5, 1.0 })
        {
            auto p = makeElCap ({ { "time", 200.0f }, { "repeats", 50.0f }, { "bias", bias } });
            const auto levels = passLevels (*p, 200.0, amplitude, 4);
            for (size_t k = 1; k < levels.size(); ++k)
                EXPECT_NEAR (levels[k] - levels[k - 1], test::toDb (0.5), bias == 5.5f ? 0.5 : 1.0)
                    << "bias " << bias << " at " << amplitude << ", pass " << k;
        }

    // Every other knob at an end and the repeats just below unity: the loop still dies, in both
    // head modes and from a quiet, a moderate and a full-scale burst.
    for (float bias : { 0.0f, 10.0f })
        for (float mode : { 0.0f, 2.0f })
            for (double amplitude : { 0.02, 0.3, 1.0 })
            {
                auto p = makeElCap ({ { "time", 100.0f }, { "repeats", 98.0f }, { "bias", bias }, { "tape_mode", mode },
                                      { "age", 0.0f }, { "low_end", 10.0f }, { "wow_flut", 10.0f }, { "crinkle", 2.0f } });
                const auto burst = test::makeSine (500.0, fs, 2400, amplitude);
                const auto out = test::processSignal (*p, test::afterSilence (burst, 48000, 48000 + 240 * 4800), 4096);
                const double early = test::rms (out, 48000 + 4 * 4800, 48000 + 24 * 4800);
                const double late = test::rms (out, out.size() - 20 * 4800, out.size());
                EXPECT_LT (late, 0.5 * early) << "bias " << bias << ", mode " << mode << " at " << amplitude;
            }
}

TEST (ElCapistan, LoopDiesBelowTheTopOfRepeatsAtEveryRate)
{
    // Open tape filters and little bias, where the head expands most and the loop carries its
    // lowest notes: a burst and a held note stopped abruptly keep falling, by at least half of
    // what the knob alone takes per pass.
    struct Case { double rate; float repeats; float ms; float bias; float lowEnd; float mode; };
    for (const auto& c : { Case { 48000.0, 90.0f, 250.0f, 0.0f, 0.0f, 0.0f }, Case { 48000.0, 95.0f, 100.0f, 1.0f, 1.0f, 0.0f },
                           Case { 48000.0, 95.0f, 500.0f, 0.0f, 2.0f, 1.0f }, Case { 48000.0, 99.0f, 250.0f, 0.0f, 0.0f, 0.0f },
                           Case { 48000.0, 98.0f, 100.0f, 2.0f, 0.0f, 2.0f }, Case { 8000.0, 95.0f, 250.0f, 0.0f, 0.0f, 0.0f },
                           Case { 192000.0, 95.0f, 250.0f, 1.0f, 1.0f, 0.0f } })
        for (int kind : { 0, 1 })
        {
            auto p = test::makePrepared<TslElCapistanProcessor> ({ { "mix", 100.0f }, { "repeats", c.repeats }, { "time", c.ms }, { "age", 0.0f },
                                                                  { "bias", c.bias }, { "low_end", c.lowEnd }, { "tape_mode", c.mode } },
                                                                c.rate);
            EXPECT_TRUE (test::loopKeepsFalling (*p, c.rate, c.ms * 0.001, c.repeats * 0.01, kind == 1))
                << c.repeats << " % at " << c.ms << " ms, " << c.rate << ", kind " << kind;
        }
}

TEST (ElCapistan, SoundOnSoundHoldsAPhrase)
{
    // On one head a -20 dBFS phrase in the tape filters' passband loses at most 0.5 dB a pass
    // and never gains, for forty passes, at every bias, with the filters at their defaults and
    // fully open. (Sent round through the head, a phrase at low bias decays into rumble within
    // thirty passes: the head's expansion feeds every ripple of its level.)
    for (float mode : { 0.0f, 1.0f })
        for (float bias : { 0.0f, 0.5f, 1.5f, 3.0f, 5.5f, 8.0f, 10.0f })
            for (float open : { 0.0f, 1.0f })
            {
                if (mode == 1.0f && bias != 0.0f && bias != 10.0f)
                    continue; // the sliding head plays what the fixed head does
                auto p = makeElCap ({ { "time", 250.0f }, { "repeats", 20.0f }, { "sos", 1.0f }, { "bias", bias }, { "tape_mode", mode },
                                      { "low_end", open > 0.0f ? 0.0f : 3.5f }, { "age", open > 0.0f ? 0.0f : 4.0f } });
                const auto levels = passLevels (*p, 250.0, 0.1, 40);
                for (size_t k = 1; k < levels.size(); ++k)
                {
                    EXPECT_LE (levels[k] - levels[k - 1], 0.0) << "mode " << mode << ", bias " << bias << ", open " << open << ", pass " << k;
                    EXPECT_GE (levels[k] - levels[k - 1], -0.5) << "mode " << mode << ", bias " << bias << ", open " << open << ", pass " << k;
                }
            }

    // Every head mode with the bias and both tape filters at their ends: no pass rises above the
    // first.
    for (float mode : { 0.0f, 2.0f })
        for (float bias : { 0.0f, 10.0f })
            for (float filters : { 0.0f, 10.0f })
            {
                auto q = makeElCap ({ { "time", 250.0f }, { "sos", 1.0f }, { "bias", bias }, { "tape_mode", mode }, { "low_end", filters },
                                      { "age", filters } });
                const auto held = passLevels (*q, 250.0, 0.1, 40, 500.0);
                for (size_t k = 1; k < held.size(); ++k)
                    EXPECT_LE (held[k], held[0] + 0.2) << "mode " << mode << ", bias " << bias << ", filters " << filters << ", pass " << k;
            }

    // At the lowest and highest rates, on one head and on three, a burst and a held note stopped
    // abruptly: held for forty passes, no window of four passes is louder than the one before.
    for (double rate : { 8000.0, 192000.0 })
        for (float mode : { 0.0f, 2.0f })
            for (bool heldNote : { false, true })
            {
                auto q = test::makePrepared<TslElCapistanProcessor> ({ { "mix", 100.0f }, { "sos", 1.0f }, { "time", 250.0f }, { "bias", 0.0f },
                                                                      { "age", 0.0f }, { "low_end", 0.0f }, { "tape_mode", mode } },
                                                                    rate);
                const auto pass = static_cast<size_t> (0.25 * rate), pre = static_cast<size_t> (rate);
                const auto input = heldNote ? test::makeSine (110.0, rate, static_cast<int> (6 * pass), 0.25)
                                            : test::makeNoise (static_cast<int> (pass / 5), 0.3);
                const auto out = test::processSignal (*q, test::afterSilence (input, pre, pre + input.size() + 41 * pass), 4096);
                double previous = 1.0e9;
                for (size_t k = 1; k + 4 <= 40; k += 4)
                {
                    const size_t from = pre + input.size() + k * pass;
                    const double level = test::rms (out, from, from + 4 * pass);
                    EXPECT_LT (level, previous * 1.001) << rate << " Hz, mode " << mode << ", held note " << heldNote << ", pass " << k;
                    previous = level;
                }
            }

    // Multi-head playback layers the phrase on itself; it still never builds up.
    auto p = makeElCap ({ { "time", 250.0f }, { "sos", 1.0f }, { "tape_mode", 2.0f } });
    const auto burst = test::makeNoise (6000, 0.1);
    const auto out = test::processSignal (*p, test::afterSilence (burst, 48000, 48000 + 30 * 12000), 4096);
    double previous = 1.0e9;
    for (int k = 2; k < 30; k += 4)
    {
        const double level = test::rms (out, 48000 + static_cast<size_t> (k) * 12000, 48000 + static_cast<size_t> (k + 4) * 12000);
        EXPECT_LT (level, previous * 1.01) << k;
        previous = level;
    }
}

TEST (ElCapistan, SoundOnSoundLayersAQuietPartThatNeverBuildsUp)
{
    // A -60 dBFS part at 300 Hz laid under a -20 dBFS phrase a pass later: at every bias its
    // level falls pass by pass, however loud the phrase it rides on.
    for (float bias : { 0.0f, 5.5f, 10.0f })
        for (float open : { 0.0f, 1.0f })
        {
            auto p = makeElCap ({ { "time", 250.0f }, { "sos", 1.0f }, { "bias", bias }, { "low_end", open > 0.0f ? 0.0f : 3.5f },
                                  { "age", open > 0.0f ? 0.0f : 4.0f } });
            const size_t period = 12000, start = 48000, passes = 40;
            std::vector<float> input (start + (passes + 2) * period, 0.0f);
            const auto phrase = test::makeSine (1000.0, fs, static_cast<int> (period / 2), 0.1);
            const auto part = test::makeSine (300.0, fs, static_cast<int> (period / 2), 0.001);
            for (size_t i = 0; i < period / 2; ++i)
            {
                input[start + i] = phrase[i];
                input[start + period + i] += part[i];
            }
            const auto out = test::processSignal (*p, input, 4096);
            std::vector<double> levels;
            for (size_t k = 2; k < passes; ++k)
            {
                const size_t from = start + k * period + period / 8;
                levels.push_back (test::toDb (test::toneAmplitude (out, 300.0, fs, from, from + 2880))); // whole cycles of both
            }
            for (size_t k = 1; k < levels.size(); ++k)
                EXPECT_LE (levels[k], levels[k - 1] + 0.05) << "bias " << bias << ", open " << open << ", pass " << k + 2;
        }
}

TEST (ElCapistan, SoundOnSoundOnThreeHeadsLosesWhatTheHeadsAndFiltersLose)
{
    // At 800 Hz and 1250 ms the three heads (0.36, 0.42 and 0.52 at a third, two thirds and the
    // whole of the time) read a steady tone in phase. Held, it dies as the loop whose gain is the
    // hold 0.992 times the heads' sum over 1.3 and the open tape filters: by a factor r per loop
    // length that solves 1 = g (0.36 r^-0.333 + 0.42 r^-0.667 + 0.52 / r) / 1.3.
    auto p = makeElCap ({ { "time", 1250.0f }, { "sos", 1.0f }, { "tape_mode", 2.0f } });
    const size_t loop = 60000, start = 96000, played = 2 * loop;
    const auto tone = test::makeSine (800.0, fs, static_cast<int> (played), 0.05);
    const auto out = test::processSignal (*p, test::afterSilence (tone, start, start + played + 8 * loop), 4096);

    Biquad age, contour;
    designOnePoleLowPass (age, fs, 13000.0);
    designOnePoleHighPass (contour, fs, 35.0);
    const double g = 0.992 * test::biquadMagnitude (age, 800.0, fs) * test::biquadMagnitude (contour, 800.0, fs);
    double lo = 0.5, hi = 1.0; // the sum falls as r rises
    for (int i = 0; i < 60; ++i)
    {
        const double r = 0.5 * (lo + hi);
        const double sum = g * (0.36 * std::pow (r, -0.333) + 0.42 * std::pow (r, -0.667) + 0.52 / r) / 1.3;
        (sum > 1.0 ? lo : hi) = r;
    }
    const double expectedDb = test::toDb (lo);

    const size_t from = start + played + 2 * loop;
    const double first = test::toneAmplitude (out, 800.0, fs, from, from + 9600);
    const double last = test::toneAmplitude (out, 800.0, fs, from + 5 * loop, from + 5 * loop + 9600);
    EXPECT_NEAR (test::toDb (last / first) / 5.0, expectedDb, 0.05);
}

TEST (ElCapistan, SwitchingSoundOnSoundWritesNoClick)
{
    // A low note echoing at 60 %: switching the hold on and off in the middle of its waves
    // leaves no step on the tape. The sharpest corner (second difference) of the passes after
    // each switch stays within 6 dB of the pass before it.
    for (float bias : { 0.0f, 5.5f })
    {
        auto p = makeElCap ({ { "time", 250.0f }, { "repeats", 60.0f }, { "bias", bias } });
        auto input = test::afterSilence (test::makeSine (40.0, fs, 24000, 0.3), 48000, 48000 + 24000 + 30000);
        auto out = test::processSignal (*p, input, 512);
        const auto sharpest = [] (const std::vector<float>& x, size_t from, size_t to) {
            double peak = 0.0;
            for (size_t i = from + 2; i < to; ++i)
                peak = std::max (peak, std::abs (static_cast<double> (x[i]) - 2.0 * x[i - 1] + x[i - 2]));
            return peak;
        };
        for (float sos : { 1.0f, 0.0f })
        {
            const double before = sharpest (out, out.size() - 12000, out.size());
            test::setParameter (*p, "sos", sos);
            const auto after = test::processSignal (*p, std::vector<float> (48000, 0.0f), 512);
            EXPECT_LT (sharpest (after, 0, after.size()), 2.0 * before) << "bias " << bias << ", switched to " << sos;
            out = after;
        }
    }
}

TEST (ElCapistan, CrinkleDipsComeAsOftenAsTheTapeIsWorn)
{
    struct Case { float crinkle; float ms; int hitsPerCycle; double depth; };
    for (const auto& c : { Case { 1.0f, 380.0f, 2, 0.108 }, Case { 2.0f, 380.0f, 3, 0.24 }, Case { 2.0f, 150.0f, 7, 0.24 } })
    {
        auto p = makeElCap ({ { "time", c.ms }, { "crinkle", c.crinkle } });
        const auto out = test::processSignal (*p, test::makeSine (4000.0, fs, 48000 + 4 * 65536, 0.01), 4096);
        // Level per 4 kHz cycle (12 samples).
        const double steady = test::rms (out, 48000, 48000 + 12 * 400);
        const auto [dips, deepest] = test::levelDips (out, 48000, 12, steady, c.depth);
        EXPECT_EQ (dips, 4 * c.hitsPerCycle) << c.crinkle << " at " << c.ms;
        EXPECT_NEAR (deepest, c.depth, 0.3 * c.depth) << c.crinkle << " at " << c.ms;
    }
}

TEST (ElCapistan, ReportedTailCoversTheDecay)
{
    struct Case { float repeats; float ms; float mode; double seconds; };
    for (const auto& c : { Case { 48.0f, 380.0f, 2.0f, 30.0 }, Case { 102.0f, 380.0f, 2.0f, 30.0 }, Case { 90.0f, 40.0f, 0.0f, 10.0 },
                           Case { 92.0f, 40.0f, 0.0f, 10.0 }, Case { 93.0f, 40.0f, 2.0f, 10.0 }, Case { 95.0f, 40.0f, 0.0f, 10.0 },
                           Case { 98.0f, 40.0f, 0.0f, 15.0 }, Case { 90.0f, 1500.0f, 0.0f, 110.0 } })
    {
        auto p = test::makePrepared<TslElCapistanProcessor> ({ { "repeats", c.repeats }, { "time", c.ms }, { "tape_mode", c.mode } }, fs);
        // On one head the knob alone sets the decay; three heads lose more wherever they do not
        // add in phase.
        EXPECT_TRUE (test::tailCoversBurstDecay (*p, fs, c.seconds, c.repeats < 100.0f, c.mode == 0.0f)) << c.repeats << " % at " << c.ms << " ms";
    }
    auto held = test::makePrepared<TslElCapistanProcessor> ({ { "sos", 1.0f } }, fs);
    EXPECT_GT (held->getTailLengthSeconds(), 60.0);
}
