/*
 * Models a distortion whose amplified signal is first limited in slope, then clipped, then
 * darkened by a tone filter. updateModel picks a row of the diode table and derives the gain, the
 * largest step per sample, the tone corner and a low shelf; both processing paths read these, so
 * it must run after prepareModel and before audio. Each channel record carries its own history
 * through the slew limiter, clippers and filters. The two paths repeat the same chain and
 * constants and must be kept in step.
 */
#include "models/drive/TslRATProcessor.h"

#include "dsp/AudioTaper.h"
#include "dsp/PassThroughSection.h"
#include "editor/PedalEditorFactory.h"
#include "framework/ModuleSupport.h"
#include "framework/ParameterMakers.h"

#include <algorithm>
#include <cmath>

namespace tsl
{
namespace
{
    // The thresholds and knee set where and how softly each polarity clips; levelFactor offsets
    // part of the resulting difference in loudness.
    struct RatDiodes
    {
        double posThreshold;
        double negThreshold;
        double knee;
        double levelFactor;
    };

    // Rows follow the diode choices in the layout. The LED row clips at 1.58 against 0.64 for
    // silicon, but after the level factors the two stand at about 0.98 and 0.61, so the gap
    // narrows without closing.
    constexpr RatDiodes diodeTable[] = {
        { 0.64, 0.64, 0.045, 0.95 }, // RAT2 (Silicon)
        { 1.58, 1.58, 0.08, 0.62 },  // Turbo (Red LED)
        { 0.32, 0.3, 0.09, 1.35 },   // Dirty (Germanium)
        { 0.86, 0.78, 0.13, 0.95 },  // FAT (MOSFET)
    };

    // Index of the last row; updateModel uses it to give this diode choice its own bass lift.
    constexpr int mosfetDiodes = 3;
} // namespace

TslRATProcessor::TslRATProcessor()
    : PedalProcessorBase ("Tessel RAT", createParameterLayout(), 1, "tsl://rat", "Distortion")
{
    distValue = parameters.getRawParameterValue ("dist");
    filterValue = parameters.getRawParameterValue ("filter");
    volumeValue = parameters.getRawParameterValue ("volume");
    diodesValue = parameters.getRawParameterValue ("diodes");
    opampValue = parameters.getRawParameterValue ("opamp");
    velnoValue = parameters.getRawParameterValue ("velno");
}

juce::AudioProcessorValueTreeState::ParameterLayout TslRATProcessor::createParameterLayout()
{
    using namespace parameterMakers;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (knob ("dist", "Distortion", 5.5f));
    layout.add (knob ("filter", "Filter", 4.0f));
    layout.add (knob ("volume", "Volume", 5.5f));
    layout.add (choice ("diodes", "Diode Clipping",
                        { "RAT2 (Silicon)", "Turbo (Red LED)", "Dirty (Germanium)", "FAT (MOSFET)" }, 0));
    layout.add (choice ("opamp", "Op-Amp", { "LM308N (0.3V/us)", "OP07DP (0.5V/us)" }, 0));
    layout.add (toggle ("velno", "Velno 47R", false));
    addCommonParameters (layout, 1);
    return layout;
}

EditorSpec TslRATProcessor::describeEditor() const
{
    EditorSpec spec;
    spec.theme = parameterMakers::theme ("RAT DISTORTION", "LM308 SLEW LIMIT // REVERSE FILTER // VELNO", "CIRCUIT 1978",
                                          { 0xff27282d, 0xff121316, 0xffe83c38, 0xfff4f4f0, 0xffa8a8b2, 0xff151518, 0xfff4f4f0 });
    spec.knobs = { { "dist", "DISTORTION", {} }, { "filter", "FILTER", {} }, { "volume", "VOLUME", {} } };
    // Velno is the one switch here built with toggle rather than choice, and the one whose last
    // field is true.
    spec.switches = { { "diodes", "CLIPPING", false }, { "opamp", "OP-AMP", false }, { "velno", "VELNO 47R", true } };
    return spec;
}

juce::AudioProcessorEditor* TslRATProcessor::createEditor()
{
    return ui::createPedalEditor (*this, describeEditor());
}

void TslRATProcessor::prepareModel (double fs, double, int)
{
    for (auto& r : channels)
    {
        // The corners of the gain stage's two legs are fixed, so they are designed here and not in
        // updateModel.
        designOnePoleHighPass (r.highPass1540, fs, 1540.0);
        designOnePoleHighPass (r.highPass60, fs, 60.0);
        // The limiter moves on from its last value, so it is set to zero to let a new stream start
        // from silence.
        r.slew.last = 0.0;
        // This threshold lies above each one in the diode table, the highest being 1.58, so it
        // bounds what reaches the knee while the diodes set the final height.
        r.hardClip.setThreshold (3.6);
        r.knee.reset();
        r.dc.setCutoff (3.4, fs);
        r.dc.clearState();
        r.tone.clearState();
        r.shelf.clearState();
    }
}

void TslRATProcessor::resetModel()
{
    for (auto& r : channels)
    {
        for (auto* f : { &r.highPass1540, &r.highPass60, &r.tone, &r.shelf })
            f->clearState();
        r.slew.last = 0.0;
        r.hardClip.reset();
        r.knee.reset();
        r.dc.clearState();
    }
}

void TslRATProcessor::updateModel (double fs, double)
{
    const double d = audioTaper (knob01 (distValue));
    // The taper is applied from the far end of the knob, so the sweep is the mirror image of the
    // one on the other knobs.
    const double u = 1.0 - audioTaper (1.0 - knob01 (filterValue));
    const double v = audioTaper (knob01 (volumeValue));
    const int diode = choiceIndex (diodesValue, 4);
    const bool fast = isOn (opampValue);
    velnoOn = isOn (velnoValue);
    const auto& diodes = diodeTable[diode];

    // Velno swaps the whole gain range: 2 to 34 as the taper goes from 0 to 1, instead of 3.5 to
    // 91.5.
    gain = velnoOn ? 2.0 + 32.0 * d : 3.5 + 88.0 * d;
    level = (0.06 + 2.45 * v) * diodes.levelFactor;

    // Turning the filter up lowers the corner, in equal ratios: 17000 Hz at u = 0, about 2857 Hz
    // at 0.5 and 480 Hz at 1.
    const double toneHz = 17000.0 * std::pow (480.0 / 17000.0, u);
    // The MOSFET lift takes precedence, so with Velno on as well the shelf stays at 4.5 dB and the
    // two do not add up. With neither, 0 dB lets processModelBlock skip the shelf.
    const double shelfDb = diode == mosfetDiodes ? 4.5 : (velnoOn ? 3.5 : 0.0);
    // The OP07's slew rate is modelled a little faster than its label says.
    const double slewRate = fast ? 0.55 : 0.3;
    // Converts volts per microsecond into a step per sample, so the slope in time stays the same
    // at any rate: 0.3 at 192000 Hz gives about 0.37, and 0.55 about 0.68. The lower bound on fs
    // prevents a division by zero.
    const double maxStep = slewRate * 1000000.0 / std::max (fs, 8000.0) / 4.2;

    for (auto& r : channels)
    {
        r.slew.maxStep = maxStep;
        r.knee.setShape (diodes.posThreshold, diodes.negThreshold, diodes.knee);
        designOnePoleLowPass (r.tone, fs, toneHz);
        designLowShelf (r.shelf, fs, 180.0, shelfDb, 0.707);
    }
}

double TslRATProcessor::processModelSample (int channel, double x)
{
    auto& r = channels[channel & 1];
    const double a = r.highPass60.process (x);
    // Well above 1540 Hz the two legs add up to about 2.45 times the input, so without Velno the
    // highs are driven much harder than the lows.
    const double b = velnoOn ? 0.0 : 1.45 * r.highPass1540.process (x);
    const double h = (a + b) * gain;
    // The slew limit has to see the full amplified swing; after the clippers the steps would be
    // smaller and it would seldom act.
    const double y = r.knee.process (r.hardClip.process (r.slew.process (h)));
    const double out = r.dc.process (y);
    return r.shelf.process (r.tone.process (out)) * level;
}

// The same chain in stages over the block: gain stage and slew limit; both clippers over the
// whole block; the tone filters.
void TslRATProcessor::processModelBlock (double* const* io, int numChannels, int numSamples)
{
    // The gain stage's two legs; with Velno on the high-frequency leg is gone (and rests).
    const auto legs = [this] (auto& highPass60, auto& highPass1540, auto x) {
        const auto a = highPass60.process (x);
        // With Velno on the second filter is not run at all, so its state stays where it was until
        // the switch goes off.
        return velnoOn ? a * gain : (a + 1.45 * highPass1540.process (x)) * gain;
    };
    auto& [l, r] = channels;
    // The slew limiter shares this pass because it needs only its own previous output and the
    // current sample.
    forEachSamplePair (
        io, numChannels, numSamples,
        [&] (int c, double x) {
            auto& ch = channels[c & 1];
            return ch.slew.process (legs (ch.highPass60, ch.highPass1540, x));
        },
        [&, highPass60 = OnePolePair (l.highPass60, r.highPass60), highPass1540 = OnePolePair (l.highPass1540, r.highPass1540),
         slew = SlewLimiterPair (l.slew, r.slew)] (DoublePair x) mutable { return slew.process (legs (highPass60, highPass1540, x)); });
    for (int c = 0; c < numChannels; ++c)
    {
        // The hard clipper must finish first, because the knee works on its output in the same
        // buffer.
        channels[c & 1].hardClip.processBlock (io[c], numSamples);
        channels[c & 1].knee.processBlock (io[c], numSamples);
    }
    // At 0 dB the shelf passes the signal unchanged and is left out.
    const bool shelfIdle = passesInputUnchanged (l.shelf) && passesInputUnchanged (r.shelf);
    // The pair is shelved together, so the shelf is dropped only when both channels' filters are
    // idle. The DC blocker runs first to remove the offset of unequal thresholds such as 0.86 and
    // 0.78.
    const auto output = [this, shelfIdle] (auto& dc, auto& tone, auto& shelf, auto y) {
        const auto toned = tone.process (dc.process (y));
        return sanitizeSample ((shelfIdle ? toned : shelf.process (toned)) * level);
    };
    forEachSamplePair (
        io, numChannels, numSamples,
        [&] (int c, double y) {
            auto& ch = channels[c & 1];
            return output (ch.dc, ch.tone, ch.shelf, y);
        },
        [&, dc = DcBlockerPair (l.dc, r.dc), tone = OnePolePair (l.tone, r.tone), shelf = BiquadPair (l.shelf, r.shelf)] (DoublePair y) mutable {
            return output (dc, tone, shelf, y);
        });
}
} // namespace tsl
