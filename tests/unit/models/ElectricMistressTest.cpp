#include "models/time/TslElectricMistressProcessor.h"
#include "dsp/BbdClockCutoff.h"
#include "dsp/BbdFilter.h"
#include "../../support/SignalTools.h"

#include <gtest/gtest.h>

using namespace tsl;

namespace
{
constexpr double fs = 48000.0;

std::unique_ptr<TslElectricMistressProcessor> makeMistress (const test::Settings& settings, double rate = fs)
{
    return test::makePrepared<TslElectricMistressProcessor> (settings, rate);
}

// A small click through the held 7.5 ms delay (360 samples), wet only: the first two echoes are
// the direct pass and one trip round the feedback loop.
struct ClickEchoes
{
    std::vector<float> click, out;
    static constexpr size_t start = 14400, window = 320, firstEcho = start + 359 - 16, secondEcho = start + 719 - 16;

    explicit ClickEchoes (test::Settings settings)
    {
        settings.insert (settings.end(), { { "mix", 100.0f }, { "matrix", 1.0f }, { "range", 7.5f } });
        auto p = makeMistress (settings);
        click.assign (start + 2000, 0.0f);
        click[start] = 0.01f;
        out = test::processSignal (*p, click, 256);
    }

    // Spectrum of an echo against the click's, at f.
    double gain (size_t from, double f) const
    {
        return test::toneAmplitude (out, f, fs, from, from + window) / test::toneAmplitude (click, f, fs, start - 16, start - 16 + window);
    }
};

// Spectrum of `x` at `frequency` (one bin of a DFT at any frequency).
std::complex<double> spectrumAt (const std::vector<float>& x, double frequency, double rate)
{
    std::complex<double> sum = 0.0, phasor = 1.0;
    const auto step = std::polar (1.0, -2.0 * test::pi * frequency / rate);
    for (size_t n = 0; n < x.size(); ++n)
    {
        sum += static_cast<double> (x[n]) * phasor;
        phasor *= step;
        if ((n & 1023) == 0)
            phasor /= std::abs (phasor);
    }
    return sum;
}

// The feedback loop's gain at each frequency, with the delay held at Range by the Filter Matrix:
// the wet path's impulse response is H = F / (1 - L) with feedback and F without, so the loop
// gain is L = 1 - F / H, whatever the filters and delay in the forward path.
struct HeldLoop
{
    double rate;
    std::vector<float> open, closed;

    HeldLoop (float color, float range, double sampleRate) : rate (sampleRate)
    {
        // Four hundred trips round the loop: a loop gain up to 0.97 has died away by 100 dB.
        const double seconds = 400.0 * range * 0.001 + 0.05;
        open = response (0.0f, range, seconds);
        closed = response (color, range, seconds);
    }

    std::vector<float> response (float color, float range, double seconds) const
    {
        auto p = makeMistress ({ { "mix", 100.0f }, { "matrix", 1.0f }, { "range", range }, { "color", color } }, rate);
        const auto start = static_cast<size_t> (0.3 * rate); // the delay glides to Range first
        const auto out = test::processSignal (*p, test::afterSilence ({ 0.01f }, start, start + static_cast<size_t> (seconds * rate)), 512);
        return { out.begin() + static_cast<std::ptrdiff_t> (start), out.end() };
    }

    double gainAt (double f) const { return std::abs (1.0 - spectrumAt (open, f, rate) / spectrumAt (closed, f, rate)); }

    // Largest loop gain between 200 Hz and 0.45 of the rate: a coarse scan, then a fine one
    // around its best point.
    double peak() const
    {
        double best = 0.0, at = 200.0;
        for (double f = 200.0; f < 0.45 * rate; f *= 1.05)
            if (const double g = gainAt (f); g > best)
                best = g, at = f;
        for (double f = at / 1.05; f < std::min (at * 1.05, 0.45 * rate); f *= 1.003)
            best = std::max (best, gainAt (f));
        return best;
    }
};
} // namespace

TEST (ElectricMistress, HeldDelayPutsTheFirstNotchAtHalfItsInverse)
{
    struct Case { float range; float matrix; };
    // Range 7.5 ms without the matrix: the sweep is clamped to the ceiling and stands still.
    for (const auto& c : { Case { 0.8f, 1.0f }, Case { 3.0f, 1.0f }, Case { 7.5f, 1.0f }, Case { 7.5f, 0.0f } })
    {
        // Level 5.65 makes the wet as loud as the dry, for a deep notch.
        auto p = makeMistress ({ { "color", 0.0f }, { "level", 5.65f }, { "range", c.range }, { "matrix", c.matrix } });
        test::processSignal (*p, std::vector<float> (24000, 0.0f), 256); // the delay glides to its target

        // The write comes before the read, so the line delays by D - 1 samples; the BBD filter
        // adds up to about a sample.
        const double lineDelay = c.range * 0.001 * fs - 1.0;
        const double notch = test::notchFrequency (*p, fs, 0.25 * fs / lineDelay, 0.75 * fs / lineDelay);
        const double measuredDelay = fs / (2.0 * notch);
        EXPECT_GT (measuredDelay, lineDelay - 0.05) << c.range << " ms, matrix " << c.matrix;
        EXPECT_LT (measuredDelay, lineDelay + 1.5) << c.range << " ms, matrix " << c.matrix;
    }
}

TEST (ElectricMistress, SweepRisesFromRangeTowardsTheCeilingAtTheSetRate)
{
    // The expected swing follows the target law through the 15 ms glide, which rounds off the
    // sharp long end of the clock law at speed.
    struct Case { float range; float rate; float matrix; };
    for (const auto& c : { Case { 1.2f, 0.35f, 0.0f }, Case { 1.2f, 0.05f, 0.0f }, Case { 4.0f, 0.1f, 0.0f }, Case { 3.0f, 3.0f, 0.0f },
                           Case { 0.8f, 2.0f, 1.0f }, Case { 7.5f, 2.0f, 0.0f } })
    {
        auto p = makeMistress ({ { "color", 0.0f }, { "mix", 100.0f }, { "range", c.range }, { "rate", c.rate }, { "matrix", c.matrix } });
        const auto sweep = test::measureStereoSweep (*p, c.rate, fs);

        const double range = c.range;
        const double expected = c.matrix > 0.5f ? 0.0 : test::glidedSwingMs ([range] (double phase) {
            return std::clamp (range + 0.65 * (test::bbdSweepMs (phase, 7.5, 0.8) - 0.8), 0.8, 7.5);
        }, c.rate, fs, 0.5, sweep.seconds);
        EXPECT_NEAR (sweep.swingMs, expected, 0.02 * expected + 0.01) << c.range << " ms at " << c.rate << " Hz";
        if (expected > 0.0)
        {
            EXPECT_NEAR (sweep.rate, c.rate, 0.03 * c.rate) << c.range;
            // The right channel runs 0.12 of a cycle ahead.
            EXPECT_NEAR (sweep.rightLead, 0.12, 0.01) << c.range;
        }
    }
}

TEST (ElectricMistress, LevelAndRevisionSetTheWetGainAndTheBbdCutoff)
{
    struct Case { float level; float revision; double gain; double stages; };
    for (const auto& c : { Case { 6.0f, 1.0f, 1.04, 512.0 }, Case { 0.0f, 1.0f, 0.35, 512.0 }, Case { 10.0f, 1.0f, 1.5, 512.0 },
                           Case { 6.0f, 0.0f, 0.8736, 512.0 }, Case { 3.0f, 2.0f, 0.695, 1024.0 } })
    {
        const ClickEchoes echoes ({ { "color", 0.0f }, { "level", c.level }, { "chip", c.revision } });
        for (double f : { 1000.0, 8000.0 })
            EXPECT_NEAR (echoes.gain (ClickEchoes::firstEcho, f), c.gain * std::abs (test::flangerBbdResponse (c.stages, 7.5, f, fs)), 0.015 * c.gain)
                << "level " << c.level << ", revision " << c.revision << " at " << f << " Hz";
    }
}

TEST (ElectricMistress, ColorFeedsBackThroughTheResonantLowPassAt3500Hz)
{
    // Where the loop's largest gain stays below 0.9 (up to about Color 58 at 48 kHz), Color is the
    // feedback gain in front of the colour low-pass, whose resonance lifts the loop about 1.55
    // times near 3 kHz.
    Biquad colour;
    designLowPass (colour, fs, 3500.0, 1.45);
    for (float color : { 34.0f, 55.0f, 58.0f })
    {
        const ClickEchoes echoes ({ { "color", color }, { "level", 6.0f } });
        for (double f : { 1000.0, 3000.0, 6000.0 })
        {
            // One more trip through the BBD filter and the feedback's DC blocker.
            const auto z = std::polar (1.0, -2.0 * test::pi * f / fs);
            const double dcBlocker = std::abs ((1.0 - z) / (1.0 - 0.997 * z));
            const double expected = color * 0.01 * test::biquadMagnitude (colour, f, fs)
                                    * std::abs (test::flangerBbdResponse (512.0, 7.5, f, fs)) * dcBlocker;
            EXPECT_NEAR (echoes.gain (ClickEchoes::secondEcho, f) / echoes.gain (ClickEchoes::firstEcho, f), expected, 0.02 * expected)
                << "color " << color << " at " << f << " Hz";
        }
    }
}

TEST (ElectricMistress, ColorSetsTheLoopBelowTheKneeAndRaisesItToAtMost097AtEveryRate)
{
    // Measured on the loop itself, at every rate. Above 0.9 the loop's largest gain still rises
    // with every step of Color, never faster than the low-pass alone would raise it (no jump),
    // and reaches at most 0.97 at the top of the knob, at both ends of Range (the two ends of the
    // BBD filter's cutoff). Below the knee Color is the feedback gain.
    const double slope = HeldLoop (34.0f, 7.5f, fs).peak() / 0.34; // loop gain per unit of Color
    float previousColor = 58.0f;
    double previous = HeldLoop (previousColor, 7.5f, fs).peak();
    EXPECT_LT (previous, 0.9);
    for (float color : { 60.0f, 64.0f, 70.0f, 80.0f, 94.0f })
    {
        const double peak = HeldLoop (color, 7.5f, fs).peak();
        EXPECT_GT (peak, previous + 0.002) << color;
        EXPECT_LT (peak, previous + slope * 0.01 * (color - previousColor)) << color;
        previous = peak;
        previousColor = color;
    }

    for (double rate : { 8000.0, 48000.0, 192000.0 })
    {
        for (float range : { 0.8f, 7.5f })
        {
            const double peak = HeldLoop (94.0f, range, rate).peak();
            EXPECT_LT (peak, 0.971) << rate << " Hz, range " << range;
            EXPECT_GT (peak, 0.6) << rate << " Hz, range " << range;
        }

        // Below the knee Color is the feedback gain at every rate.
        Biquad colour;
        designLowPass (colour, rate, 3500.0, 1.45);
        const auto z = std::polar (1.0, -2.0 * test::pi * 1000.0 / rate);
        const double expected = 0.34 * test::biquadMagnitude (colour, 1000.0, rate) * std::abs (test::flangerBbdResponse (512.0, 7.5, 1000.0, rate))
                                * std::abs ((1.0 - z) / (1.0 - 0.997 * z));
        EXPECT_NEAR (HeldLoop (34.0f, 7.5f, rate).gainAt (1000.0), expected, 0.01 * expected) << rate << " Hz";
    }
}

TEST (ElectricMistress, BurstDiesAwayWithinTheReportedTailAtFullColor)
{
    const auto burst = test::makeNoise (480, 0.01); // -40 dB, where the loop is linear
    struct Case { float range; float matrix; float rate; };
    for (double rate : { 8000.0, 48000.0, 192000.0 })
        for (const auto& c : { Case { 0.8f, 0.0f, 0.35f }, Case { 0.8f, 0.0f, 6.5f }, Case { 0.8f, 1.0f, 0.35f },
                               Case { 3.0f, 1.0f, 0.35f }, Case { 7.5f, 1.0f, 0.35f } })
        {
            for (float revision : { 0.0f, 2.0f })
            {
                auto p = makeMistress ({ { "color", 94.0f }, { "range", c.range }, { "matrix", c.matrix }, { "rate", c.rate }, { "chip", revision } }, rate);
                const double tail = p->getTailLengthSeconds();
                ASSERT_TRUE (std::isfinite (tail));
                const auto start = static_cast<size_t> (0.3 * rate);
                const auto input = test::afterSilence (burst, start, start + static_cast<size_t> ((tail + 0.5) * rate));
                const auto out = test::processSignal (*p, input, 512);
                EXPECT_LT (test::decaySeconds (out, rate, start), tail)
                    << rate << " Hz, range " << c.range << ", matrix " << c.matrix << ", rate " << c.rate << ", revision " << revision;
            }
        }
}
