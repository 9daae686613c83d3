/*
 * Models an overdrive with three circuit versions: a table row supplies filter corners, clipping
 * shape and a gain factor, and the knobs and switches act on top of it. updateModel turns the
 * controls into the gain, rail, level and filter settings that both processing paths read. Audio
 * passes the input filters and the peak, then the gain, two clippers, a DC blocker and the tone
 * filter. The bypass path is separate: it has its own filter at the host rate and shares only the
 * channel record.
 */
#include "models/drive/TslOCDProcessor.h"

#include "dsp/AudioTaper.h"
#include "editor/PedalEditorFactory.h"
#include "framework/ModuleSupport.h"
#include "framework/ParameterMakers.h"

#include <cmath>

namespace tsl
{
namespace
{
    // The knee values describe the clipping at the 9 V rail, with one point for each polarity;
    // updateModel scales them for the higher rail.
    struct OCDVersion
    {
        double inputLowPassHz;
        double inputHighPassHz;
        double toneBaseHz;
        double kneePos;
        double kneeNeg;
        double kneeWidth;
        double gainFactor;
    };

    // Rows follow the order of the version choices in the layout. The last two differ only in
    // their input corners: the same tone, knee and gain, but a band of 55 to 16000 Hz instead of
    // 95 to 9800 Hz.
    constexpr OCDVersion versions[] = {
        { 9800.0, 68.0, 950.0, 0.76, 0.76, 0.14, 0.92 },  // V1.1 (Sym MOSFET)
        { 9800.0, 95.0, 760.0, 0.78, 0.58, 0.15, 1.05 },  // V1.4 (Asym + Ge)
        { 16000.0, 55.0, 760.0, 0.78, 0.58, 0.15, 1.05 }, // V2.0 (1M + JFET)
    };

    // Index of the V2.0 row; it must move with that row if the table is reordered.
    constexpr int bufferedVersion = 2;
} // namespace

TslOCDProcessor::TslOCDProcessor()
    : PedalProcessorBase ("Tessel OCD", createParameterLayout(), 1, "tsl://ocd", "Overdrive")
{
    volumeValue = parameters.getRawParameterValue ("volume");
    driveValue = parameters.getRawParameterValue ("drive");
    toneValue = parameters.getRawParameterValue ("tone");
    versionValue = parameters.getRawParameterValue ("version");
    peakModeValue = parameters.getRawParameterValue ("hplp");
    voltageValue = parameters.getRawParameterValue ("voltage");
}

juce::AudioProcessorValueTreeState::ParameterLayout TslOCDProcessor::createParameterLayout()
{
    using namespace parameterMakers;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (knob ("volume", "Volume", 5.5f));
    layout.add (knob ("drive", "Drive", 5.0f));
    layout.add (knob ("tone", "Tone", 5.5f));
    layout.add (choice ("version", "Version", { "V1.1 (Sym MOSFET)", "V1.4 (Asym + Ge)", "V2.0 (1M + JFET)" }, 1));
    layout.add (choice ("hplp", "Peak Mode", { "LP (Low Peak)", "HP (High Peak)" }, 1));
    layout.add (choice ("voltage", "Rail Voltage", { "9V Rail", "18V High Headroom" }, 0));
    addCommonParameters (layout, 1);
    return layout;
}

EditorSpec TslOCDProcessor::describeEditor() const
{
    EditorSpec spec;
    spec.theme = parameterMakers::theme ("OCD OBSIDIAN", "MOSFET + GE V-REF CLIPPER // 9V-18V", "CIRCUIT 2004",
                                          { 0xffebe8df, 0xffcbc6b8, 0xff2b6ef5, 0xff151518, 0xff484850, 0xff141417, 0xfff2f2f5 });
    spec.knobs = { { "volume", "VOLUME", {} }, { "drive", "DRIVE", {} }, { "tone", "TONE", {} } };
    spec.switches = { { "version", "VERSION", false }, { "hplp", "PEAK", false }, { "voltage", "RAIL", false } };
    return spec;
}

juce::AudioProcessorEditor* TslOCDProcessor::createEditor()
{
    return ui::createPedalEditor (*this, describeEditor());
}

// Only the two filters with fixed corners are designed here. The others depend on the version and
// the controls and get their coefficients in updateModel, so that must run before audio does.
void TslOCDProcessor::prepareModel (double fs, double fb, int)
{
    for (auto& r : channels)
    {
        r.dc.setCutoff (3.4, fs);
        r.dc.clearState();
        r.inputLowPass.clearState();
        r.inputHighPass.clearState();
        r.peak.clearState();
        r.tone.clearState();
        r.knee.reset();
        r.asymClip.reset();
        // The bypass buffer runs at the host rate, so the oversampling factor does not move it.
        designOnePoleHighPass (r.bypassHighPass, fb, 12.0);
    }
}

// Covers all eight stages of the record, the bypass filter among them, so neither path starts with
// old audio.
void TslOCDProcessor::resetModel()
{
    for (auto& r : channels)
    {
        for (auto* f : { &r.inputLowPass, &r.inputHighPass, &r.peak, &r.tone, &r.bypassHighPass })
            f->clearState();
        r.knee.reset();
        r.asymClip.reset();
        r.dc.clearState();
    }
}

void TslOCDProcessor::updateModel (double fs, double)
{
    const double dr = audioTaper (knob01 (driveValue));
    const double to = audioTaper (knob01 (toneValue));
    const double vo = audioTaper (knob01 (volumeValue));
    // The 3 is the number of rows in versions and of choices in the layout; a new version has to
    // raise all of them together.
    const int ver = choiceIndex (versionValue, 3);
    const bool high = isOn (peakModeValue);
    const auto& v = versions[ver];

    // processesBypassedAudio returns this flag, so a change of version reaches the bypass path
    // only once updateModel has run.
    bufferedBypass = ver == bufferedVersion;
    rail = isOn (voltageValue) ? 1.85 : 1.0;
    // With the taper at 1, high peak mode and V1.4, this gives 35.4 * 1.32 * 1.05, about 49; with
    // the taper at 0 in low mode it is 1.4 * 1.05 = 1.47.
    gain = (34.0 * dr + 1.4) * (high ? 1.32 : 1.0) * v.gainFactor;
    level = 2.4 * vo + 0.06;

    const double peakHz = high ? 1650.0 : 950.0;
    const double peakDb = high ? 4.2 : 0.8;
    // The power makes equal steps of the taper equal frequency ratios: from a base of 760 Hz, 0
    // gives 760 Hz, 0.5 about 2216 Hz and 1 gives 6460 Hz.
    const double toneHz = v.toneBaseHz * std::pow (8.5, to);

    for (auto& r : channels)
    {
        designOnePoleLowPass (r.inputLowPass, fs, v.inputLowPassHz);
        designOnePoleHighPass (r.inputHighPass, fs, v.inputHighPassHz);
        designPeak (r.peak, fs, peakHz, 0.85, peakDb);
        // The whole knee grows with the rail, so its form stays the same: at 1.85 the point 0.78
        // becomes 1.443 and the width 0.15 becomes 0.2775.
        r.knee.setShape (v.kneePos * rail, v.kneeNeg * rail, v.kneeWidth * rail);
        r.asymClip.setShape (2.6 * rail, 2.5 * rail);
        designOnePoleLowPass (r.tone, fs, toneHz);
    }
}

double TslOCDProcessor::processModelSample (int channel, double x)
{
    auto& r = channels[channel & 1];
    const double a = r.peak.process (r.inputHighPass.process (r.inputLowPass.process (x)));
    const double c = r.asymClip.process (r.knee.process (a * gain));
    // Unequal clipping points leave an offset: a wave squared off at 0.78 and -0.58 with equal
    // halves averages 0.1. It is removed here, before the tone filter.
    const double e = r.dc.process (c);
    // Dividing by the rail undoes the scaling of the clipping points, so the higher rail adds
    // headroom without making clipped peaks louder.
    return r.tone.process (e) / rail * level * 0.78;
}

// The same chain in stages over the block: input filters, each clipper over the whole block, the
// tone filter. A stereo pair's filters run both channels in two-lane registers.
void TslOCDProcessor::processModelBlock (double* const* io, int numChannels, int numSamples)
{
    const auto input = [this] (auto& lowPass, auto& highPass, auto& peak, auto x) {
        return peak.process (highPass.process (lowPass.process (x))) * gain;
    };
    auto& [l, r] = channels;
    // OnePolePair takes the filters designed by the one-pole functions and BiquadPair the peak, so
    // a change of filter order in updateModel must be matched here.
    forEachSamplePair (
        io, numChannels, numSamples,
        [&] (int c, double x) {
            auto& ch = channels[c & 1];
            return input (ch.inputLowPass, ch.inputHighPass, ch.peak, x);
        },
        [&, lowPass = OnePolePair (l.inputLowPass, r.inputLowPass), highPass = OnePolePair (l.inputHighPass, r.inputHighPass),
         peak = BiquadPair (l.peak, r.peak)] (DoublePair x) mutable { return input (lowPass, highPass, peak, x); });
    // No gain sits between the two clippers, so both can run back to back on a channel; each
    // channel has its own clipper state.
    for (int c = 0; c < numChannels; ++c)
    {
        channels[c & 1].knee.processBlock (io[c], numSamples);
        channels[c & 1].asymClip.processBlock (io[c], numSamples);
    }
    const auto output = [this] (auto& dc, auto& tone, auto y) { return sanitizeSample (tone.process (dc.process (y)) / rail * level * 0.78); };
    forEachSamplePair (
        io, numChannels, numSamples,
        [&] (int c, double y) {
            auto& ch = channels[c & 1];
            return output (ch.dc, ch.tone, y);
        },
        [&, dc = DcBlockerPair (l.dc, r.dc), tone = OnePolePair (l.tone, r.tone)] (DoublePair y) mutable { return output (dc, tone, y); });
}

double TslOCDProcessor::processBypassedSample (int channel, double x)
{
    const double y = channels[channel & 1].bypassHighPass.process (x);
    // Small signals gain a factor of 1.07 and the output never passes 2.4 in either direction: an
    // input of 1 comes out as about 1.004.
    return 2.4 * std::tanh (1.07 * y / 2.4);
}
} // namespace tsl
