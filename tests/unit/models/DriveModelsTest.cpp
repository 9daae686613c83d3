// Measured behaviour of the SD-1, OCD, Centaur, DS-1 and RAT drive models through the processor
// at 48 kHz: silence, bypass (plain and buffered), output level law, the tone controls that sit
// after the last nonlinearity, harmonic symmetry and switch flips under signal.

#include "dsp/Biquad.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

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
// The models run at their default 4x oversampling, so their filters are designed at this rate.
constexpr double modelRate = 4.0 * fs;
constexpr int blockSize = 256;

std::unique_ptr<BuiltInModuleBase> makeModel (const juce::String& uri, const Settings& settings = {})
{
    return makePreparedModule (uri, settings, fs, blockSize);
}

std::string describe (const juce::String& uri, const Settings& settings)
{
    auto text = uri;
    for (const auto& [id, value] : settings)
        text << " " << id << "=" << value;
    return text.toStdString();
}

TEST (DriveModels, SilenceGivesExactlyZeroEngagedAndBypassed)
{
    const std::vector<std::pair<juce::String, Settings>> cases = {
        { "tsl://sd1", {} },
        { "tsl://ocd", {} },
        { "tsl://ocd", { { "bypass", 1.0f }, { "version", 2.0f } } },
        { "tsl://centaur", {} },
        { "tsl://centaur", { { "bypass", 1.0f } } },
        { "tsl://ds1", {} },
        { "tsl://rat", { { "dist", 10.0f }, { "volume", 10.0f } } },
    };

    for (const auto& [uri, settings] : cases)
    {
        SCOPED_TRACE (describe (uri, settings));
        auto model = makeModel (uri, settings);
        ASSERT_NE (model, nullptr);
        const auto out = processSignal (*model, std::vector<float> (24000, 0.0f), blockSize);
        EXPECT_EQ (peak (out), 0.0);
    }
}

TEST (DriveModels, PlainBypassIsBitIdentical)
{
    const std::vector<std::pair<juce::String, Settings>> cases = {
        { "tsl://sd1", {} },
        { "tsl://ocd", { { "version", 0.0f } } },
        { "tsl://ocd", { { "version", 1.0f } } },
        { "tsl://centaur", { { "bypass_type", 1.0f } } },
        { "tsl://ds1", {} },
        { "tsl://rat", {} },
    };

    const auto input = makeNoise (4000, 0.9, 3);
    for (const auto& [uri, settings] : cases)
    {
        SCOPED_TRACE (describe (uri, settings));
        auto withBypass = settings;
        withBypass.push_back ({ "bypass", 1.0f });
        auto model = makeModel (uri, withBypass);
        ASSERT_NE (model, nullptr);
        const auto out = processSignal (*model, input, 100);
        EXPECT_EQ (out, input);
    }
}

TEST (DriveModels, OcdV2BufferedBypassHasJfetGainAndNoDc)
{
    auto model = makeModel ("tsl://ocd", { { "bypass", 1.0f }, { "version", 2.0f } });

    // Small signals pass with the buffer's gain of about 1.07.
    const auto small = processSignal (*model, makeSine (1000.0, fs, 48000, 0.01), blockSize);
    EXPECT_NEAR (toneAmplitude (small, 1000.0, fs, 24000, 48000) / 0.01, 1.07, 0.005);

    // Large signals are limited by the buffer's swing.
    const auto large = processSignal (*model, makeSine (1000.0, fs, 24000, 8.0), blockSize);
    EXPECT_LE (peak (large), 2.4 + 1e-4);
    EXPECT_GT (peak (large, 12000), 2.2);

    // A constant input decays away through the coupling high-pass.
    auto dcModel = makeModel ("tsl://ocd", { { "bypass", 1.0f }, { "version", 2.0f } });
    const auto dc = processSignal (*dcModel, std::vector<float> (48000, 0.5f), blockSize);
    EXPECT_GT (dc[0], 0.5f);
    EXPECT_LT (std::abs (dc.back()), 1e-3);
}

TEST (DriveModels, CentaurBufferedBypassIsUnityInBandAndBlocksDc)
{
    auto model = makeModel ("tsl://centaur", { { "bypass", 1.0f } });
    const auto tone = processSignal (*model, makeSine (1000.0, fs, 48000, 0.5), blockSize);
    EXPECT_NEAR (toDb (toneAmplitude (tone, 1000.0, fs, 24000, 48000) / 0.5), 0.0, 0.01);

    auto dcModel = makeModel ("tsl://centaur", { { "bypass", 1.0f } });
    const auto dc = processSignal (*dcModel, std::vector<float> (5 * 48000, 0.5f), blockSize);
    EXPECT_NEAR (dc[0], 0.5f, 1e-6f);
    EXPECT_LT (std::abs (dc.back()), 0.05 * 0.5);

    // True bypass leaves the same constant untouched.
    auto trueBypass = makeModel ("tsl://centaur", { { "bypass", 1.0f }, { "bypass_type", 1.0f } });
    const auto untouched = processSignal (*trueBypass, std::vector<float> (4800, 0.5f), blockSize);
    EXPECT_EQ (untouched.back(), 0.5f);
}

// The level control acts after every nonlinearity, so the output ratio between its two ends is
// exactly the ratio of the level factors.
TEST (DriveModels, LevelControlScalesByItsFactorRatio)
{
    struct LevelCase
    {
        juce::String uri;
        juce::String id;
        double ratio;
        Settings low, high;
    };
    const std::vector<LevelCase> cases = {
        { "tsl://sd1", "level", 2.45 / 0.05, {}, {} },
        { "tsl://ocd", "volume", 2.46 / 0.06, {}, {} },
        { "tsl://centaur", "output", 2.83 / 0.08, {}, {} },
        { "tsl://ds1", "level", 3.3 / 0.1, {}, {} },
        { "tsl://rat", "volume", 2.51 / 0.06, {}, {} },
        // "+12dB Comp" off divides the DS-1 output by 3.16.
        { "tsl://ds1", "comp12", 3.16, { { "level", 5.0f } }, { { "level", 5.0f } } },
        // The higher rail scales the output back by 1.85, which small signals (no clipping
        // at either rail) show directly.
        { "tsl://ocd", "voltage", 1.0 / 1.85, { { "drive", 0.0f } }, { { "drive", 0.0f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((c.uri + " " + c.id).toStdString());
        const double amplitude = c.id == "voltage" ? 0.01 : 0.2;
        const auto input = makeSine (1000.0, fs, 24000, amplitude);

        auto low = c.low;
        low.push_back ({ c.id, 0.0f });
        auto high = c.high;
        high.push_back ({ c.id, c.id == "comp12" || c.id == "voltage" ? 1.0f : 10.0f });

        auto a = makeModel (c.uri, low);
        auto b = makeModel (c.uri, high);
        const double ra = rms (processSignal (*a, input, blockSize), 12000);
        const double rb = rms (processSignal (*b, input, blockSize), 12000);
        ASSERT_GT (ra, 0.0);
        EXPECT_NEAR (toDb (rb / ra), toDb (c.ratio), 0.02);
    }
}

// Tone controls placed after the last nonlinearity: the spectrum change between two settings
// of the control is the ratio of the two filters it selects.
TEST (DriveModels, ToneControlChangesSpectrumAsItsFilter)
{
    using Design = std::function<void (Biquad&)>;
    struct ToneCase
    {
        juce::String uri;
        juce::String id;
        float a, b;
        Design filterA, filterB;
    };
    const double r = modelRate;
    const std::vector<ToneCase> cases = {
        { "tsl://sd1", "tone", 0.0f, 10.0f,
          [r] (Biquad& f) { designHighShelf (f, r, 1300.0, 0.707, -6.3); },
          [r] (Biquad& f) { designHighShelf (f, r, 1300.0, 0.707, 7.7); } },
        { "tsl://ocd", "tone", 0.0f, 10.0f,
          [r] (Biquad& f) { designOnePoleLowPass (f, r, 760.0); },
          [r] (Biquad& f) { designOnePoleLowPass (f, r, 760.0 * 8.5); } },
        { "tsl://centaur", "treble", 0.0f, 10.0f,
          [r] (Biquad& f) { designHighShelf (f, r, 408.0, 0.65, -10.0); },
          [r] (Biquad& f) { designHighShelf (f, r, 408.0, 0.65, 10.0); } },
        { "tsl://ds1", "tone", 0.0f, 10.0f,
          [r] (Biquad& f) { designOnePoleLowPass (f, r, 240.0); },
          [r] (Biquad& f) { designOnePoleHighPass (f, r, 1650.0); } },
        { "tsl://rat", "filter", 0.0f, 10.0f,
          [r] (Biquad& f) { designOnePoleLowPass (f, r, 17000.0); },
          [r] (Biquad& f) { designOnePoleLowPass (f, r, 480.0); } },
    };

    for (const auto& c : cases)
    {
        for (double f : { 100.0, 500.0, 1000.0, 3000.0, 8000.0 })
        {
            SCOPED_TRACE ((c.uri + " " + c.id + " at " + juce::String (f) + " Hz").toStdString());
            const auto input = makeSine (f, fs, 48000, 0.05);
            auto a = makeModel (c.uri, { { c.id, c.a } });
            auto b = makeModel (c.uri, { { c.id, c.b } });
            const double measured = toDb (toneAmplitude (processSignal (*b, input, blockSize), f, fs, 24000, 48000)
                                          / toneAmplitude (processSignal (*a, input, blockSize), f, fs, 24000, 48000));
            Biquad fa, fb;
            c.filterA (fa);
            c.filterB (fb);
            const double expected = toDb (biquadMagnitude (fb, f, r) / biquadMagnitude (fa, f, r));
            EXPECT_NEAR (measured, expected, 0.05);
        }
    }
}

// Second harmonic against the fundamental of a 1 kHz sine (48 samples a period).
double secondHarmonicDb (const juce::String& uri, const Settings& settings, double amplitude)
{
    const auto out = processWithModule (uri, settings, makeSine (1000.0, fs, 48000, amplitude), fs, blockSize);
    return harmonicDb (out, 1000.0, 2, fs, 24000, 48000);
}

// At a moderate drive, where the signal reaches into the clippers without being squared off
// (a hard-clipped square wave hides its asymmetry in DC), an asymmetric clipper shows a clear
// second harmonic and a symmetric one none worth hearing.
TEST (DriveModels, SymmetricClippingKeepsEvenHarmonicsLowAsymmetricShowsThem)
{
    struct SymmetryCase
    {
        juce::String uri;
        Settings drive;
        juce::String switchId;
        float symmetric, asymmetric;
        double amplitude;
    };
    const std::vector<SymmetryCase> cases = {
        { "tsl://sd1", { { "drive", 3.0f } }, "clip_sym", 1.0f, 0.0f, 0.2 },
        { "tsl://ocd", { { "drive", 6.0f } }, "version", 0.0f, 1.0f, 0.2 },
        // The Centaur's output stage is asymmetric whatever the diodes; at this drive it stays
        // nearly linear, so the diodes decide.
        { "tsl://centaur", { { "gain", 2.0f } }, "diodes", 1.0f, 0.0f, 0.1 },
        { "tsl://ds1", { { "dist", 3.0f } }, "era", 0.0f, 3.0f, 0.2 },
        { "tsl://rat", { { "dist", 3.0f } }, "diodes", 0.0f, 3.0f, 0.2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.uri.toStdString());
        auto sym = c.drive, asym = c.drive;
        sym.push_back ({ c.switchId, c.symmetric });
        asym.push_back ({ c.switchId, c.asymmetric });
        EXPECT_LT (secondHarmonicDb (c.uri, sym, c.amplitude), -60.0) << "symmetric";
        EXPECT_GT (secondHarmonicDb (c.uri, asym, c.amplitude), -45.0) << "asymmetric";
    }
}

// Flipping a clipping switch under a steady sine changes the clipper's shape between two
// samples; the output must move to the new setting's level without a thump.
TEST (DriveModels, ClippingSwitchFlipGivesNoThump)
{
    struct FlipCase
    {
        juce::String uri;
        juce::String id;
        float a, b;
    };
    const std::vector<FlipCase> cases = {
        { "tsl://sd1", "clip_sym", 0.0f, 1.0f },    { "tsl://sd1", "voicing", 0.0f, 1.0f },
        { "tsl://ocd", "version", 0.0f, 1.0f },     { "tsl://ocd", "voltage", 0.0f, 1.0f },
        { "tsl://centaur", "diodes", 0.0f, 1.0f },  { "tsl://ds1", "era", 0.0f, 3.0f },
        { "tsl://ds1", "era", 1.0f, 2.0f },         { "tsl://rat", "diodes", 0.0f, 2.0f },
        { "tsl://rat", "diodes", 1.0f, 3.0f },
    };

    constexpr int flipBlock = 64;
    const auto input = makeSine (110.0, fs, 96000, 0.5);

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((c.uri + " " + c.id + " " + juce::String (c.a) + "/" + juce::String (c.b)).toStdString());

        double steady = 0.0;
        for (float v : { c.a, c.b })
        {
            auto model = makeModel (c.uri, { { c.id, v } });
            steady = std::max (steady, peak (processSignal (*model, input, flipBlock), 48000));
        }

        // Flip every 37 blocks, which lands on a different phase of the sine each time.
        auto model = makeModel (c.uri, { { c.id, c.a } });
        std::vector<float> chunk (static_cast<size_t> (37 * flipBlock));
        double worst = 0.0;
        bool atB = false;
        for (size_t start = 0; start + chunk.size() <= input.size(); start += chunk.size())
        {
            std::copy (input.begin() + static_cast<long> (start), input.begin() + static_cast<long> (start + chunk.size()), chunk.begin());
            const auto out = processSignal (*model, chunk, flipBlock);
            if (start >= 24000)
                worst = std::max (worst, peak (out));
            if (start >= 12000)
            {
                atB = ! atB;
                setParameter (*model, c.id, atB ? c.b : c.a);
            }
        }
        EXPECT_LE (worst, 2.0 * steady);
    }
}
} // namespace
