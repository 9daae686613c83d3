// Measured behaviour of the MT-2, Big Muff, Rangemaster, Fuzz Face and Octavia models through
// the processor at 48 kHz: silence, the small-signal response of every control and switch
// against the circuit values, the Octavia's octave and the Fuzz Face's feedback loop.

#include "dsp/AudioTaper.h"
#include "dsp/Biquad.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
using namespace tsl;
using namespace tsl::test;

constexpr double fs = 48000.0;
constexpr int blockSize = 256;

std::vector<float> runModel (const juce::String& uri, const Settings& settings, const std::vector<float>& input)
{
    return processWithModule (uri, settings, input, fs, blockSize);
}

// A steady tone is measured over the half-second that follows a quarter-second of settling (a
// whole number of periods for any even whole-hertz frequency).
constexpr size_t steadyFrom = 12000, steadyTo = 36000;
constexpr int steadyLength = 36000;

double steadyTone (const std::vector<float>& out, double frequency)
{
    return toneAmplitude (out, frequency, fs, steadyFrom, steadyTo);
}

// ---------------------------------------------------------------------------------------------
// All five models

TEST (FuzzAndMetalDrives, SilenceGivesZero)
{
    struct Case
    {
        juce::String uri;
        Settings settings;
        double settleSeconds;
    };
    // The biased transistor stages put out a step at the first sample that the DC blocker then
    // drains; the static offset itself is removed, so the output still ends at exactly zero.
    const std::vector<Case> cases = {
        { "tsl://mt2", { { "dist", 10.0f } }, 0.0 },
        { "tsl://bigmuff", { { "sustain", 10.0f }, { "voicing", 2.0f } }, 0.0 },
        { "tsl://rangemaster", {}, 0.0 },
        { "tsl://rangemaster", { { "hfe_temp", 10.0f } }, 2.5 },
        { "tsl://rangemaster", { { "hfe_temp", 0.0f } }, 2.5 },
        { "tsl://fuzzface", { { "fuzz", 10.0f } }, 0.0 },
        { "tsl://fuzzface", { { "q2_bias", 7.0f }, { "transistor", 1.0f } }, 2.5 },
        { "tsl://octavia", { { "boost", 10.0f } }, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.uri.toStdString() + " settling " + std::to_string (c.settleSeconds) + " s");
        const auto out = runModel (c.uri, c.settings, std::vector<float> (static_cast<size_t> (3.5 * fs), 0.0f));
        ASSERT_FALSE (out.empty());
        EXPECT_EQ (peak (out, static_cast<size_t> (c.settleSeconds * fs)), 0.0);
    }
}

// ---------------------------------------------------------------------------------------------
// Small-signal responses from the circuit values. At a quiet level the clippers and transistor
// stages are linear about their rest point, so each model is a chain of its filters, gains and
// linearised stages; the predictions are built from those values alone and compared with the
// measured gain of a quiet sine, one row per knob position (ends and mid travel) and per switch
// choice. MT-2 and Octavia run at 8x, the others at 4x.

double taper (double knob) { return audioTaper (knob * 0.1); }

Response filter (double rate, const std::function<void (Biquad&)>& design, double hz)
{
    Biquad f;
    design (f);
    return biquadResponse (f, hz, rate);
}

struct MT2Controls
{
    double dist = 5.0, level = 5.0, low = 0.0, high = 0.0, mid = 0.0, midFreq = 900.0;
    int waza = 0, fxLoop = 0;

    Settings settings() const
    {
        return { { "dist", (float) dist }, { "level", (float) level }, { "low", (float) low }, { "high", (float) high },
                 { "mid", (float) mid }, { "mid_freq", (float) midFreq }, { "mode", (float) waza }, { "routing", (float) fxLoop } };
    }

    Response response (double hz) const
    {
        const double r = 8.0 * fs;
        auto f = [&] (const std::function<void (Biquad&)>& design) { return filter (r, design, hz); };
        const bool w = waza == 1;
        return f ([&] (Biquad& q) { designHighPass (q, r, 106.0, 0.707); })
               * f ([&] (Biquad& q) { designPeak (q, r, w ? 880.0 : 1000.0, w ? 0.95 : 1.35, w ? 17.5 : 22.0); })
               * f ([&] (Biquad& q) { designLowShelf (q, r, 340.0, -6.0, 0.707); })
               * (2.0 + 75.0 * taper (dist)) * 0.45 * adaaResponse (2, hz, r) * 1.55 * adaaResponse (1, hz, r)
               * dcBlockerResponse (3.4, hz, r)
               * f ([&] (Biquad& q) { designPeak (q, r, 105.0, w ? 4.5 : 8.5, w ? 4.8 : 6.2); })
               * f ([&] (Biquad& q) { designPeak (q, r, 4898.0, 2.2, w ? 3.2 : 5.5); })
               * f ([&] (Biquad& q) { designLowShelf (q, r, 115.0, low, 0.75); })
               * f ([&] (Biquad& q) { designHighShelf (q, r, 4200.0, 0.75, high); })
               * f ([&] (Biquad& q) { designPeak (q, r, midFreq, 1.85, mid); })
               * (fxLoop == 1 ? f ([&] (Biquad& q) { designLowPass (q, r, 6400.0, 0.72); }) : Response (1.0))
               * (0.05 + 1.65 * taper (level)) * 0.52;
    }
};

struct BigMuffControls
{
    double volume = 5.0, tone = 5.0, sustain = 5.0;
    int voicing = 1, toneBypass = 0;

    Settings settings() const
    {
        return { { "volume", (float) volume }, { "tone", (float) tone }, { "sustain", (float) sustain },
                 { "voicing", (float) voicing }, { "tone_bypass", (float) toneBypass } };
    }

    Response response (double hz) const
    {
        const double r = 4.0 * fs, s = taper (sustain), t = tone * 0.1;
        const double inputHz[] = { 38.0, 55.0, 50.0, 24.0 }, lowHz[] = { 380.0, 425.0, 415.0, 320.0 }, highHz[] = { 1650.0, 1950.0, 1850.0, 1280.0 };
        const double rs = 180000.0 + 420000.0 * s;
        const DiodeStage stage1 { 10000.0, 1.0e-7, rs, 4.7e-10, 2.52e-9, 1.8, 1.8 };
        auto stage2 = stage1;
        stage2.rFb = (voicing == 1 ? 1.15 : 1.0) * rs;
        auto f = [&] (const std::function<void (Biquad&)>& design) { return filter (r, design, hz); };

        auto y = f ([&] (Biquad& q) { designOnePoleHighPass (q, r, inputHz[voicing]); }) * (0.25 + 4.8 * s) * 0.45
                 * diodeStageResponse (stage1, hz, r) * 1.45 * f ([&] (Biquad& q) { designOnePoleHighPass (q, r, 110.0); })
                 * diodeStageResponse (stage2, hz, r);
        if (voicing == 2)
            y *= 1.15 * 2.2 * adaaResponse (1, hz, r);
        y *= dcBlockerResponse (3.4, hz, r);
        y *= toneBypass == 1 ? Response (1.85)
                             : ((1.0 - t) * f ([&] (Biquad& q) { designOnePoleLowPass (q, r, lowHz[voicing]); })
                                + t * f ([&] (Biquad& q) { designOnePoleHighPass (q, r, highHz[voicing]); })) * 0.335 * 2.98;
        return y * adaaResponse (1, hz, r) * (0.06 + 2.2 * taper (volume)) * 0.72;
    }
};

struct RangemasterControls
{
    double boost = 5.0, hfe = 5.0;
    int voicing = 0;

    Settings settings() const { return { { "boost", (float) boost }, { "hfe_temp", (float) hfe }, { "in_cap", (float) voicing } }; }

    // The transistor stage is linearised about its bias point, where its slope is that of its
    // tanh curve on the bias's side.
    Response response (double hz) const
    {
        const double r = 4.0 * fs, h = hfe * 0.1;
        const double bias = (h - 0.5) * 0.32;
        const double scale = bias >= 0.0 ? 1.15 - 0.18 * h : 0.78 + 0.1 * h;
        const double slope = 1.0 - std::pow (std::tanh (bias / scale), 2.0);
        const double inputHz[] = { 650.0, 320.0, 72.0 };
        return filter (r, [&] (Biquad& q) { designOnePoleHighPass (q, r, inputHz[voicing]); }, hz)
               * filter (r, [&] (Biquad& q) { designPeak (q, r, 2400.0, 0.75, 2.8); }, hz)
               * (1.2 + 5.8 * (0.4 + 0.6 * h)) * slope * adaaResponse (1, hz, r) * dcBlockerResponse (3.4, hz, r)
               * filter (r, [&] (Biquad& q) { designOnePoleLowPass (q, r, 7800.0); }, hz) * (0.18 + 3.6 * taper (boost));
    }
};

struct FuzzFaceControls
{
    double volume = 5.0, fuzz = 5.0, guitarVolume = 10.0, q2Bias = 4.5;
    int silicon = 0, pickup = 1;

    Settings settings() const
    {
        return { { "volume", (float) volume }, { "fuzz", (float) fuzz }, { "guitar_vol", (float) guitarVolume },
                 { "q2_bias", (float) q2Bias }, { "transistor", (float) silicon }, { "pickup_sim", (float) pickup } };
    }

    // The guitar's volume pot, the pickup's resonance and the pedal's input impedance.
    Response pickupLoad (double loadOhms, double hz) const
    {
        const double r = 4.0 * fs;
        const double v = std::clamp (guitarVolume * 0.1, 0.02, 1.0), t = audioTaper (v);
        const double lower = std::max (t * 250000.0, 100.0), upper = (1.0 - t) * 250000.0;
        const double parallel = lower * loadOhms / (lower + loadOhms), source = upper + parallel;
        const double f0 = 1.0 / (2.0 * pi * std::sqrt (1.44e-9)), z0 = std::sqrt (7111111111.111112);
        const double q = std::clamp (1.0 / (z0 / std::max (source, 2500.0) + 6500.0 / z0), 0.38, 3.2);
        const double loadGain = std::clamp (parallel / (source + 6500.0) * 1.15, 0.03, 1.0);
        const double fr = std::clamp ((0.72 + 0.28 * v) * f0, 1400.0, 5200.0);
        return filter (r, [&] (Biquad& b) { designLowPass (b, r, fr, q); }, hz)
               * filter (r, [&] (Biquad& b) { designHighShelf (b, r, 2200.0, 0.707, loadOhms < 25000.0 ? (1.0 - v) * 4.5 : -2.0 * (1.0 - v)); }, hz)
               * loadGain;
    }

    // The two stages about their rest point: the second inverts and its output returns to the
    // first stage's input, so the loop gain A = k1 k2 S2'(bias) closes as A / (1 + A c); the
    // coupling c falls as the Fuzz control rises.
    Response response (double hz) const
    {
        const double r = 4.0 * fs, fz = 1.0 - audioTaper (1.0 - fuzz * 0.1);
        const bool si = silicon == 1;
        const double gain = si ? 3.2 + 42.0 * fz : 2.2 + 28.0 * fz;
        const double coupling = (si ? 0.16 : 0.22) * (1.0 - fz);
        const double loadOhms = si ? 8400.0 - 1800.0 * fz : 6400.0 - 1200.0 * fz;
        const double bias = (q2Bias - 4.5) * 0.26;
        const double scale = bias >= 0.0 ? (si ? 0.88 : 0.76) : (si ? 0.62 : 0.44);
        const double a = (0.22 * gain + 2.6) * (0.35 * gain + 1.2) * (1.0 - std::pow (std::tanh (bias / scale), 2.0));
        return (pickup == 1 ? pickupLoad (loadOhms, hz) : Response (1.0))
               * filter (r, [&] (Biquad& q) { designOnePoleHighPass (q, r, 32.0); }, hz) * (-a / (1.0 + a * coupling))
               * adaaResponse (1, hz, r) * adaaResponse (1, hz, r) * dcBlockerResponse (3.4, hz, r)
               * filter (r, [&] (Biquad& q) { designOnePoleLowPass (q, r, si ? 8200.0 : 4600.0); }, hz)
               * (0.06 + 1.85 * taper (volume)) * 0.85;
    }
};

// The direct path only (octave mix 0); the octave path is measured at its own frequency below.
struct OctaviaControls
{
    double boost = 5.0, volume = 5.0;
    int fat = 0;

    Settings settings() const
    {
        return { { "boost", (float) boost }, { "octave_mix", 0.0f }, { "volume", (float) volume }, { "voicing", (float) fat } };
    }

    Response pre (double hz) const
    {
        const double r = 8.0 * fs;
        return filter (r, [&] (Biquad& q) { designLowPass (q, r, fat == 1 ? 1450.0 : 4800.0, 0.707); }, hz);
    }

    // From the clipper's input on.
    Response post (double hz) const
    {
        const double r = 8.0 * fs;
        return (2.0 + 26.0 * taper (boost)) * adaaResponse (1, hz, r) * dcBlockerResponse (3.4, hz, r)
               * filter (r, [&] (Biquad& q) { designLowPass (q, r, fat == 1 ? 4200.0 : 6800.0, 0.707); }, hz)
               * (0.08 + 2.2 * taper (volume)) * 0.78;
    }

    Response response (double hz) const { return pre (hz) * post (hz); }
};

struct SmallSignalRow
{
    juce::String uri;
    std::string name;
    Settings settings;
    std::function<Response (double)> expected;
    double amplitude;
};

template <typename Controls>
SmallSignalRow row (const juce::String& uri, const std::string& name, const Controls& controls, double amplitude = 1.0e-5)
{
    return { uri, name, controls.settings(), [controls] (double hz) { return controls.response (hz); }, amplitude };
}

TEST (FuzzAndMetalDrives, SmallSignalResponseFollowsEveryControl)
{
    // The Big Muff's two stages multiply their gains: its quiet level is quieter still.
    constexpr double muff = 1.0e-7;
    const std::vector<SmallSignalRow> rows = {
        row ("tsl://mt2", "mid travel", MT2Controls {}),
        row ("tsl://mt2", "dist 0", MT2Controls { 0.0, 5.0 }),
        row ("tsl://mt2", "dist 10", MT2Controls { 10.0, 5.0 }),
        row ("tsl://mt2", "level 0", MT2Controls { 5.0, 0.0 }),
        row ("tsl://mt2", "level 10", MT2Controls { 5.0, 10.0 }),
        row ("tsl://mt2", "low +20, high -20", MT2Controls { 5.0, 5.0, 20.0, -20.0 }),
        row ("tsl://mt2", "low -10, high +10", MT2Controls { 5.0, 5.0, -10.0, 10.0 }),
        row ("tsl://mt2", "middle +15 at 240 Hz", MT2Controls { 5.0, 5.0, 0.0, 0.0, 15.0, 240.0 }),
        row ("tsl://mt2", "middle -15 at 4700 Hz", MT2Controls { 5.0, 5.0, 0.0, 0.0, -15.0, 4700.0 }),
        row ("tsl://mt2", "middle -7.5 at 1500 Hz", MT2Controls { 5.0, 5.0, 0.0, 0.0, -7.5, 1500.0 }),
        row ("tsl://mt2", "Waza", MT2Controls { 5.0, 5.0, 0.0, 0.0, 0.0, 900.0, 1, 0 }),
        row ("tsl://mt2", "FX loop return", MT2Controls { 5.0, 5.0, 0.0, 0.0, 0.0, 900.0, 0, 1 }),

        row ("tsl://bigmuff", "mid travel", BigMuffControls {}, muff),
        row ("tsl://bigmuff", "volume 0", BigMuffControls { 0.0, 5.0, 5.0, 1, 0 }, muff),
        row ("tsl://bigmuff", "volume 10", BigMuffControls { 10.0, 5.0, 5.0, 1, 0 }, muff),
        row ("tsl://bigmuff", "tone 0", BigMuffControls { 5.0, 0.0, 5.0, 1, 0 }, muff),
        row ("tsl://bigmuff", "tone 10", BigMuffControls { 5.0, 10.0, 5.0, 1, 0 }, muff),
        row ("tsl://bigmuff", "sustain 0", BigMuffControls { 5.0, 5.0, 0.0, 1, 0 }, muff),
        row ("tsl://bigmuff", "sustain 10", BigMuffControls { 5.0, 5.0, 10.0, 1, 0 }, muff),
        row ("tsl://bigmuff", "V1", BigMuffControls { 5.0, 5.0, 5.0, 0, 0 }, muff),
        row ("tsl://bigmuff", "V4", BigMuffControls { 5.0, 5.0, 5.0, 2, 0 }, muff),
        row ("tsl://bigmuff", "Green Russian", BigMuffControls { 5.0, 5.0, 5.0, 3, 0 }, muff),
        row ("tsl://bigmuff", "tone bypass", BigMuffControls { 5.0, 5.0, 5.0, 1, 1 }, muff),

        row ("tsl://rangemaster", "mid travel", RangemasterControls {}),
        row ("tsl://rangemaster", "boost 0", RangemasterControls { 0.0, 5.0, 0 }),
        row ("tsl://rangemaster", "boost 10", RangemasterControls { 10.0, 5.0, 0 }),
        row ("tsl://rangemaster", "hFE 0", RangemasterControls { 5.0, 0.0, 0 }),
        row ("tsl://rangemaster", "hFE 10", RangemasterControls { 5.0, 10.0, 0 }),
        row ("tsl://rangemaster", "Mid Body", RangemasterControls { 5.0, 5.0, 1 }),
        row ("tsl://rangemaster", "Full Range", RangemasterControls { 5.0, 5.0, 2 }),

        row ("tsl://fuzzface", "mid travel", FuzzFaceControls {}),
        row ("tsl://fuzzface", "volume 0", FuzzFaceControls { 0.0 }),
        row ("tsl://fuzzface", "volume 10", FuzzFaceControls { 10.0 }),
        row ("tsl://fuzzface", "fuzz 0", FuzzFaceControls { 5.0, 0.0 }),
        row ("tsl://fuzzface", "fuzz 10", FuzzFaceControls { 5.0, 10.0 }),
        row ("tsl://fuzzface", "guitar volume 1", FuzzFaceControls { 5.0, 5.0, 1.0 }),
        row ("tsl://fuzzface", "guitar volume 5.5", FuzzFaceControls { 5.0, 5.0, 5.5 }),
        row ("tsl://fuzzface", "Q2 bias 2", FuzzFaceControls { 5.0, 5.0, 10.0, 2.0 }),
        row ("tsl://fuzzface", "Q2 bias 7", FuzzFaceControls { 5.0, 5.0, 10.0, 7.0 }),
        row ("tsl://fuzzface", "silicon", FuzzFaceControls { 5.0, 5.0, 10.0, 4.5, 1, 1 }),
        row ("tsl://fuzzface", "silicon, guitar volume 5.5", FuzzFaceControls { 5.0, 5.0, 5.5, 4.5, 1, 1 }),
        row ("tsl://fuzzface", "no pickup load", FuzzFaceControls { 5.0, 5.0, 10.0, 4.5, 0, 0 }),

        row ("tsl://octavia", "mid travel", OctaviaControls {}),
        row ("tsl://octavia", "boost 0", OctaviaControls { 0.0, 5.0, 0 }),
        row ("tsl://octavia", "boost 10", OctaviaControls { 10.0, 5.0, 0 }),
        row ("tsl://octavia", "volume 0", OctaviaControls { 5.0, 0.0, 0 }),
        row ("tsl://octavia", "volume 10", OctaviaControls { 5.0, 10.0, 0 }),
        row ("tsl://octavia", "Fat", OctaviaControls { 5.0, 5.0, 1 }),
    };

    for (const auto& r : rows)
    {
        for (double hz : { 100.0, 1000.0, 6000.0 })
        {
            SCOPED_TRACE (r.uri.toStdString() + " " + r.name + " at " + std::to_string (hz) + " Hz");
            EXPECT_NEAR (smallSignalGainDb (r.uri, r.settings, hz, r.amplitude), toDb (std::abs (r.expected (hz))), 0.05);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Octavia

TEST (Octavia, FullOctaveMixDoublesTheFrequencyZeroMixKeepsIt)
{
    const auto input = makeSine (1000.0, fs, steadyLength, 0.3);

    const auto octave = runModel ("tsl://octavia", { { "octave_mix", 100.0f } }, input);
    const double secondHarmonic = steadyTone (octave, 2000.0);
    for (double odd : { 1000.0, 3000.0, 5000.0, 7000.0, 9000.0 })
        EXPECT_GT (toDb (secondHarmonic / steadyTone (octave, odd)), 60.0) << odd << " Hz";

    const auto direct = runModel ("tsl://octavia", { { "octave_mix", 0.0f } }, input);
    const double fundamental = steadyTone (direct, 1000.0);
    for (double harmonic = 2000.0; harmonic <= 10000.0; harmonic += 1000.0)
        EXPECT_GT (toDb (fundamental / steadyTone (direct, harmonic)), 6.0) << harmonic << " Hz";
}

// The Octave Mix knob cross-fades linearly between the direct signal and the rectified one.
// The rectifier is homogeneous, so at a quiet level the octave (the second harmonic of a
// full-wave rectified sine, 4 / (3 pi) of its amplitude, times the rectifier's 1.65) passes the
// same linear chain as the direct signal, after its own 8 Hz DC blocker.
TEST (Octavia, OctaveMixBlendsDirectAndOctaveByItsLaw)
{
    constexpr double amplitude = 1.0e-4, hz = 500.0, rate = 8.0 * fs;
    const OctaviaControls controls;
    for (float mix : { 0.0f, 25.0f, 50.0f, 100.0f })
    {
        SCOPED_TRACE ("octave mix " + std::to_string (mix));
        auto settings = controls.settings();
        settings.push_back ({ "octave_mix", mix });
        const auto out = runModel ("tsl://octavia", settings, makeSine (hz, fs, steadyLength, amplitude));
        const double m = mix * 0.01;

        if (m < 1.0)
            EXPECT_NEAR (toDb (steadyTone (out, hz) / amplitude), toDb ((1.0 - m) * std::abs (controls.response (hz))), 0.05);
        if (m > 0.0)
        {
            const double octave = m * 1.65 * 4.0 / (3.0 * pi) * std::abs (controls.pre (hz))
                                  * std::abs (dcBlockerResponse (8.0, 2.0 * hz, rate) * controls.post (2.0 * hz));
            EXPECT_NEAR (toDb (steadyTone (out, 2.0 * hz) / amplitude), toDb (octave), 0.1);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Fuzz Face: the two stages form a negative-feedback loop solved at every sample.

// Level of harmonics 2 to 10 of a 200 Hz tone against its fundamental, in dB.
double harmonicContentDb (const std::vector<float>& out)
{
    double power = 0.0;
    for (int k = 2; k <= 10; ++k)
        power += std::pow (steadyTone (out, 200.0 * k), 2.0);
    return toDb (std::sqrt (power) / steadyTone (out, 200.0));
}

TEST (FuzzFace, QuietInputIsNeverSilentNorAFixedWave)
{
    const double quiet = std::pow (10.0, -30.0 / 20.0);
    const auto at30 = makeSine (200.0, fs, steadyLength, quiet);
    const auto at40 = makeSine (200.0, fs, steadyLength, quiet / std::sqrt (10.0));

    for (float fuzz : { 0.0f, 2.5f, 5.0f, 7.5f, 10.0f })
    {
        for (float transistor : { 0.0f, 1.0f })
        {
            SCOPED_TRACE ("fuzz " + std::to_string (fuzz) + " transistor " + std::to_string (transistor));
            const Settings settings = { { "fuzz", fuzz }, { "transistor", transistor } };
            const double loud = steadyTone (runModel ("tsl://fuzzface", settings, at30), 200.0);
            const double soft = steadyTone (runModel ("tsl://fuzzface", settings, at40), 200.0);

            // Not silent, and not a fixed wave either: less in gives less out. With the Fuzz
            // down the loop's feedback keeps a quiet signal almost linear.
            EXPECT_GT (loud, 0.2 * quiet);
            EXPECT_GT (toDb (loud / soft), 1.0);
            if (fuzz == 0.0f)
                EXPECT_NEAR (toDb (loud / soft), 10.0, 1.0);
        }
    }
}

// Turning the Fuzz up raises the stage gains and lifts the loop's feedback, so the harmonic
// content of a tone rises with every step of the control, for quiet and for loud playing.
TEST (FuzzFace, MoreFuzzGivesMoreHarmonics)
{
    for (double dbfs : { -30.0, -12.0 })
    {
        const auto input = makeSine (200.0, fs, steadyLength, std::pow (10.0, dbfs / 20.0));
        for (float transistor : { 0.0f, 1.0f })
        {
            double previous = -1000.0;
            for (float fuzz : { 0.0f, 1.0f, 2.5f, 5.0f, 7.5f, 10.0f })
            {
                SCOPED_TRACE ("input " + std::to_string (dbfs) + " dBFS, fuzz " + std::to_string (fuzz)
                              + ", transistor " + std::to_string (transistor));
                const double content = harmonicContentDb (
                    runModel ("tsl://fuzzface", { { "fuzz", fuzz }, { "transistor", transistor } }, input));
                EXPECT_GT (content, previous + 0.05);
                previous = content;
            }
        }
    }
}

TEST (FuzzFace, Q2BiasAwayFromCentreChangesTheAsymmetry)
{
    const auto input = makeSine (200.0, fs, steadyLength, 0.1);
    auto secondHarmonicDb = [&input] (float bias)
    {
        return harmonicDb (runModel ("tsl://fuzzface", { { "q2_bias", bias } }, input), 200.0, 2, fs, steadyFrom, steadyTo);
    };

    const double centre = secondHarmonicDb (4.5f);
    EXPECT_GT (std::abs (secondHarmonicDb (2.0f) - centre), 6.0);
    EXPECT_GT (std::abs (secondHarmonicDb (7.0f) - centre), 6.0);
}
} // namespace
