// Measured behaviour of the SD-1, OCD, Centaur, DS-1 and RAT drive models through the processor
// at 48 kHz: silence, bypass (plain and buffered, and plain for every drive model), the
// small-signal response of every control and switch against the circuit values, harmonic
// symmetry and switch flips under signal.

#include "dsp/AudioTaper.h"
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

// Drives complete processor modules with silence, noise, constants and sines, and checks what
// comes out. Most tests build a new module through makeModel, so filter state starts fresh unless
// a test deliberately keeps feeding the same instance. For the small-signal test, each Controls
// struct turns one set of knob values into both the settings sent to the module and a predicted
// complex response; row pairs the two, and the test compares measured with predicted gain in dB.
// The remaining tests use louder sines to look at harmonics and at parameter changes made between
// blocks.
constexpr double fs = 48000.0;
// The models run at their default 4x oversampling, so their filters are designed at this rate.
constexpr double modelRate = 4.0 * fs;
// Block size the modules are prepared for. The tests call processSignal with blocks of 256, 100 or
// 64 samples, so none goes beyond it.
constexpr int blockSize = 256;

// Settings are handed over at preparation, so the module has them before its first sample. Callers
// own the result, and a new call is the way to get a module without leftover filter state.
std::unique_ptr<BuiltInModuleBase> makeModel (const juce::String& uri, const Settings& settings = {})
{
    return makePreparedModule (uri, settings, fs, blockSize);
}

// Builds the trace text that identifies a failing case. The auto drops the reference and const
// from uri, so the appends change a copy and leave the caller's string alone.
std::string describe (const juce::String& uri, const Settings& settings)
{
    auto text = uri;
    for (const auto& [id, value] : settings)
        text << " " << id << "=" << value;
    return text.toStdString();
}

TEST (DriveModels, SilenceGivesExactlyZeroEngagedAndBypassed)
{
    // The RAT runs with dist and volume at 10, where the smallest residue from its stages would be
    // amplified most.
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
        // Compared with exact zero, not a tolerance: a constant offset left by an asymmetric
        // stage, or a decaying start-up transient, would fail here.
        EXPECT_EQ (peak (out), 0.0);
    }
}

TEST (DriveModels, PlainBypassIsBitIdentical)
{
    // The Centaur needs bypass_type 1 because its default bypass is buffered, and the OCD appears
    // only with versions 0 and 1 because version 2 buffers too. Both buffered paths filter the
    // signal, so they could not return it bit for bit and have tests of their own.
    const std::vector<std::pair<juce::String, Settings>> cases = {
        { "tsl://sd1", {} },
        { "tsl://ocd", { { "version", 0.0f } } },
        { "tsl://ocd", { { "version", 1.0f } } },
        { "tsl://centaur", { { "bypass_type", 1.0f } } },
        { "tsl://ds1", {} },
        { "tsl://rat", {} },
        { "tsl://mt2", {} },
        { "tsl://bigmuff", {} },
        { "tsl://rangemaster", {} },
        { "tsl://fuzzface", {} },
        { "tsl://octavia", {} },
    };

    const auto input = makeNoise (4000, 0.9, 3);
    for (const auto& [uri, settings] : cases)
    {
        SCOPED_TRACE (describe (uri, settings));
        auto withBypass = settings;
        withBypass.push_back ({ "bypass", 1.0f });
        auto model = makeModel (uri, withBypass);
        ASSERT_NE (model, nullptr);
        // Blocks of 100 samples split the 4000 samples into 40 calls, each shorter than the
        // prepared 256.
        const auto out = processSignal (*model, input, 100);
        // Vector equality compares the length and each sample exactly, so even one sample of delay
        // or a rounding from a gain stage fails.
        EXPECT_EQ (out, input);
    }
}

TEST (DriveModels, OcdV2BufferedBypassHasJfetGainAndNoDc)
{
    auto model = makeModel ("tsl://ocd", { { "bypass", 1.0f }, { "version", 2.0f } });

    // Small signals pass with the buffer's gain of about 1.07.
    const auto small = processSignal (*model, makeSine (1000.0, fs, 48000, 0.01), blockSize);
    // The first half second is left out so the coupling high-pass can settle. The remaining 24000
    // samples hold 500 whole periods of 1 kHz. The tolerance of 0.005 on a gain of 1.07 is about
    // 0.04 dB.
    EXPECT_NEAR (toneAmplitude (small, 1000.0, fs, 24000, 48000) / 0.01, 1.07, 0.005);

    // Large signals are limited by the buffer's swing.
    const auto large = processSignal (*model, makeSine (1000.0, fs, 24000, 8.0), blockSize);
    // With the linear gain of 1.07 an amplitude of 8 would come out near 8.56, so staying under
    // 2.4 shows that the buffer limits. The extra 1e-4 leaves room for rounding.
    EXPECT_LE (peak (large), 2.4 + 1e-4);
    // The lower bound keeps the test from passing on an output that is merely too quiet. It looks
    // only at samples from 12000 on, after the change of level has settled.
    EXPECT_GT (peak (large, 12000), 2.2);

    // A constant input decays away through the coupling high-pass.
    auto dcModel = makeModel ("tsl://ocd", { { "bypass", 1.0f }, { "version", 2.0f } });
    const auto dc = processSignal (*dcModel, std::vector<float> (48000, 0.5f), blockSize);
    // A high-pass lets the edge of a step through, so the first sample shows the buffer's gain,
    // about 0.5 * 1.07 = 0.535, before the decay sets in.
    EXPECT_GT (dc[0], 0.5f);
    EXPECT_LT (std::abs (dc.back()), 1e-3);
}

TEST (DriveModels, CentaurBufferedBypassIsUnityInBandAndBlocksDc)
{
    auto model = makeModel ("tsl://centaur", { { "bypass", 1.0f } });
    const auto tone = processSignal (*model, makeSine (1000.0, fs, 48000, 0.5), blockSize);
    EXPECT_NEAR (toDb (toneAmplitude (tone, 1000.0, fs, 24000, 48000) / 0.5), 0.0, 0.01);

    auto dcModel = makeModel ("tsl://centaur", { { "bypass", 1.0f } });
    // The coupling here is much slower than the OCD's, so the constant runs for five seconds
    // instead of one. For a single one-pole high-pass, falling to 5 % takes about three time
    // constants, so this limit needs a corner of roughly 0.1 Hz or higher.
    const auto dc = processSignal (*dcModel, std::vector<float> (5 * 48000, 0.5f), blockSize);
    // The step's edge passes at unity gain, which separates the blocking of DC from a plain loss
    // of level.
    EXPECT_NEAR (dc[0], 0.5f, 1e-6f);
    EXPECT_LT (std::abs (dc.back()), 0.05 * 0.5);

    // True bypass leaves the same constant untouched.
    auto trueBypass = makeModel ("tsl://centaur", { { "bypass", 1.0f }, { "bypass_type", 1.0f } });
    const auto untouched = processSignal (*trueBypass, std::vector<float> (4800, 0.5f), blockSize);
    EXPECT_EQ (untouched.back(), 0.5f);
}

// ---------------------------------------------------------------------------------------------
// Small-signal responses from the circuit values. At a quiet level every clipper sits in its
// linear region, so a model is the chain of its filters, gains and linearised stages; the
// predictions below are built from those values alone and compared with the measured gain of a
// quiet sine, one row per knob position (ends and mid travel) and per switch choice.

double taper (double knob) { return audioTaper (knob * 0.1); }

// Evaluates a design's transfer function at one frequency without running audio. The design
// callback must use modelRate as well, because the response is read at that rate; designing at fs
// would shift each corner by a factor of four.
Response filter (const std::function<void (Biquad&)>& design, double hz)
{
    Biquad f;
    design (f);
    return biquadResponse (f, hz, modelRate);
}

// An aggregate filled by position in the test rows, so the order of the fields matters: drive,
// tone, level, voicing, symmetric. The defaults are the mid-travel row, and settings and response
// must read the same fields or the measurement and the prediction describe different knob
// positions.
struct SD1Controls
{
    double drive = 5.0, tone = 5.0, level = 5.0;
    int voicing = 0, symmetric = 0;

    Settings settings() const
    {
        return { { "drive", (float) drive }, { "tone", (float) tone }, { "level", (float) level },
                 { "voicing", (float) voicing }, { "clip_sym", (float) symmetric } };
    }

    Response response (double hz) const
    {
        const double r = modelRate;
        const bool waza = voicing == 1;
        // Drive acts through the resistance term, which runs upward from 33000 as the taper rises.
        // The symmetric switch makes the last two values equal at 1.75; otherwise the first of
        // them is twice the second.
        const DiodeStage stage { 4700.0, 4.7e-8, 33000.0 + 950000.0 * taper (drive), 4.7e-11, 2.52e-9, symmetric == 1 ? 1.75 : 3.5, 1.75 };
        // Multiplying complex responses chains the stages. The tone shelf runs from (0 - 0.45) *
        // 14 = -6.3 dB at tone 0 through +0.7 dB at 5 to +7.7 dB at 10, so mid travel is not quite
        // flat. The 0.05 added to the level term keeps the gain above zero when the taper reaches
        // zero, where a gain in dB would not be finite.
        return 0.36 * filter ([&] (Biquad& f) { designOnePoleHighPass (f, r, waza ? 24.0 : 42.0); }, hz)
               * diodeStageResponse (stage, hz, r) * adaaResponse (1, hz, r) * dcBlockerResponse (3.4, hz, r)
               * filter ([&] (Biquad& f) { designPeak (f, r, waza ? 520.0 : 820.0, 1.0, waza ? 3.2 : 2.0); }, hz)
               * filter ([&] (Biquad& f) { designHighShelf (f, r, 1300.0, 0.707, (tone * 0.1 - 0.45) * 14.0); }, hz)
               * (2.4 * taper (level) + 0.05) * 0.92;
    }
};

// Filled by position as volume, drive, tone, version, highPeak, rail18; volume comes first here,
// unlike the SD-1's order. The last two travel under the ids hplp and voltage.
struct OCDControls
{
    double volume = 5.0, drive = 5.0, tone = 5.0;
    int version = 1, highPeak = 1, rail18 = 0;

    Settings settings() const
    {
        return { { "volume", (float) volume }, { "drive", (float) drive }, { "tone", (float) tone },
                 { "version", (float) version }, { "hplp", (float) highPeak }, { "voltage", (float) rail18 } };
    }

    Response response (double hz) const
    {
        const double r = modelRate;
        // Each table is indexed directly by version, so version must be 0, 1 or 2, and a further
        // version needs an entry in all three.
        const double lowPassHz[] = { 9800.0, 9800.0, 16000.0 }, highPassHz[] = { 68.0, 95.0, 55.0 }, toneBase[] = { 950.0, 760.0, 760.0 };
        // At version 1 with the high peak the two switch factors give 1.32 * 1.05 = 1.386 on top
        // of the drive term.
        const double gain = (34.0 * taper (drive) + 1.4) * (highPeak == 1 ? 1.32 : 1.0) * (version == 0 ? 0.92 : 1.05);
        const double rail = rail18 == 1 ? 1.85 : 1.0;
        // The tone corner moves exponentially: with a base of 760 Hz it is 760 Hz where the taper
        // is 0 and 760 * 8.5 = 6460 Hz where it is 1. Dividing by rail makes the 18 V setting
        // about 5.3 dB quieter for small signals, since 20 log10 (1.85) is 5.34.
        return filter ([&] (Biquad& f) { designOnePoleLowPass (f, r, lowPassHz[version]); }, hz)
               * filter ([&] (Biquad& f) { designOnePoleHighPass (f, r, highPassHz[version]); }, hz)
               * filter ([&] (Biquad& f) { designPeak (f, r, highPeak == 1 ? 1650.0 : 950.0, 0.85, highPeak == 1 ? 4.2 : 0.8); }, hz)
               * gain * adaaResponse (1, hz, r) * adaaResponse (1, hz, r) * dcBlockerResponse (3.4, hz, r)
               * filter ([&] (Biquad& f) { designOnePoleLowPass (f, r, toneBase[version] * std::pow (8.5, taper (tone))); }, hz)
               / rail * (2.4 * taper (volume) + 0.06) * 0.78;
    }
};

// Filled by position as gain, treble, output, silicon. The silicon field reaches the module
// through settings, while the prediction deliberately ignores it.
struct CentaurControls
{
    double gain = 5.0, treble = 5.0, output = 5.0;
    int silicon = 0;

    Settings settings() const
    {
        return { { "gain", (float) gain }, { "treble", (float) treble }, { "output", (float) output }, { "diodes", (float) silicon } };
    }

    // The clean and the driven branch are summed ahead of the output stage. The diodes only
    // set the clipping thresholds, so both choices share this response.
    Response response (double hz) const
    {
        const double r = modelRate, g = gain * 0.1;
        const auto coupled = dcBlockerResponse (1.5, hz, r) * dcBlockerResponse (0.3, hz, r);
        // The clean share shrinks as gain rises, from 1 at gain 0 to 0.15 at gain 10, but never
        // disappears.
        const auto clean = filter ([&] (Biquad& f) { designLowShelf (f, r, 106.0, 1.8, 0.707); }, hz) * (1.0 - 0.85 * g);
        // Gain enters three times: in the height of the peak, in the drive and in the branch's
        // share of the sum. At gain 5 the drive is 1 + 19 * 0.675 = 13.8 and the share 0.755,
        // about 10.4 together against 0.575 for the clean branch. At gain 0 the branch still
        // contributes 0.18.
        const auto driven = filter ([&] (Biquad& f) { designPeak (f, r, 1020.0, 0.9, 1.0 + 3.5 * g); }, hz)
                            * filter ([&] (Biquad& f) { designOnePoleHighPass (f, r, 360.0); }, hz)
                            * (1.0 + 38.0 * g * (0.35 + 0.65 * g)) * adaaResponse (1, hz, r) * dcBlockerResponse (3.4, hz, r)
                            * (0.18 + 1.15 * g);
        // The branches are added as complex values because the 360 Hz high-pass turns the phase of
        // the driven one; adding magnitudes would overstate the sum. The treble shelf spans -10 to
        // +10 dB and is flat at 5.
        return coupled * (clean + driven) * adaaResponse (1, hz, r)
               * filter ([&] (Biquad& f) { designHighShelf (f, r, 408.0, 0.65, (treble * 0.1 - 0.5) * 20.0); }, hz)
               * (2.75 * taper (output) + 0.08) * 0.72;
    }
};

// Filled by position as tone, level, dist, era, comp. Tone comes first and dist third, so rows
// cannot be copied from the other models without reordering.
struct DS1Controls
{
    double tone = 5.0, level = 5.0, dist = 5.0;
    int era = 0, comp = 1;

    Settings settings() const
    {
        return { { "tone", (float) tone }, { "level", (float) level }, { "dist", (float) dist }, { "era", (float) era }, { "comp12", (float) comp } };
    }

    Response response (double hz) const
    {
        const double r = modelRate, t = tone * 0.1;
        // Wrapped in std::function so that lambdas of different types fit in one array indexed by
        // era. The order must match eraLevel below, and era must stay within 0 to 3.
        const std::function<void (Biquad&)> eraFilters[] = {
            [r] (Biquad& f) { designLowPass (f, r, 5800.0, 0.707); },
            [r] (Biquad& f) { designHighShelf (f, r, 3200.0, 0.707, 3.0); },
            [r] (Biquad& f) { designPeak (f, r, 620.0, 0.85, 5.2); },
            [r] (Biquad& f) { designPeak (f, r, 340.0, 0.75, 5.8); },
        };
        const double eraLevel[] = { 1.15, 0.92, 1.25, 1.45 };
        // Tone crossfades linearly between a low-pass and a high-pass. At mid travel both count
        // half, and between the corners, near 630 Hz, their phases largely cancel: ideal one-poles
        // leave about 0.13 there against 0.5 at the far ends. This scoop exists only if the sum is
        // complex.
        const auto seesaw = (1.0 - t) * filter ([r] (Biquad& f) { designOnePoleLowPass (f, r, 240.0); }, hz)
                            + t * filter ([r] (Biquad& f) { designOnePoleHighPass (f, r, 1650.0); }, hz);
        // The comp switch changes the output factor from 0.251 to 0.251 * 3.16 = 0.793, and its
        // default is on.
        return filter ([r] (Biquad& f) { designOnePoleHighPass (f, r, 60.0); }, hz)
               * filter ([r] (Biquad& f) { designHighShelf (f, r, 1100.0, 0.707, 6.0); }, hz) * 1.9
               * adaaResponse (1, hz, r) * (3.5 + 58.0 * taper (dist)) * adaaResponse (1, hz, r) * dcBlockerResponse (3.4, hz, r)
               * seesaw * filter (eraFilters[era], hz)
               * (3.2 * taper (level) + 0.1) * 0.251 * (comp == 1 ? 3.16 : 1.0) * eraLevel[era];
    }
};

// Filled by position as dist, filterKnob, volume, diodes, velno. A member called filter would hide
// the free function of that name, which response calls, so the knob has a longer name than its id.
struct RATControls
{
    double dist = 5.0, filterKnob = 5.0, volume = 5.0;
    int diodes = 0, velno = 0;

    Settings settings() const
    {
        return { { "dist", (float) dist }, { "filter", (float) filterKnob }, { "volume", (float) volume },
                 { "diodes", (float) diodes }, { "velno", (float) velno } };
    }

    Response response (double hz) const
    {
        const double r = modelRate, d = taper (dist);
        // The taper is applied to the reversed knob and reversed back, so this control follows the
        // mirror image of the curve used for dist and volume.
        const double u = 1.0 - audioTaper (1.0 - filterKnob * 0.1);
        const double levelFactor[] = { 0.95, 0.62, 1.35, 0.95 };
        // Diode choice 3 takes precedence and sets 4.5 dB whatever velno is. At 0 dB the low shelf
        // stays in the chain but has no effect.
        const double shelfDb = diodes == 3 ? 4.5 : (velno == 1 ? 3.5 : 0.0);
        auto input = filter ([r] (Biquad& f) { designOnePoleHighPass (f, r, 60.0); }, hz);
        // A second high-pass path runs parallel to the first, so the input factor rises from about
        // 1 in the lows towards 1 + 1.45 = 2.45 in the highs. The velno setting leaves this path
        // out.
        if (velno == 0)
            input += 1.45 * filter ([r] (Biquad& f) { designOnePoleHighPass (f, r, 1540.0); }, hz);
        // Turning the filter knob up lowers its corner, geometrically from 17000 Hz at u = 0 to
        // 480 Hz at u = 1; at u = 0.5 it is the geometric mean, about 2857 Hz. Note the argument
        // order: designLowShelf takes the gain before the 0.707, designHighShelf after it.
        return input * (velno == 1 ? 2.0 + 32.0 * d : 3.5 + 88.0 * d) * adaaResponse (2, hz, r) * adaaResponse (1, hz, r)
               * dcBlockerResponse (3.4, hz, r)
               * filter ([&] (Biquad& f) { designOnePoleLowPass (f, r, 17000.0 * std::pow (480.0 / 17000.0, u)); }, hz)
               * filter ([&] (Biquad& f) { designLowShelf (f, r, 180.0, shelfDb, 0.707); }, hz)
               * (0.06 + 2.45 * taper (volume)) * levelFactor[diodes];
    }
};

// The prediction is type-erased, so rows built from different Controls structs fit in one table.
struct SmallSignalRow
{
    juce::String uri;
    std::string name;
    Settings settings;
    std::function<Response (double)> expected;
};

template <typename Controls>
SmallSignalRow row (const juce::String& uri, const std::string& name, const Controls& controls)
{
    // The lambda captures controls by copy. The callers pass temporaries that are gone once the
    // table is built, so a captured reference would dangle.
    return { uri, name, controls.settings(), [controls] (double hz) { return controls.response (hz); } };
}

TEST (DriveModels, SmallSignalResponseFollowsEveryControl)
{
    // Each row after a model's mid-travel row moves exactly one field away from the defaults, so a
    // failure points at a single control.
    const std::vector<SmallSignalRow> rows = {
        row ("tsl://sd1", "mid travel", SD1Controls {}),
        row ("tsl://sd1", "drive 0", SD1Controls { 0.0, 5.0, 5.0, 0, 0 }),
        row ("tsl://sd1", "drive 10", SD1Controls { 10.0, 5.0, 5.0, 0, 0 }),
        row ("tsl://sd1", "tone 0", SD1Controls { 5.0, 0.0, 5.0, 0, 0 }),
        row ("tsl://sd1", "tone 10", SD1Controls { 5.0, 10.0, 5.0, 0, 0 }),
        row ("tsl://sd1", "level 0", SD1Controls { 5.0, 5.0, 0.0, 0, 0 }),
        row ("tsl://sd1", "level 10", SD1Controls { 5.0, 5.0, 10.0, 0, 0 }),
        row ("tsl://sd1", "Waza", SD1Controls { 5.0, 5.0, 5.0, 1, 0 }),
        row ("tsl://sd1", "symmetric", SD1Controls { 5.0, 5.0, 5.0, 0, 1 }),

        row ("tsl://ocd", "mid travel", OCDControls {}),
        row ("tsl://ocd", "volume 0", OCDControls { 0.0, 5.0, 5.0, 1, 1, 0 }),
        row ("tsl://ocd", "volume 10", OCDControls { 10.0, 5.0, 5.0, 1, 1, 0 }),
        row ("tsl://ocd", "drive 0", OCDControls { 5.0, 0.0, 5.0, 1, 1, 0 }),
        row ("tsl://ocd", "drive 10", OCDControls { 5.0, 10.0, 5.0, 1, 1, 0 }),
        row ("tsl://ocd", "tone 0", OCDControls { 5.0, 5.0, 0.0, 1, 1, 0 }),
        row ("tsl://ocd", "tone 10", OCDControls { 5.0, 5.0, 10.0, 1, 1, 0 }),
        row ("tsl://ocd", "V1.1", OCDControls { 5.0, 5.0, 5.0, 0, 1, 0 }),
        row ("tsl://ocd", "V2.0", OCDControls { 5.0, 5.0, 5.0, 2, 1, 0 }),
        row ("tsl://ocd", "low peak", OCDControls { 5.0, 5.0, 5.0, 1, 0, 0 }),
        row ("tsl://ocd", "18 V rail", OCDControls { 5.0, 5.0, 5.0, 1, 1, 1 }),

        row ("tsl://centaur", "mid travel", CentaurControls {}),
        row ("tsl://centaur", "gain 0", CentaurControls { 0.0, 5.0, 5.0, 0 }),
        row ("tsl://centaur", "gain 10", CentaurControls { 10.0, 5.0, 5.0, 0 }),
        row ("tsl://centaur", "treble 0", CentaurControls { 5.0, 0.0, 5.0, 0 }),
        row ("tsl://centaur", "treble 10", CentaurControls { 5.0, 10.0, 5.0, 0 }),
        row ("tsl://centaur", "output 0", CentaurControls { 5.0, 5.0, 0.0, 0 }),
        row ("tsl://centaur", "output 10", CentaurControls { 5.0, 5.0, 10.0, 0 }),
        row ("tsl://centaur", "silicon", CentaurControls { 5.0, 5.0, 5.0, 1 }),

        row ("tsl://ds1", "mid travel", DS1Controls {}),
        row ("tsl://ds1", "tone 0", DS1Controls { 0.0, 5.0, 5.0, 0, 1 }),
        row ("tsl://ds1", "tone 10", DS1Controls { 10.0, 5.0, 5.0, 0, 1 }),
        row ("tsl://ds1", "level 0", DS1Controls { 5.0, 0.0, 5.0, 0, 1 }),
        row ("tsl://ds1", "level 10", DS1Controls { 5.0, 10.0, 5.0, 0, 1 }),
        row ("tsl://ds1", "dist 0", DS1Controls { 5.0, 5.0, 0.0, 0, 1 }),
        row ("tsl://ds1", "dist 10", DS1Controls { 5.0, 5.0, 10.0, 0, 1 }),
        row ("tsl://ds1", "1994", DS1Controls { 5.0, 5.0, 5.0, 1, 1 }),
        row ("tsl://ds1", "Waza", DS1Controls { 5.0, 5.0, 5.0, 2, 1 }),
        row ("tsl://ds1", "Keeley", DS1Controls { 5.0, 5.0, 5.0, 3, 1 }),
        row ("tsl://ds1", "+12 dB off", DS1Controls { 5.0, 5.0, 5.0, 0, 0 }),

        row ("tsl://rat", "mid travel", RATControls {}),
        row ("tsl://rat", "dist 0", RATControls { 0.0, 5.0, 5.0, 0, 0 }),
        row ("tsl://rat", "dist 10", RATControls { 10.0, 5.0, 5.0, 0, 0 }),
        row ("tsl://rat", "filter 0", RATControls { 5.0, 0.0, 5.0, 0, 0 }),
        row ("tsl://rat", "filter 10", RATControls { 5.0, 10.0, 5.0, 0, 0 }),
        row ("tsl://rat", "volume 0", RATControls { 5.0, 5.0, 0.0, 0, 0 }),
        row ("tsl://rat", "volume 10", RATControls { 5.0, 5.0, 10.0, 0, 0 }),
        row ("tsl://rat", "Turbo", RATControls { 5.0, 5.0, 5.0, 1, 0 }),
        row ("tsl://rat", "Dirty", RATControls { 5.0, 5.0, 5.0, 2, 0 }),
        row ("tsl://rat", "FAT", RATControls { 5.0, 5.0, 5.0, 3, 0 }),
        row ("tsl://rat", "Velno", RATControls { 5.0, 5.0, 5.0, 0, 1 }),
    };
    // Small enough to stay linear at the highest gains: the RAT at full dist multiplies by up to
    // about 91.5 * 2.45 = 224 ahead of its clipper, which brings this to only about 0.02.
    constexpr double amplitude = 1.0e-4;

    for (const auto& r : rows)
    {
        for (double hz : { 100.0, 1000.0, 6000.0 })
        {
            SCOPED_TRACE (r.uri.toStdString() + " " + r.name + " at " + std::to_string (hz) + " Hz");
            // The prediction keeps its phase until this point, where only the magnitude is
            // compared. A tolerance of 0.05 dB is about 0.6 % in amplitude.
            EXPECT_NEAR (smallSignalGainDb (r.uri, r.settings, hz, amplitude), toDb (std::abs (r.expected (hz))), 0.05);
        }
    }
}

// Second harmonic against the fundamental of a 1 kHz sine (48 samples a period).
double secondHarmonicDb (const juce::String& uri, const Settings& settings, double amplitude)
{
    const auto out = processWithModule (uri, settings, makeSine (1000.0, fs, 48000, amplitude), fs, blockSize);
    // Measures the second half second only, once the DC blockers have settled; it holds 500 whole
    // periods, so the fundamental does not leak into the second harmonic.
    return harmonicDb (out, 1000.0, 2, fs, 24000, 48000);
}

// At a moderate drive, where the signal reaches into the clippers without being squared off
// (a hard-clipped square wave hides its asymmetry in DC), an asymmetric clipper shows a clear
// second harmonic and a symmetric one none worth hearing.
TEST (DriveModels, SymmetricClippingKeepsEvenHarmonicsLowAsymmetricShowsThem)
{
    // The drive settings are common to both runs; only the switch value differs, so a change in
    // the second harmonic comes from the switch.
    struct SymmetryCase
    {
        juce::String uri;
        Settings drive;
        juce::String switchId;
        float symmetric, asymmetric;
        double amplitude;
    };
    // Which switch value is the symmetric one differs by model: 1 for the SD-1 and the Centaur, 0
    // for the others.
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
        // The limits correspond to about 0.1 % and 0.56 % of the fundamental. The 15 dB between
        // them keeps a half-symmetric clipper from passing as both.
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

        // Reference level for the flips: the louder of the two settings, each run on its own fresh
        // model and measured over the second half of the input.
        double steady = 0.0;
        for (float v : { c.a, c.b })
        {
            auto model = makeModel (c.uri, { { c.id, v } });
            steady = std::max (steady, peak (processSignal (*model, input, flipBlock), 48000));
        }

        // Flip every 37 blocks, which lands on a different phase of the sine each time.
        auto model = makeModel (c.uri, { { c.id, c.a } });
        // A chunk is 37 * 64 = 2368 samples, about 5.43 periods of 110 Hz, so the phase advances
        // by a little under half a period from flip to flip.
        std::vector<float> chunk (static_cast<size_t> (37 * flipBlock));
        double worst = 0.0;
        bool atB = false;
        // One model runs through all chunks and carries its state across the flips. Forty whole
        // chunks fit, and the last 1280 samples are not used.
        for (size_t start = 0; start + chunk.size() <= input.size(); start += chunk.size())
        {
            std::copy (input.begin() + static_cast<long> (start), input.begin() + static_cast<long> (start + chunk.size()), chunk.begin());
            const auto out = processSignal (*model, chunk, flipBlock);
            // Measuring starts with the chunk at 26048, the first start past 24000, so the
            // start-up transient and the first flips are not counted.
            if (start >= 24000)
                worst = std::max (worst, peak (out));
            // The flip comes after the chunk is processed, so its transient falls at the start of
            // the next one. Flips begin after the chunk at 14208, which means each measured chunk
            // opens with a flip, and the two directions alternate.
            if (start >= 12000)
            {
                atB = ! atB;
                setParameter (*model, c.id, atB ? c.b : c.a);
            }
        }
        // Allows 6 dB over the louder steady level: room for the filters to resettle, while a
        // larger jump counts as a thump.
        EXPECT_LE (worst, 2.0 * steady);
    }
}
} // namespace
