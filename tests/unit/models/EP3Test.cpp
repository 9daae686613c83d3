#include "models/time/TslEP3Processor.h"
#include "dsp/AsymTanhAdaa.h"
#include "../../support/SignalTools.h"
#include "../../support/TapeLoopChecks.h"

#include <gtest/gtest.h>

#include <complex>

using namespace tsl;

namespace
{
constexpr double fs = 48000.0;

// Wet only, one repeat unless a test asks for more.
std::unique_ptr<TslEP3Processor> makeEP3 (test::Settings settings)
{
    settings.insert (settings.begin(), { { "mix", 100.0f }, { "sustains", 0.0f } });
    return test::makePrepared<TslEP3Processor> (settings, fs);
}

double preampGainFor (double knob) { return knob * 0.24 + 1.0; }

// Revision shelf and playback low-pass as the voicing table gives them.
std::pair<Biquad, Biquad> revisionFilters (int revision)
{
    Biquad shelf, lowPass;
    if (revision == 0)
        designHighShelf (shelf, fs, 1900.0, 0.707, 2.8);
    else if (revision == 1)
        designLowShelf (shelf, fs, 260.0, 2.6, 0.707);
    else
        designHighShelf (shelf, fs, 2400.0, 0.707, 4.2);
    designOnePoleLowPass (lowPass, fs, revision == 0 ? 5600.0 : (revision == 1 ? 3800.0 : 6800.0));
    return { shelf, lowPass };
}

// Level of a steady tone after `settle` samples, from its RMS (wow moves its phase, not its level).
double steadyLevel (juce::AudioProcessor& p, double frequency, double amplitude, size_t settle = 48000)
{
    const auto out = test::processSignal (p, test::makeSine (frequency, fs, static_cast<int> (settle) + 24000, amplitude), 512);
    return std::sqrt (2.0) * test::rms (out, settle, out.size());
}
} // namespace

TEST (EP3, EchoArrivesAtTheSetTimeOnceTheMotorSettles)
{
    for (float ms : { 55.0f, 280.0f, 680.0f })
    {
        auto p = makeEP3 ({ { "time", ms } });
        const int expected = static_cast<int> (std::lround (ms * 0.001 * fs));
        const int lag = test::echoLag (*p, fs, expected + 2000);
        // Wow moves the head by up to 1.1 ms either way.
        EXPECT_NEAR (lag, expected, 1.1e-3 * fs + 3) << ms;
    }
}

TEST (EP3, WowSwingsTheDelayAtItsRateWithTheRightChannelAFifthBehind)
{
    auto p = makeEP3 ({ { "time", 200.0f } });
    const auto out = test::processSignalStereo (*p, test::makeSine (1000.0, fs, 6 * 48000, 0.05), 512);
    const auto left = test::demodulateDelay (out[0], 1000.0, fs, 24000);
    const auto right = test::demodulateDelay (out[1], 1000.0, fs, 24000);

    const auto [lo, hi] = std::minmax_element (left.begin(), left.end());
    EXPECT_NEAR ((*hi - *lo) / fs * 1000.0, 2.2, 0.1);
    EXPECT_NEAR (test::cycleRate (left, 1000.0), 0.88, 0.03);
    // A fifth of a cycle apart: the two delay curves correlate by cos(72 degrees).
    EXPECT_NEAR (test::correlation (left, right), std::cos (0.4 * test::pi), 0.05);
}

TEST (EP3, RevisionsVoiceThePreampAndThePlaybackHead)
{
    // Small signal: the clipper passes x (its anti-aliasing averages two samples), so the preamp
    // is its gain, the revision shelf and the normaliser; the echo adds the record field, the
    // head's reversible slope (recorded at twice the rate and averaged back) and the low-pass.
    const double g = preampGainFor (4.5);
    const double normaliser = g * 0.3 + 0.7;
    const double tapeGain = ((g * 0.15 + 0.35) * 3.2 + 0.65) * 0.65 * (0.28 + 0.48 * TslEP3Processor::recordBias);
    const double amplitude = 0.003;

    for (int revision : { 0, 1, 2 })
    {
        const auto [shelf, lowPass] = revisionFilters (revision);
        for (double f : { 120.0, 1000.0, 4000.0 })
        {
            const double w = 2.0 * test::pi * f / fs;
            const double clipperAverage = std::cos (0.5 * w);
            const double recordAverage = std::abs (std::complex<double> (3.0 + std::cos (w), -std::sin (w))) / 4.0;
            auto preamp = makeEP3 ({ { "rev", static_cast<float> (revision) }, { "pre_only", 1.0f } });
            const double expectedPreamp = g * clipperAverage * test::biquadMagnitude (shelf, f, fs) / normaliser;
            EXPECT_NEAR (test::toDb (steadyLevel (*preamp, f, amplitude) / amplitude), test::toDb (expectedPreamp), 0.15)
                << "preamp, revision " << revision << " at " << f << " Hz";

            auto echo = makeEP3 ({ { "rev", static_cast<float> (revision) } });
            const double expectedEcho = expectedPreamp * tapeGain * recordAverage * test::biquadMagnitude (lowPass, f, fs);
            EXPECT_NEAR (test::toDb (steadyLevel (*echo, f, amplitude) / amplitude), test::toDb (expectedEcho), 0.25)
                << "echo, revision " << revision << " at " << f << " Hz";
        }
    }
}

TEST (EP3, SustainIsTheGainOfOnePassAndTheLoopAlwaysDies)
{
    const int period = static_cast<int> (0.2 * fs);
    // Mid knob from -50 to 0 dBFS: each repeat 6 dB down.
    for (double amplitude : { 0.00316, 0.01, 0.1, 1.0 })
    {
        auto p = makeEP3 ({ { "time", 200.0f }, { "sustains", 50.0f } });
        const auto burst = test::makeSine (800.0, fs, 2400, amplitude);
        const auto out = test::processSignal (*p, test::afterSilence (burst, 48000, 48000 + 6 * period), 512);
        const auto levels = test::echoLevels (out, 48000 + period, period, 4, 2000);
        for (size_t k = 1; k < levels.size(); ++k)
            EXPECT_NEAR (test::toDb (levels[k] / levels[k - 1]), test::toDb (0.5), 0.5) << "echo " << k + 1 << " at " << amplitude;
    }

    // The top of the knob at the shortest and longest time, at 8, 48 and 192 kHz: a burst and a
    // held note stopped abruptly keep falling, by at least half of what the knob takes per pass.
    struct Case { double rate; float ms; float preamp; float revision; };
    for (const auto& c : { Case { 8000.0, 55.0f, 10.0f, 1.0f }, Case { 8000.0, 680.0f, 0.0f, 2.0f }, Case { 48000.0, 680.0f, 10.0f, 0.0f },
                           Case { 192000.0, 280.0f, 4.5f, 0.0f } })
        for (int kind : { 0, 1 })
        {
            auto p = test::makePrepared<TslEP3Processor> ({ { "mix", 100.0f }, { "sustains", 100.0f }, { "time", c.ms }, { "preamp", c.preamp },
                                                           { "rev", c.revision } },
                                                         c.rate);
            EXPECT_TRUE (test::loopKeepsFalling (*p, c.rate, c.ms * 0.001, 0.98, kind == 1)) << c.ms << " ms at " << c.rate << ", kind " << kind;
        }

    // Top of the knob at the preamp's ends and its default, each revision and every level: the
    // repeats fade.
    for (float preamp : { 0.0f, 4.5f, 10.0f })
        for (float revision : { 0.0f, 1.0f, 2.0f })
            for (double amplitude : { 0.02, 0.2, 1.0 })
            {
                auto p = makeEP3 ({ { "time", 100.0f }, { "sustains", 100.0f }, { "preamp", preamp }, { "rev", revision } });
                const auto burst = test::makeSine (500.0, fs, 2400, amplitude);
                const auto out = test::processSignal (*p, test::afterSilence (burst, 48000, 48000 + 240 * 4800), 4096);
                const double early = test::rms (out, 48000 + 4 * 4800, 48000 + 24 * 4800);
                const double late = test::rms (out, out.size() - 20 * 4800, out.size());
                EXPECT_LT (late, 0.5 * early) << "preamp " << preamp << ", revision " << revision << " at " << amplitude;
            }
}

TEST (EP3, PreampOnlyFreezesTheTapeUntilItIsSwitchedOff)
{
    auto p = makeEP3 ({ { "time", 300.0f } });
    const auto burst = test::makeSine (500.0, fs, 2400, 0.1);
    test::processSignal (*p, test::afterSilence (burst, 48000, 48000 + 4800), 512);

    test::setParameter (*p, "pre_only", 1.0f);
    const auto frozen = test::processSignal (*p, std::vector<float> (48000, 0.0f), 512);
    EXPECT_LT (test::peak (frozen), 1.0e-6); // no repeat while the tape stands still

    test::setParameter (*p, "pre_only", 0.0f);
    const auto resumed = test::processSignal (*p, std::vector<float> (14400, 0.0f), 512);
    EXPECT_GT (test::rms (resumed), 0.005); // the waiting echo plays once the tape moves again
}

TEST (EP3, ReportedTailCoversTheDecay)
{
    struct Case { float sustain; float ms; double seconds; };
    for (const auto& c : { Case { 42.0f, 280.0f, 10.0 }, Case { 100.0f, 280.0f, 60.0 }, Case { 90.0f, 55.0f, 10.0 }, Case { 92.0f, 55.0f, 10.0 },
                           Case { 93.0f, 55.0f, 10.0 }, Case { 95.0f, 55.0f, 15.0 }, Case { 98.0f, 55.0f, 25.0 }, Case { 90.0f, 680.0f, 55.0 } })
    {
        auto p = makeEP3 ({ { "time", c.ms }, { "sustains", c.sustain } });
        EXPECT_TRUE (test::tailCoversBurstDecay (*p, fs, c.seconds, c.sustain < 100.0f, true)) << c.sustain << " % at " << c.ms << " ms";
    }
}
