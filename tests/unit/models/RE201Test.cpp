#include "models/time/TslRE201Processor.h"
#include "../../support/SignalTools.h"
#include "../../support/TapeLoopChecks.h"

#include <gtest/gtest.h>

#include <complex>

using namespace tsl;

namespace
{
constexpr double fs = 48000.0;

// Wet echo only at unity echo volume, one repeat and no reverb unless a test asks for them.
std::unique_ptr<TslRE201Processor> makeRE201 (test::Settings settings)
{
    settings.insert (settings.begin(), { { "kill_dry", 1.0f }, { "intensity", 0.0f }, { "echo_vol", 10.0f }, { "spring", 0.0f },
                                         { "mode", 2.0f } });
    return test::makePrepared<TslRE201Processor> (settings, fs);
}

// RMS of the echo of a tone burst that a head at `fraction` of `rateMs` plays.
double headEchoLevel (TslRE201Processor& p, double rateMs, double fraction)
{
    const auto burst = test::makeSine (500.0, fs, 2400, 0.01);
    const auto out = test::processSignal (p, test::afterSilence (burst, 48000, 48000 + 48000), 512);
    const auto start = 48000 + static_cast<size_t> (fraction * rateMs * 0.001 * fs) + 600;
    return test::rms (out, start, start + 1200);
}
// Level in dB, window by window (each `window` seconds long), of what a loop plays after a noise
// burst (kind 0) or after a held 110 Hz note stopped abruptly (kind 1).
} // namespace

TEST (RE201, HeadsPlayAtTheirFractionsOfTheRepeatRate)
{
    struct Case { float mode; float rateMs; double fraction; };
    for (const auto& c : { Case { 0.0f, 340.0f, 0.333 }, Case { 1.0f, 340.0f, 0.667 }, Case { 2.0f, 340.0f, 1.0 },
                           Case { 0.0f, 750.0f, 0.333 }, Case { 2.0f, 65.0f, 1.0 } })
    {
        auto p = makeRE201 ({ { "mode", c.mode }, { "rate", c.rateMs } });
        const int expected = static_cast<int> (std::lround (c.fraction * c.rateMs * 0.001 * fs));
        // Wow and flutter move the full delay by up to 1.65 ms, a head by its fraction of that.
        EXPECT_NEAR (test::echoLag (*p, fs, expected + 2000), expected, c.fraction * 1.65e-3 * fs + 3) << c.mode << " at " << c.rateMs;
    }
}

TEST (RE201, DropoutsComeThreeTimesPerCycleOfTheNoise)
{
    // Dropouts: three hits in every 65536 samples per channel, each a 16 % dip.
    auto q = makeRE201 ({ { "rate", 200.0f } });
    const auto tone = test::processSignal (*q, test::makeSine (4000.0, fs, 48000 + 4 * 65536, 0.005), 4096);
    const double steady = test::rms (tone, 48000, 48000 + 12 * 400);
    const auto [dips, deepest] = test::levelDips (tone, 48000, 12, steady, 0.16);
    EXPECT_EQ (dips, 12);
    EXPECT_NEAR (deepest, 0.16, 0.05);
}

TEST (RE201, HeadsTogetherAreScaledByTheirCount)
{
    auto single = makeRE201 ({ { "mode", 1.0f } });
    const double alone = headEchoLevel (*single, 340.0, 0.667);
    struct Case { float mode; double gain; };
    for (const auto& c : { Case { 3.0f, std::sqrt (0.5) }, Case { 7.0f, std::sqrt (0.5) }, Case { 10.0f, std::sqrt (1.0 / 3.0) } })
    {
        auto p = makeRE201 ({ { "mode", c.mode } });
        EXPECT_NEAR (headEchoLevel (*p, 340.0, 0.667) / alone, c.gain, 0.02) << c.mode;
    }

    // "12: Reverb Only" plays no head.
    auto reverbOnly = makeRE201 ({ { "mode", 11.0f } });
    EXPECT_LT (headEchoLevel (*reverbOnly, 340.0, 1.0), 1.0e-6);
}

TEST (RE201, WowAndFlutterModulateTheTape)
{
    auto p = makeRE201 ({ { "rate", 200.0f } });
    const auto out = test::processSignal (*p, test::makeSine (1000.0, fs, 7 * 48000, 0.01), 4096);
    const auto delay = test::demodulateDelay (out, 1000.0, fs, 48000); // one point per ms
    std::vector<float> curve;
    for (double v : delay)
        curve.push_back (static_cast<float> (v / fs * 1000.0));
    EXPECT_NEAR (test::toneAmplitude (curve, 0.72, 1000.0, 0, 5556), 1.4, 0.07);
    EXPECT_NEAR (test::toneAmplitude (curve, 8.6, 1000.0, 0, 5930), 0.25, 0.025);
}

TEST (RE201, InputStageAndToneControlsSetTheSmallSignalEcho)
{
    // Small signal: input gain through the clipper (its anti-aliasing averages two samples) and
    // the normaliser, the record field, the head's reversible slope (recorded at twice the rate and
    // averaged back), the emphasis pair (which cancels), then bass and treble.
    struct Case { float stage; float bass; float treble; double frequency; };
    for (const auto& c : { Case { 0.0f, 0.0f, 0.0f, 1000.0 }, Case { 1.0f, 0.0f, 0.0f, 1000.0 }, Case { 2.0f, 0.0f, 0.0f, 1000.0 },
                           Case { 0.0f, 10.0f, 0.0f, 100.0 }, Case { 0.0f, -10.0f, 0.0f, 180.0 }, Case { 0.0f, 0.0f, 10.0f, 4000.0 },
                           Case { 0.0f, 0.0f, -10.0f, 2800.0 }, Case { 0.0f, 5.0f, -5.0f, 600.0 } })
    {
        auto p = makeRE201 ({ { "pre_mode", c.stage }, { "bass", c.bass }, { "treble", c.treble } });
        const double amplitude = 0.0005;
        const auto out = test::processSignal (*p, test::makeSine (c.frequency, fs, 72000, amplitude), 4096);
        const double measured = std::sqrt (2.0) * test::rms (out, 48000, 72000) / amplitude;

        const double g = c.stage == 2.0f ? 3.2 : (c.stage == 1.0f ? 2.0 : 1.25);
        Biquad bass, treble;
        designLowShelf (bass, fs, 180.0, c.bass, 0.707);
        designHighShelf (treble, fs, 2800.0, 0.707, c.treble);
        const double w = 2.0 * test::pi * c.frequency / fs;
        const double recordAverage = std::abs (std::complex<double> (3.0 + std::cos (w), -std::sin (w))) / 4.0;
        const double expected = g * std::cos (0.5 * w) / (g * 0.35 + 0.65) * ((g * 0.18 + 0.35) * 3.2 + 0.65) * 0.65
                                * (0.28 + 0.48 * TslRE201Processor::recordBias) * recordAverage
                                * test::biquadMagnitude (bass, c.frequency, fs) * test::biquadMagnitude (treble, c.frequency, fs);
        EXPECT_NEAR (test::toDb (measured), test::toDb (expected), 0.2)
            << "stage " << c.stage << ", bass " << c.bass << ", treble " << c.treble << " at " << c.frequency;
    }
}

TEST (RE201, IntensityIsTheGainOfOnePassAndTheLoopDiesBelowTheTop)
{
    // Mid knob from -50 to 0 dBFS: each repeat 6 dB down.
    for (double amplitude : { 0.00316, 0.01, 0.2, 1.0 })
    {
        auto p = makeRE201 ({ { "rate", 200.0f }, { "intensity", 50.0f } });
        const auto burst = test::makeSine (1000.0, fs, 4800, amplitude);
        const auto out = test::processSignal (*p, test::afterSilence (burst, 48000, 48000 + 6 * 9600), 512);
        const auto levels = test::echoLevels (out, 48000 + 9600 + 1200, 9600, 4, 2400);
        for (size_t k = 1; k < levels.size(); ++k)
            EXPECT_NEAR (test::toDb (levels[k] / levels[k - 1]), test::toDb (0.5), 0.5) << "echo " << k + 1 << " at " << amplitude;
    }

    // Shelves boosting inside the loop, the loudest input stage and all heads at once: just below
    // the top of the knob the repeats still fade, from a quiet, a moderate and a full-scale burst.
    struct Case { float intensity; float bass; float treble; float stage; float mode; };
    for (const auto& c : { Case { 40.0f, 10.0f, 0.0f, 0.0f, 2.0f }, Case { 98.0f, 10.0f, 10.0f, 2.0f, 2.0f },
                           Case { 98.0f, 10.0f, 0.0f, 0.0f, 10.0f }, Case { 98.0f, -10.0f, 10.0f, 1.0f, 3.0f } })
        for (double amplitude : { 0.02, 0.3, 1.0 })
        {
            auto p = makeRE201 ({ { "rate", 150.0f }, { "intensity", c.intensity }, { "bass", c.bass }, { "treble", c.treble },
                                  { "pre_mode", c.stage }, { "mode", c.mode } });
            const auto burst = test::makeSine (300.0, fs, 2400, amplitude);
            const auto out = test::processSignal (*p, test::afterSilence (burst, 48000, 48000 + 240 * 4800), 4096);
            const double early = test::rms (out, 48000 + 4 * 4800, 48000 + 24 * 4800);
            const double late = test::rms (out, out.size() - 20 * 4800, out.size());
            EXPECT_LT (late, 0.5 * early) << c.intensity << " %, bass " << c.bass << ", treble " << c.treble << ", stage " << c.stage
                                          << ", mode " << c.mode << " at " << amplitude;
        }

    // At the top the loop rings on, held by the record head's saturation.
    auto top = makeRE201 ({ { "rate", 150.0f }, { "intensity", 102.0f }, { "pre_mode", 2.0f } });
    const auto out = test::processSignal (*top, test::afterSilence (test::makeSine (300.0, fs, 2400, 1.0), 48000, 20 * 48000), 4096);
    EXPECT_LT (test::peak (out), 4.0);
    EXPECT_GT (test::rms (out, out.size() - 48000, out.size()), 0.01);
}

TEST (RE201, LoopDiesBelowTheTopOfIntensityAtEveryRate)
{
    // Just below the top of the knob, at the defaults and at other controls' ends, a burst and a
    // held note stopped abruptly keep falling, by at least half of what the knob alone takes per
    // pass of the longest head playing (wow and dropouts only take more).
    struct Case { double rate; float intensity; float mode; float rateMs; float bass; float treble; float stage; double loop; };
    for (const auto& c : { Case { 48000.0, 95.0f, 4.0f, 340.0f, 0.0f, 0.0f, 0.0f, 0.333 * 0.34 },
                           Case { 48000.0, 97.0f, 4.0f, 340.0f, 0.0f, 0.0f, 0.0f, 0.333 * 0.34 },
                           Case { 48000.0, 99.0f, 4.0f, 340.0f, 0.0f, 0.0f, 0.0f, 0.333 * 0.34 },
                           Case { 8000.0, 98.0f, 4.0f, 340.0f, 0.0f, 0.0f, 0.0f, 0.333 * 0.34 },
                           Case { 192000.0, 97.0f, 4.0f, 340.0f, 0.0f, 0.0f, 0.0f, 0.333 * 0.34 },
                           Case { 48000.0, 98.0f, 10.0f, 65.0f, -10.0f, 10.0f, 2.0f, 0.065 },
                           Case { 48000.0, 98.0f, 0.0f, 65.0f, 10.0f, -10.0f, 0.0f, 0.333 * 0.065 },
                           Case { 48000.0, 98.0f, 2.0f, 750.0f, 0.0f, 0.0f, 0.0f, 0.75 } })
        for (int kind : { 0, 1 })
        {
            auto p = test::makePrepared<TslRE201Processor> ({ { "kill_dry", 1.0f }, { "intensity", c.intensity }, { "mode", c.mode },
                                                             { "rate", c.rateMs }, { "bass", c.bass }, { "treble", c.treble },
                                                             { "pre_mode", c.stage } },
                                                           c.rate);
            EXPECT_TRUE (test::loopKeepsFalling (*p, c.rate, c.loop, c.intensity * 0.01, kind == 1))
                << c.intensity << " % at " << c.rate << ", mode " << c.mode << ", kind " << kind;
        }
}

TEST (RE201, ShelvesCountOnceInTheLoop)
{
    // Bass and treble both at +10 dB: the loop is divided by the most the two shelves give
    // together at any one frequency (no frequency gets both boosts), so a tone loses the knob's
    // 6 dB per pass less what the shelves give it short of that peak.
    Biquad bass, treble;
    designLowShelf (bass, fs, 180.0, 10.0, 0.707);
    designHighShelf (treble, fs, 2800.0, 0.707, 10.0);
    const auto shelves = [&] (double f) { return test::biquadMagnitude (bass, f, fs) * test::biquadMagnitude (treble, f, fs); };
    double peak = 1.0;
    for (double f = 1.0; f < 0.5 * fs; f *= 1.01)
        peak = std::max (peak, shelves (f));
    for (double frequency : { 60.0, 9000.0 })
    {
        auto p = makeRE201 ({ { "rate", 200.0f }, { "intensity", 50.0f }, { "bass", 10.0f }, { "treble", 10.0f } });
        const auto burst = test::makeSine (frequency, fs, 4800, 0.01);
        const auto out = test::processSignal (*p, test::afterSilence (burst, 48000, 48000 + 6 * 9600), 512);
        const auto levels = test::echoLevels (out, 48000 + 9600 + 1200, 9600, 4, 2400);
        for (size_t k = 1; k < levels.size(); ++k)
            EXPECT_NEAR (test::toDb (levels[k] / levels[k - 1]), test::toDb (0.5 * shelves (frequency) / peak), 1.5)
                << "echo " << k + 1 << " at " << frequency;
    }
}

TEST (RE201, EveryModePlaysItsHeadsAndReverb)
{
    // The mode selector's labels: heads 1, 2, 3 and the reverb of each position.
    const bool table[12][4] = { { 1, 0, 0, 0 }, { 0, 1, 0, 0 }, { 0, 0, 1, 0 }, { 0, 1, 1, 0 }, { 1, 0, 0, 1 }, { 0, 1, 0, 1 },
                                { 0, 0, 1, 1 }, { 1, 1, 0, 1 }, { 0, 1, 1, 1 }, { 1, 0, 1, 1 }, { 1, 1, 1, 1 }, { 0, 0, 0, 1 } };
    const double fractions[3] = { 0.333, 0.667, 1.0 };
    for (int mode = 0; mode < 12; ++mode)
    {
        auto echo = makeRE201 ({ { "mode", static_cast<float> (mode) } });
        const auto burst = test::makeSine (500.0, fs, 2400, 0.01);
        const auto out = test::processSignal (*echo, test::afterSilence (burst, 48000, 48000 + 24000), 512);
        for (int h = 0; h < 3; ++h)
        {
            const auto start = 48000 + static_cast<size_t> (fractions[h] * 0.34 * fs) + 600;
            const double level = test::rms (out, start, start + 1200);
            if (table[mode][h])
                EXPECT_GT (level, 1.0e-3) << "mode " << mode + 1 << ", head " << h + 1;
            else
                EXPECT_LT (level, 1.0e-5) << "mode " << mode + 1 << ", head " << h + 1;
        }

        auto reverb = makeRE201 ({ { "mode", static_cast<float> (mode) }, { "echo_vol", 0.0f }, { "spring", 10.0f } });
        const auto tank = test::processSignal (*reverb, test::afterSilence (burst, 4800, 48000), 512);
        if (table[mode][3])
            EXPECT_GT (test::rms (tank, 4800, 24000), 0.001) << "mode " << mode + 1;
        else
            EXPECT_EQ (test::peak (tank), 0.0) << "mode " << mode + 1;
    }
}

TEST (RE201, ReverbIsHeardOnlyInItsModes)
{
    const auto burst = test::makeSine (700.0, fs, 2400, 0.3);
    for (float mode : { 0.0f, 3.0f, 4.0f, 11.0f })
    {
        auto p = makeRE201 ({ { "mode", mode }, { "echo_vol", 0.0f }, { "spring", 10.0f } });
        const auto out = test::processSignal (*p, test::afterSilence (burst, 4800, 48000), 512);
        if (TslRE201Processor::playsReverb[static_cast<int> (mode)])
            EXPECT_GT (test::rms (out, 4800, 24000), 0.01) << mode;
        else
            EXPECT_EQ (test::peak (out), 0.0) << mode;
    }
}

TEST (RE201, ReportedTailCoversTheDecay)
{
    struct Case { float intensity; float mode; float rateMs; double seconds; };
    for (const auto& c : { Case { 45.0f, 4.0f, 340.0f, 30.0 }, Case { 102.0f, 4.0f, 340.0f, 30.0 }, Case { 90.0f, 4.0f, 340.0f, 20.0 },
                           Case { 92.0f, 4.0f, 340.0f, 25.0 }, Case { 93.0f, 4.0f, 340.0f, 25.0 }, Case { 95.0f, 4.0f, 340.0f, 30.0 },
                           Case { 98.0f, 0.0f, 65.0f, 30.0 }, Case { 90.0f, 2.0f, 750.0f, 75.0 } })
    {
        auto p = test::makePrepared<TslRE201Processor> ({ { "intensity", c.intensity }, { "mode", c.mode }, { "rate", c.rateMs },
                                                         { "kill_dry", 1.0f } },
                                                       fs);
        EXPECT_TRUE (test::tailCoversBurstDecay (*p, fs, c.seconds, c.intensity < 100.0f, true)) << c.intensity << " % at " << c.rateMs << " ms";
    }
}
