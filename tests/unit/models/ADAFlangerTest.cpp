#include "models/time/TslADAFlangerProcessor.h"
#include "dsp/BbdClockCutoff.h"
#include "dsp/BbdFilter.h"
#include "../../support/SignalTools.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace tsl;

namespace
{
constexpr double fs = 48000.0;

std::unique_ptr<TslADAFlangerProcessor> makeADA (const test::Settings& settings, double rate = fs)
{
    return test::makePrepared<TslADAFlangerProcessor> (settings, rate);
}


// The compander's gain for a quiet tone: the compressor at its ceiling of 3.5 and the expander
// at its floor of 0.25.
constexpr double quietPairGain = 3.5 * 0.25;

// Steady wet gain of a held delay of delayMs with feedback `loopGain` (its sign the polarity),
// for a tone quiet enough to leave the compander at its bounds: the line passes D - 1 samples
// late through the BBD filter and the compander's quiet gain, and the loop comes round every D
// samples through both and the feedback's DC blocker.
double combGain (double delayMs, double loopGain, double f, double stages = 512.0, double rate = fs)
{
    const double d = delayMs * 0.001 * rate;
    const auto z = std::polar (1.0, -2.0 * test::pi * f / rate);
    const auto b = quietPairGain * test::flangerBbdResponse (stages, delayMs, f, rate);
    const auto dc = (1.0 - z) / (1.0 - 0.997 * z);
    return std::abs (b / (1.0 - loopGain * b * dc * std::polar (1.0, -2.0 * test::pi * f * d / rate)));
}

// Wet level of a steady tone, measured over its last 0.2 s.
double wetGain (TslADAFlangerProcessor& p, double f, double amplitude, double rate = fs)
{
    const int n = static_cast<int> (0.6 * rate);
    const auto out = test::processSignal (p, test::makeSine (f, rate, n, amplitude), 512);
    const auto from = static_cast<size_t> (n) - static_cast<size_t> (std::lround (std::floor (0.2 * f) * rate / f));
    return test::toneAmplitude (out, f, rate, from, static_cast<size_t> (n)) / amplitude;
}
} // namespace

TEST (ADAFlanger, HeldDelayPutsTheFirstNotchAtHalfItsInverse)
{
    struct Case { float manual; float width; };
    for (const auto& c : { Case { 0.4f, 0.0f }, Case { 2.0f, 0.0f }, Case { 10.0f, 0.0f } })
    {
        auto p = makeADA ({ { "enhance", 0.0f }, { "manual", c.manual }, { "width", c.width } });
        test::processSignal (*p, std::vector<float> (24000, 0.0f), 256);

        const double lineDelay = c.manual * 0.001 * fs - 1.0;
        const double notch = test::notchFrequency (*p, fs, 0.25 * fs / lineDelay, 0.75 * fs / lineDelay);
        const double measuredDelay = fs / (2.0 * notch);
        EXPECT_GT (measuredDelay, lineDelay - 0.05) << c.manual << " ms";
        EXPECT_LT (measuredDelay, lineDelay + 2.5) << c.manual << " ms";
    }
}

TEST (ADAFlanger, SweepRunsFromManualUpByWidthOfTheBbdTravel)
{
    // The expected swing follows the target law through the 15 ms glide, which rounds off the
    // sharp long end of the clock law at speed. Manual 5 ms at full width is held at the 16 ms
    // ceiling for part of each cycle.
    struct Case { float manual; float width; float rate; };
    for (const auto& c : { Case { 0.8f, 85.0f, 0.5f }, Case { 0.8f, 85.0f, 0.05f }, Case { 0.8f, 20.0f, 0.5f }, Case { 2.0f, 2.0f, 4.0f },
                           Case { 5.0f, 100.0f, 0.05f } })
    {
        auto p = makeADA ({ { "enhance", 0.0f }, { "mix", 100.0f }, { "manual", c.manual }, { "width", c.width }, { "rate", c.rate } });
        const auto sweep = test::measureStereoSweep (*p, c.rate, fs);

        const double manual = c.manual, width = c.width * 0.01;
        const double expected = test::glidedSwingMs ([manual, width] (double phase) {
            return std::clamp (manual + width * (test::bbdSweepMs (phase, 16.0, 0.4) - 0.4), 0.4, 16.0);
        }, c.rate, fs, 0.5, sweep.seconds);
        EXPECT_NEAR (sweep.swingMs, expected, 0.02 * expected) << c.manual << " / " << c.width << " at " << c.rate;
        EXPECT_NEAR (sweep.rate, c.rate, 0.03 * c.rate) << c.manual << " / " << c.width;
        EXPECT_NEAR (sweep.rightLead, 0.12, 0.01) << c.manual << " / " << c.width;
    }
}

TEST (ADAFlanger, EnhanceAndHarmonicsShapeTheCombThroughTheQuietCompander)
{
    // Held at 2 ms (96 samples at 48 kHz): even feedback peaks at 500 Hz and dips at 250 Hz, odd
    // the reverse.
    struct Case { float enhance; float harmonics; double loopGain; double rate; };
    for (const auto& c : { Case { 0.0f, 0.0f, 0.0, fs }, Case { 40.0f, 0.0f, 0.4, fs }, Case { 80.0f, 0.0f, 0.8, fs },
                           Case { 80.0f, 1.0f, -0.8, fs }, Case { 95.0f, 1.0f, -0.95, fs }, Case { 40.0f, 0.0f, 0.4, 8000.0 },
                           Case { 40.0f, 0.0f, 0.4, 192000.0 } })
        for (double f : { 250.0, 500.0 })
        {
            auto p = makeADA ({ { "mix", 100.0f }, { "width", 0.0f }, { "manual", 2.0f }, { "enhance", c.enhance }, { "harmonics", c.harmonics } },
                              c.rate);
            const double expected = combGain (2.0, c.loopGain, f, 512.0, c.rate);
            EXPECT_NEAR (wetGain (*p, f, 0.005, c.rate), expected, 0.03 * expected)
                << "enhance " << c.enhance << ", harmonics " << c.harmonics << " at " << f << " Hz, rate " << c.rate;
        }
}

TEST (ADAFlanger, ThresholdCapsTheFedBackLevel)
{
    // A loud tone on a comb peak at full feedback, the delay held at 2 ms: the limiter holds the
    // feedback envelope at the limit (the A/DA's threshold, the Mistress's 1.05, the Jet's 1.0),
    // so the fed-back tone stands a fixed level above what the input alone gives. The fed-back
    // level is the wet tone less the input's own share, taken back through the gain from the
    // line's input to the wet output.
    struct Row
    {
        const char* uri;
        test::Settings settings;
        double amplitude;
        // Gain from the line's input to the wet output, from the input's share of the wet tone
        // (at `amplitude`) and from a quiet tone's wet gain (both without feedback).
        std::function<double (double inputShare, double quietGain)> path;
    };
    const auto fedLevel = [] (const Row& r) {
        const std::map<juce::String, juce::String> feedbackId { { "tsl://adaflanger", "enhance" }, { "tsl://mistress", "color" },
                                                                { "tsl://jet117", "regen" } };
        const auto make = [&] (float feedback) {
            auto s = r.settings;
            s.insert (s.begin(), { "mix", 100.0f });
            s.push_back ({ feedbackId.at (r.uri), feedback });
            return test::makePreparedModule (r.uri, s, fs);
        };
        const double wet = test::steadyGain (*make (95.0f), 500.0, r.amplitude, fs, 0.4) * r.amplitude;
        const double inputShare = test::steadyGain (*make (0.0f), 500.0, r.amplitude, fs, 0.4) * r.amplitude;
        const double quietGain = test::steadyGain (*make (0.0f), 500.0, 0.001, fs, 0.4);
        return (wet - inputShare) / r.path (inputShare, quietGain);
    };
    // The envelope follower (2 ms attack) settles on a steady sine at a fraction of its peak, so
    // the limited feedback peaks at limit / that fraction; the soft clip then rounds it.
    const auto heldForSine = [] (double limit, double releaseSeconds) {
        const double attack = std::exp (-1.0 / (0.002 * fs)), release = std::exp (-1.0 / (releaseSeconds * fs));
        double envelope = 0.0, settled = 0.0;
        const int n = static_cast<int> (fs);
        for (int i = 0; i < n; ++i)
        {
            const double a = std::abs (std::sin (2.0 * test::pi * 500.0 * i / fs));
            const double k = a > envelope ? attack : release;
            envelope = k * envelope + (1.0 - k) * a;
            settled += i >= n / 2 ? envelope / (n - n / 2) : 0.0;
        }
        double held = 0.0;
        for (int i = 0; i < 4096; ++i)
        {
            const double s = std::sin (2.0 * test::pi * i / 4096.0);
            held += std::tanh (1.15 * limit / settled * s) / 1.15 * s * 2.0 / 4096.0;
        }
        return held;
    };
    const auto ada = [] (float threshold) {
        return Row { "tsl://adaflanger", { { "width", 0.0f }, { "manual", 2.0f }, { "harmonics", 0.0f }, { "threshold", threshold } }, 0.5,
                     [] (double inputShare, double) { return inputShare / 0.5; } };
    };

    // In the A/DA the fed-back tone outweighs the input, and its harmonics, which lie on comb
    // peaks too, lift the held level by up to a tenth over a plain sine's.
    for (float threshold : { 0.15f, 0.4f, 0.75f })
    {
        const double fed = fedLevel (ada (threshold)), held = heldForSine (threshold, 0.055);
        EXPECT_GT (fed, 0.97 * held) << threshold;
        EXPECT_LT (fed, 1.10 * held) << threshold;
    }

    // The Mistress's loud input outweighs its feedback, which the limiter then sees as a plain
    // sine. The colour low-pass lies between the feedback and the line; Level 5.652 is unity.
    Biquad colour;
    designLowPass (colour, fs, 3500.0, 1.45);
    const double colourAt500 = test::biquadMagnitude (colour, 500.0, fs);
    const double mistress = fedLevel ({ "tsl://mistress", { { "matrix", 1.0f }, { "range", 2.0f }, { "level", 5.652f } }, 3.0,
                                        [colourAt500] (double inputShare, double) { return colourAt500 * inputShare / 3.0; } });
    EXPECT_NEAR (mistress / heldForSine (1.05, 0.05), 1.0, 0.03);

    // From the line's input on the Jet's voice is the A/DA's without the compander, which is
    // transparent at this level; its limit of 1.0 holds what the A/DA's threshold 1.0 holds. Its
    // input stage saturates a loud tone, and passes a quiet one 1.28 / 1.15 times.
    const double jet = fedLevel ({ "tsl://jet117", { { "width", 0.0f }, { "manual", 2.0f } }, 0.5,
                                   [] (double, double quietGain) { return quietGain / (1.28 / 1.15); } });
    EXPECT_NEAR (jet / fedLevel (ada (1.0f)), 1.0, 0.025);
}

TEST (ADAFlanger, FlangerLimitersLetGoAtTheEnvelopesRelease)
{
    // A loud tone on a comb peak, the delay held at 2 ms (the loop comes round every 96 samples),
    // at full feedback drives the feedback envelope far above the limit. Once the tone stops,
    // every trip round the loop loses the loop gain and limit / envelope, and the envelope falls
    // by exp (-P / T) per trip P with the release time T: the log level's fall per trip eases by
    // P / T each trip, until the envelope reaches the limit and the loop alone sets the decay.
    // The Mistress's comb peak lies next to its colour resonance, where its loop is strongest.
    Biquad colour;
    designLowPass (colour, fs, 3500.0, 1.45);
    double mistressPeak = 0.0, best = -2.0;
    for (double f = 2500.0; f < 3500.0; f += 0.5)
    {
        const auto z = std::polar (1.0, -2.0 * test::pi * f / fs);
        const auto loop = test::biquadResponse (colour, f, fs) * test::flangerBbdResponse (512.0, 2.0, f, fs)
                          * (1.0 - z) / (1.0 - 0.997 * z) * std::polar (1.0, -2.0 * test::pi * f * 96.0 / fs);
        if (const double inPhase = std::cos (std::arg (loop)); inPhase > best)
            best = inPhase, mistressPeak = f;
    }

    struct Row { const char* uri; test::Settings settings; double frequency, amplitude, releaseSeconds, loopGain; };
    const Row rows[] = {
        { "tsl://mistress", { { "matrix", 1.0f }, { "range", 2.0f }, { "color", 94.0f } }, mistressPeak, 3.0, 0.05, 0.97 },
        { "tsl://jet117", { { "width", 0.0f }, { "manual", 2.0f }, { "regen", 95.0f } }, 500.0, 1.0, 0.055, 0.95 },
    };
    for (const auto& r : rows)
    {
        auto settings = r.settings;
        settings.insert (settings.begin(), { "mix", 100.0f });
        auto p = test::makePreparedModule (r.uri, settings, fs);
        auto input = test::makeSine (r.frequency, fs, 24000, r.amplitude);
        input.resize (24000 + 96 * 96, 0.0f);
        const auto out = test::processSignal (*p, input, 512);

        // The tone's own amplitude per trip, which leaves out the feedback DC blocker's settling.
        const auto level = [&] (size_t trip) {
            return std::log (test::toneAmplitude (out, r.frequency, fs, 24000 + 96 * trip, 24000 + 96 * (trip + 1)));
        };
        std::vector<double> fall; // per trip, in nepers
        for (size_t k = 0; k + 1 < 96; ++k)
            fall.push_back (level (k + 1) - level (k));
        double loopAlone = 0.0;
        for (size_t k = 70; k < fall.size(); ++k)
            loopAlone += fall[k] / static_cast<double> (fall.size() - 70);
        EXPECT_LT (loopAlone, std::log (r.loopGain) + 0.005) << r.uri;

        // Least-squares slope of the fall per trip over the trips still clearly limited, skipping
        // the first few, in which the soft clip still squeezes the loud feedback.
        double n = 0.0, sk = 0.0, sf = 0.0, skk = 0.0, skf = 0.0;
        for (size_t k = 3; k < fall.size() && fall[k] < loopAlone - 0.04; ++k)
        {
            const auto x = static_cast<double> (k);
            n += 1.0, sk += x, sf += fall[k], skk += x * x, skf += x * fall[k];
        }
        ASSERT_GE (n, 5.0) << r.uri;
        const double easing = (n * skf - sk * sf) / (n * skk - sk * sk);
        EXPECT_NEAR (0.002 / easing, r.releaseSeconds, 0.15 * r.releaseSeconds) << r.uri;
    }
}

TEST (ADAFlanger, ChipSetsTheBbdFilterCutoff)
{
    for (float chip : { 0.0f, 1.0f })
        for (double f : { 1000.0, 5000.0 })
        {
            auto p = makeADA ({ { "mix", 100.0f }, { "width", 0.0f }, { "manual", 16.0f }, { "enhance", 0.0f }, { "chip", chip } });
            const double expected = quietPairGain * std::abs (test::flangerBbdResponse (chip > 0.5f ? 1024.0 : 512.0, 16.0, f, fs));
            EXPECT_NEAR (wetGain (*p, f, 0.01), expected, 0.03 * expected) << "chip " << chip << " at " << f;
        }
}

TEST (ADAFlanger, BurstDiesAwayWithinTheReportedTailAtFullEnhance)
{
    struct Case { float manual; float width; float rate; float harmonics; float threshold; };
    for (double rate : { 8000.0, 48000.0, 192000.0 })
        for (const auto& c : { Case { 0.8f, 85.0f, 0.5f, 1.0f, 0.75f }, Case { 0.4f, 100.0f, 8.0f, 0.0f, 1.4f }, Case { 0.4f, 0.0f, 0.5f, 0.0f, 1.4f },
                               Case { 3.0f, 0.0f, 0.5f, 1.0f, 1.4f }, Case { 16.0f, 0.0f, 0.5f, 0.0f, 0.15f } })
            for (float amplitude : { 0.01f, 0.5f })
            {
                auto p = makeADA ({ { "enhance", 95.0f }, { "manual", c.manual }, { "width", c.width }, { "rate", c.rate },
                                    { "harmonics", c.harmonics }, { "threshold", c.threshold } }, rate);
                const double tail = p->getTailLengthSeconds();
                ASSERT_TRUE (std::isfinite (tail));
                const auto start = static_cast<size_t> (0.3 * rate);
                const auto input = test::afterSilence (test::makeNoise (static_cast<int> (0.01 * rate), amplitude), start,
                                                       start + static_cast<size_t> ((tail + 0.5) * rate));
                const auto out = test::processSignal (*p, input, 512);
                EXPECT_LT (test::decaySeconds (out, rate, start), tail)
                    << rate << " Hz, manual " << c.manual << ", width " << c.width << ", rate " << c.rate << ", burst " << amplitude;
            }
}
