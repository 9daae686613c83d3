/*
 * Models an overdrive that splits the coupled input into a clean path and a clipped path, sums
 * them, and sends the sum through an asymmetric output stage and a treble shelf. updateModel
 * derives both path gains from the one gain knob, so the blend shifts as it turns. A separate pair
 * of coupling filters serves bypassed audio at the base rate, apart from the oversampled chain.
 * The sample and block routes compute the same chain with the same cached gains.
 */
#include "models/drive/TslCentaurProcessor.h"

#include "dsp/AudioTaper.h"
#include "editor/PedalEditorFactory.h"
#include "framework/ModuleSupport.h"
#include "framework/ParameterMakers.h"

#include <algorithm>

namespace tsl
{
TslCentaurProcessor::TslCentaurProcessor()
    : PedalProcessorBase ("Tessel Centaur", createParameterLayout(), 1, "tsl://centaur", "Overdrive")
{
    // The IDs have to match the layout, as JUCE returns null for an unknown one.
    gainValue = parameters.getRawParameterValue ("gain");
    trebleValue = parameters.getRawParameterValue ("treble");
    outputValue = parameters.getRawParameterValue ("output");
    diodesValue = parameters.getRawParameterValue ("diodes");
    bypassTypeValue = parameters.getRawParameterValue ("bypass_type");
}

juce::AudioProcessorValueTreeState::ParameterLayout TslCentaurProcessor::createParameterLayout()
{
    using namespace parameterMakers;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (knob ("gain", "Gain", 4.0f));
    layout.add (knob ("treble", "Treble", 5.5f));
    layout.add (knob ("output", "Output", 5.5f));
    layout.add (choice ("diodes", "Clipping Diodes", { "1N34A Germanium NOS", "Silicon 1N4148" }, 0));
    layout.add (choice ("bypass_type", "Bypass Type", { "Buffered (Stock)", "True Bypass (KTR)" }, 0));
    addCommonParameters (layout, 1);
    return layout;
}

EditorSpec TslCentaurProcessor::describeEditor() const
{
    EditorSpec spec;
    spec.theme = parameterMakers::theme ("CENTAUR DRIVE", "DUAL-GANG B100K // 27V RAIL // Ge 1N34A", "CIRCUIT 1994",
                                          { 0xffcfa655, 0xff8a6624, 0xffffdf8a, 0xff1a1408, 0xff3d2e10, 0xff2b1414, 0xffffe7ad });
    spec.knobs = { { "gain", "GAIN", {} }, { "treble", "TREBLE", {} }, { "output", "OUTPUT", {} } };
    spec.switches = { { "diodes", "DIODES", false }, { "bypass_type", "BYPASS MODE", false } };
    return spec;
}

juce::AudioProcessorEditor* TslCentaurProcessor::createEditor()
{
    return ui::createPedalEditor (*this, describeEditor());
}

void TslCentaurProcessor::prepareModel (double fs, double fb, int)
{
    for (auto& r : channels)
    {
        r.couplingHigh.setCutoff (1.5, fs);
        r.couplingLow.setCutoff (0.3, fs);
        // These two run at the base rate fb, unlike the engaged pair above at fs. Using fs here
        // would put their corners at the wrong frequency whenever the two rates differ.
        r.bypassCouplingHigh.setCutoff (1.5, fb);
        r.bypassCouplingLow.setCutoff (0.3, fb);
        for (auto* dc : { &r.couplingHigh, &r.couplingLow, &r.bypassCouplingHigh, &r.bypassCouplingLow })
            dc->clearState();

        // The shelf and high-pass have fixed corners and are designed once. The drive peak and
        // treble follow knobs and get their coefficients in updateModel.
        designLowShelf (r.cleanShelf, fs, 106.0, 1.8, 0.707);
        designOnePoleHighPass (r.driveHighPass, fs, 360.0);
        r.dc.setCutoff (3.4, fs);
        r.dc.clearState();
        r.asymClip.setShape (6.5, 4.2);
        r.treble.clearState();
    }
}

void TslCentaurProcessor::resetModel()
{
    for (auto& r : channels)
    {
        for (auto* dc : { &r.couplingHigh, &r.couplingLow, &r.bypassCouplingHigh, &r.bypassCouplingLow, &r.dc })
            dc->clearState();
        for (auto* f : { &r.cleanShelf, &r.drivePeak, &r.driveHighPass, &r.treble })
            f->clearState();
        r.knee.reset();
        r.asymClip.reset();
    }
}

void TslCentaurProcessor::updateModel (double fs, double)
{
    const double g = knob01 (gainValue);
    const double t = knob01 (trebleValue);
    const double o = audioTaper (knob01 (outputValue));
    const bool silicon = isOn (diodesValue);
    // Index 0 of "bypass_type" is the buffered choice, hence the negation. processesBypassedAudio
    // returns this cached flag.
    bufferedBypass = ! isOn (bypassTypeValue);

    // Falls from 1 to 0.15 as g goes from 0 to 1, so some clean signal remains at full gain.
    cleanBlend = 1.0 - 0.85 * g;
    // The bracket bends the curve so that gain builds slowly at first: 1 at g = 0, about 13.8 at
    // 0.5 and 39 at 1.
    driveGain = 1.0 + 38.0 * g * (0.35 + 0.65 * g);
    // Starts at 0.18, so the clipped path is heard even with the gain down, and ends at 1.33.
    driveMix = 0.18 + 1.15 * g;
    level = 2.75 * o + 0.08;

    for (auto& r : channels)
    {
        if (silicon)
            r.knee.setShape (0.68, 0.68, 0.06);
        else
            r.knee.setShape (0.36, 0.34, 0.1);

        // The peak lifts 1020 Hz by 1 dB at g = 0 and 4.5 dB at g = 1, ahead of the knee, so more
        // gain also pushes the mids harder into clipping.
        designPeak (r.drivePeak, fs, 1020.0, 0.9, 1.0 + 3.5 * g);
        // Flat at t = 0.5, with 10 dB of cut or boost at the ends.
        designHighShelf (r.treble, fs, 408.0, 0.65, (t - 0.5) * 20.0);
    }
}

double TslCentaurProcessor::processModelSample (int channel, double x)
{
    auto& r = channels[channel & 1];
    // Both paths start from this same coupled sample.
    const double u = r.couplingLow.process (r.couplingHigh.process (x));
    const double clean = r.cleanShelf.process (u) * cleanBlend;

    double driven = r.driveHighPass.process (r.drivePeak.process (u)) * driveGain;
    // The blocker sits before the sum so that an offset from the clipper does not shift the
    // working point of the asymmetric output stage.
    driven = r.dc.process (r.knee.process (driven)) * driveMix;

    const double s = r.asymClip.process (clean + driven);
    return r.treble.process (s) * level * 0.72;
}

// The same chain with a stereo pair's two channels side by side in two-lane registers, every
// stage included; a mono block runs its one channel in both lanes of the first records. The
// stages run in turn over each chunk: the coupling and both paths' filters, the knee clipper,
// the sum, the output stage, the treble control.
void TslCentaurProcessor::processModelBlock (double* const* io, int numChannels, int numSamples)
{
    auto& l = channels[0];
    auto& r = channels[numChannels > 1 ? 1 : 0];
    DcBlockerPair couplingHigh (l.couplingHigh, r.couplingHigh), couplingLow (l.couplingLow, r.couplingLow), dc (l.dc, r.dc);
    BiquadPair cleanShelf (l.cleanShelf, r.cleanShelf), drivePeak (l.drivePeak, r.drivePeak), driveHighPass (l.driveHighPass, r.driveHighPass),
        treble (l.treble, r.treble);
    KneeClipperAdaaPair knee (l.knee, r.knee);
    AsymTanhAdaaPair asymClip (l.asymClip, r.asymClip);

    forEachChunkPair (io, numChannels, numSamples, [&] (DoublePair* x, int n) {
        // A fixed stack buffer for the driven path, so no allocation happens on the audio thread;
        // n must not exceed pairChunkLength.
        DoublePair driven[pairChunkLength];
        for (int k = 0; k < n; ++k)
        {
            // u is kept apart because the next line overwrites x[k] with the clean path, while the
            // driven path still needs the coupled input.
            const DoublePair u = couplingLow.process (couplingHigh.process (x[k]));
            x[k] = cleanShelf.process (u) * cleanBlend;
            driven[k] = driveHighPass.process (drivePeak.process (u)) * driveGain;
        }
        // The knee must finish the chunk before the next loop adds the driven path to x, and that
        // sum must be complete before asymClip runs over it.
        knee.processBlock (driven, n);
        for (int k = 0; k < n; ++k)
            x[k] += dc.process (driven[k]) * driveMix;
        asymClip.processBlock (x, n);
        for (int k = 0; k < n; ++k)
            x[k] = sanitizeSample (treble.process (x[k]) * level * 0.72);
    });
}

double TslCentaurProcessor::processBypassedSample (int channel, double x)
{
    // Uses only the bypass filters, so bypassed audio leaves the engaged chain's history
    // untouched.
    auto& r = channels[channel & 1];
    return r.bypassCouplingLow.process (r.bypassCouplingHigh.process (x));
}
} // namespace tsl
