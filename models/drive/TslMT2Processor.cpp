/*
 * Turns the pedal's controls into gains and filter coefficients, then runs audio through filters,
 * two clippers in cascade and an equaliser. The constructor looks up the parameter values,
 * prepareModel sets the fixed parts, and updateModel sets those that follow the controls, so both
 * must have run before audio is processed. The two channel records hold each channel's signal
 * history and are shared by the per-sample and the block path. Both paths spell out the same chain
 * with the same constants, so a change to one belongs in the other too.
 */
#include "models/drive/TslMT2Processor.h"

#include "dsp/AudioTaper.h"
#include "dsp/PassThroughSection.h"
#include "editor/PedalEditorFactory.h"
#include "framework/ModuleSupport.h"
#include "framework/ParameterMakers.h"

namespace tsl
{
namespace
{
    // One peaking filter: centre in Hz, Q (a higher value is narrower) and gain in dB.
    struct PeakSettings
    {
        double frequency, q, gainDb;
    };

    // Gyrator, low and presence peaks of the two circuit versions.
    struct ModeVoicing
    {
        PeakSettings gyrator, low, presence;
    };

    // The row index is the value of the mode parameter, so the rows must stay in the order of its
    // choices in createParameterLayout: 0 picks the 22 dB gyrator peak at 1000 Hz, 1 the broader
    // 17.5 dB peak at 880 Hz.
    constexpr ModeVoicing modeVoicings[] = {
        { { 1000.0, 1.35, 22.0 }, { 105.0, 8.5, 6.2 }, { 4898.0, 2.2, 5.5 } }, // Standard (1991)
        { { 880.0, 0.95, 17.5 }, { 105.0, 4.5, 4.8 }, { 4898.0, 2.2, 3.2 } },  // Waza Custom
    };

    void designVoicingPeak (Biquad& f, double fs, const PeakSettings& p) noexcept
    {
        designPeak (f, fs, p.frequency, p.q, p.gainDb);
    }

    // An equaliser band: cut or boost in dB, symmetric about flat.
    std::unique_ptr<juce::AudioParameterFloat> dbControl (const juce::String& id, const juce::String& name, float range,
                                                          float defaultValue)
    {
        // The limits mirror each other: a range of 20 gives -20 to 20 dB.
        return parameterMakers::ranged (id, name, -range, range, 0.2f, 1.0f, defaultValue);
    }
} // namespace

// The layout comes from a static method because the base class needs it before this object's own
// members exist.
TslMT2Processor::TslMT2Processor()
    : PedalProcessorBase ("Tessel MT-2", createParameterLayout(), 2, "tsl://mt2", "Distortion")
{
    // Each id must match one added in createParameterLayout, because getRawParameterValue returns
    // null for an unknown id. Holding the pointers spares later reads a lookup by name.
    distValue = parameters.getRawParameterValue ("dist");
    levelValue = parameters.getRawParameterValue ("level");
    lowValue = parameters.getRawParameterValue ("low");
    highValue = parameters.getRawParameterValue ("high");
    midValue = parameters.getRawParameterValue ("mid");
    midFreqValue = parameters.getRawParameterValue ("mid_freq");
    modeValue = parameters.getRawParameterValue ("mode");
    routingValue = parameters.getRawParameterValue ("routing");
}

juce::AudioProcessorValueTreeState::ParameterLayout TslMT2Processor::createParameterLayout()
{
    using namespace parameterMakers;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (knob ("dist", "Dist", 6.5f));
    layout.add (knob ("level", "Level", 5.5f));
    layout.add (dbControl ("low", "Low", 20.0f, 2.0f));
    layout.add (dbControl ("high", "High", 20.0f, 1.0f));
    layout.add (dbControl ("mid", "Middle", 15.0f, -3.0f));
    layout.add (ranged ("mid_freq", "Mid Freq", 240.0f, 4700.0f, 1.0f, 0.35f, 900.0f));
    layout.add (choice ("mode", "Circuit Mode", { "Standard (1991)", "Waza Custom" }, 0));
    layout.add (choice ("routing", "Use Mode", { "Front of Amp", "FX Loop Return" }, 0));
    addCommonParameters (layout, 2);
    return layout;
}

EditorSpec TslMT2Processor::describeEditor() const
{
    EditorSpec spec;
    spec.theme = parameterMakers::theme ("MT-2 METAL ZONE", "DUAL GYRATOR + WIEN BRIDGE // 8Vpp+Si CASCADE", "CIRCUIT 1991",
                                          { 0xff1f1d20, 0xff0e0d0f, 0xffff5c1a, 0xfff4f1ec, 0xffc99a7e, 0xff141416, 0xffff6b2b });
    // The first string of each entry is a parameter id and must match the layout.
    spec.knobs = { { "level", "LEVEL", {} }, { "dist", "DIST", {} },      { "low", "LOW", " dB" },
                   { "high", "HIGH", " dB" }, { "mid", "MID", " dB" }, { "mid_freq", "MID FREQ", " Hz" } };
    spec.switches = { { "mode", "CIRCUIT", false }, { "routing", "ROUTING", false } };
    return spec;
}

juce::AudioProcessorEditor* TslMT2Processor::createEditor()
{
    return ui::createPedalEditor (*this, describeEditor());
}

// Sets the stages that no control changes. The filters in the inner loop get their coefficients in
// updateModel; here only their history is cleared.
void TslMT2Processor::prepareModel (double fs, double, int)
{
    for (auto& r : channels)
    {
        designHighPass (r.inputHighPass, fs, 106.0, 0.707);
        // Takes 6 dB, about half the amplitude, off the lows ahead of the clippers, so bass drives
        // them less than the mids do.
        designLowShelf (r.preShelf, fs, 340.0, -6.0, 0.707);
        r.hardClip.setThreshold (1.85);
        r.knee.setShape (0.7, 0.7, 0.12);
        r.dc.setCutoff (3.4, fs);
        r.dc.clearState();
        for (auto* f : { &r.lowPeak, &r.presencePeak, &r.lowShelf, &r.highShelf, &r.midPeak, &r.routingFilter })
            f->clearState();
    }
}

// Clears the signal history of all twelve stages in each channel, so old audio cannot ring on. A
// stage added to the channel record needs its own reset here.
void TslMT2Processor::resetModel()
{
    for (auto& r : channels)
    {
        for (auto* f : { &r.inputHighPass, &r.gyratorPeak, &r.preShelf, &r.lowPeak, &r.presencePeak,
                         &r.lowShelf, &r.highShelf, &r.midPeak, &r.routingFilter })
            f->clearState();
        r.hardClip.reset();
        r.knee.reset();
        r.dc.clearState();
    }
}

// Both channels get the same settings. The sample rate enters each filter design here, so the
// method has to run again when the rate changes.
void TslMT2Processor::updateModel (double fs, double)
{
    // As the taper goes from 0 to 1 the gain goes from 2 to 77; the factor 0.45 ahead of the hard
    // clipper makes that 0.9 to 34.65.
    gain = 2.0 + 75.0 * audioTaper (knob01 (distValue));
    level = 0.05 + 1.65 * audioTaper (knob01 (levelValue));

    const auto& voicing = modeVoicings[isOn (modeValue) ? 1 : 0];
    const bool fxLoop = isOn (routingValue);
    const double lowDb = readParameter (lowValue, 0.0f);
    const double highDb = readParameter (highValue, 0.0f);
    const double midDb = readParameter (midValue, 0.0f);
    const double midHz = readParameter (midFreqValue, 900.0f);

    for (auto& r : channels)
    {
        designVoicingPeak (r.gyratorPeak, fs, voicing.gyrator);
        designVoicingPeak (r.lowPeak, fs, voicing.low);
        designVoicingPeak (r.presencePeak, fs, voicing.presence);

        designLowShelf (r.lowShelf, fs, 115.0, lowDb, 0.75);
        // designHighShelf takes the Q before the gain, the reverse of designLowShelf above, so the
        // last two arguments are easy to swap by mistake.
        designHighShelf (r.highShelf, fs, 4200.0, 0.75, highDb);
        designPeak (r.midPeak, fs, midHz, 1.85, midDb);

        // In front of an amplifier the output stays unfiltered (a 0 dB shelf is an identity).
        if (fxLoop)
            designLowPass (r.routingFilter, fs, 6400.0, 0.72);
        else
            designHighShelf (r.routingFilter, fs, 6000.0, 0.707, 0.0);
    }
}

// The filters ahead of the clippers decide what distorts; those after them only shade the result,
// so the stages cannot trade places. The mask maps the channel number onto the two records.
double TslMT2Processor::processModelSample (int channel, double x)
{
    auto& r = channels[channel & 1];
    double y = r.preShelf.process (r.gyratorPeak.process (r.inputHighPass.process (x)));
    // At a gain of 77 a filtered peak of about 0.053 already reaches the 1.85 threshold.
    y = r.hardClip.process (y * gain * 0.45);
    // A sample held at 1.85 arrives here as 2.87, about four times the knee's 0.7 setting, so loud
    // passages are flattened twice.
    y = r.knee.process (1.55 * y);
    const double out = r.dc.process (y);
    y = r.lowPeak.process (out);
    y = r.presencePeak.process (y);
    y = r.lowShelf.process (y);
    y = r.highShelf.process (y);
    y = r.midPeak.process (y);
    y = r.routingFilter.process (y);
    return y * level * 0.52;
}

// The same chain in stages over the block: the filters ahead of the clippers; each clipper over
// the whole block; the equaliser. A stereo pair's filters run both channels in two-lane
// registers.
void TslMT2Processor::processModelBlock (double* const* io, int numChannels, int numSamples)
{
    // The auto parameters let one body serve single filters with a double and paired filters with
    // a DoublePair, which keeps mono and stereo arithmetic the same.
    const auto front = [this] (auto& highPass, auto& gyrator, auto& shelf, auto x) {
        return shelf.process (gyrator.process (highPass.process (x))) * gain * 0.45;
    };
    auto& [l, r] = channels;
    // The second callable keeps its pair objects in the closure and is mutable because processing
    // advances their state.
    forEachSamplePair (
        io, numChannels, numSamples,
        [&] (int c, double x) {
            auto& ch = channels[c & 1];
            return front (ch.inputHighPass, ch.gyratorPeak, ch.preShelf, x);
        },
        [&, highPass = BiquadPair (l.inputHighPass, r.inputHighPass), gyrator = BiquadPair (l.gyratorPeak, r.gyratorPeak),
         shelf = BiquadPair (l.preShelf, r.preShelf)] (DoublePair x) mutable { return front (highPass, gyrator, shelf, x); });

    // Finishing one clipper before the next starts gives the same chain as going sample by sample,
    // since no later stage feeds back into an earlier one.
    for (int c = 0; c < numChannels; ++c)
        channels[c & 1].hardClip.processBlock (io[c], numSamples);
    // This factor belongs between the clippers, so it needs a pass of its own after the first and
    // before the second.
    forEachSample (io, numChannels, numSamples, [] (int, double y) { return 1.55 * y; });
    for (int c = 0; c < numChannels; ++c)
        channels[c & 1].knee.processBlock (io[c], numSamples);

    // In front of an amplifier the routing shelf passes the signal unchanged and is left out.
    const bool routingIdle = passesInputUnchanged (channels[0].routingFilter) && passesInputUnchanged (channels[1].routingFilter);
    // One flag serves both channels because a pair is processed together, so routing is skipped
    // only if both filters are idle.
    const auto equaliser = [this, routingIdle] (auto& dc, auto& lowPeak, auto& presence, auto& lowShelf, auto& highShelf, auto& mid, auto& routing, auto y) {
        y = lowPeak.process (dc.process (y));
        y = highShelf.process (lowShelf.process (presence.process (y)));
        y = mid.process (y);
        if (! routingIdle)
            y = routing.process (y);
        return sanitizeSample (y * level * 0.52);
    };
    forEachSamplePair (
        io, numChannels, numSamples,
        [&] (int c, double y) {
            auto& ch = channels[c & 1];
            return equaliser (ch.dc, ch.lowPeak, ch.presencePeak, ch.lowShelf, ch.highShelf, ch.midPeak, ch.routingFilter, y);
        },
        [&, dc = DcBlockerPair (l.dc, r.dc), lowPeak = BiquadPair (l.lowPeak, r.lowPeak), presence = BiquadPair (l.presencePeak, r.presencePeak),
         lowShelf = BiquadPair (l.lowShelf, r.lowShelf), highShelf = BiquadPair (l.highShelf, r.highShelf), mid = BiquadPair (l.midPeak, r.midPeak),
         routing = BiquadPair (l.routingFilter, r.routingFilter)] (DoublePair y) mutable {
            return equaliser (dc, lowPeak, presence, lowShelf, highShelf, mid, routing, y);
        });
}
} // namespace tsl
