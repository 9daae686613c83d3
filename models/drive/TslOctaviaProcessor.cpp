/*
 * Blends a filtered signal with its rectified, octave-up copy and drives the blend into an
 * asymmetric clipper. prepareModel sets the fixed stages, and updateModel sets the gain, mix,
 * level and the two low-pass filters, so both must run before audio. The per-sample and block
 * paths use the same channel records and repeat the same constants, so they have to be changed
 * together.
 */
#include "models/drive/TslOctaviaProcessor.h"

#include "dsp/AudioTaper.h"
#include "editor/PedalEditorFactory.h"
#include "framework/ModuleSupport.h"
#include "framework/ParameterMakers.h"

#include <algorithm>

namespace tsl
{
TslOctaviaProcessor::TslOctaviaProcessor()
    : PedalProcessorBase ("Tessel Octavia", createParameterLayout(), 2, "tsl://octavia", "Fuzz / Boost")
{
    boostValue = parameters.getRawParameterValue ("boost");
    octaveMixValue = parameters.getRawParameterValue ("octave_mix");
    volumeValue = parameters.getRawParameterValue ("volume");
    voicingValue = parameters.getRawParameterValue ("voicing");
}

juce::AudioProcessorValueTreeState::ParameterLayout TslOctaviaProcessor::createParameterLayout()
{
    using namespace parameterMakers;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (knob ("boost", "Boost (Fuzz)", 6.5f));
    // The mix is stored as a percentage; updateModel turns it into a fraction.
    layout.add (ranged ("octave_mix", "Octave Mix", 0.0f, 100.0f, 0.5f, 1.0f, 85.0f));
    layout.add (knob ("volume", "Volume", 6.0f));
    layout.add (choice ("voicing", "Voicing", { "Bright (1967 Classic)", "Fat (Pre-Filtered)" }, 0));
    addCommonParameters (layout, 2);
    return layout;
}

EditorSpec TslOctaviaProcessor::describeEditor() const
{
    EditorSpec spec;
    spec.theme = parameterMakers::theme ("OCTAVIA SOLAR", "ADAA2 FULL-WAVE |x| DOUBLER // 8x OVERSAMPLED", "CIRCUIT 1967",
                                          { 0xff5c3078, 0xff2b143b, 0xffd585ff, 0xfff7f2fa, 0xffd8bce8, 0xff19151e, 0xffe09eff });
    spec.knobs = { { "boost", "BOOST", {} }, { "octave_mix", "OCTAVE MIX", "%" }, { "volume", "VOLUME", {} } };
    spec.switches = { { "voicing", "VOICING", false } };
    return spec;
}

juce::AudioProcessorEditor* TslOctaviaProcessor::createEditor()
{
    return ui::createPedalEditor (*this, describeEditor());
}

// The two low-pass filters are missing here because their corners depend on the voicing;
// updateModel designs them.
void TslOctaviaProcessor::prepareModel (double fs, double, int)
{
    for (auto& r : channels)
    {
        r.doubler.reset();
        // Rectifying leaves a large offset: a sine of peak 1 averages about 0.64 after it, or 1.05
        // after the 1.65 gain. This blocker removes it so that it does not push the fuzz to one
        // side.
        r.octaveDc.setCutoff (8.0, fs);
        r.octaveDc.clearState();
        // The two differing limits make the fuzz clip each polarity at its own height, which is
        // why a second DC blocker follows it.
        r.fuzz.setShape (0.85, 0.62);
        r.dc.setCutoff (3.4, fs);
        r.dc.clearState();
    }
}

// Clears all six stages of each record; the gain, mix and level are kept.
void TslOctaviaProcessor::resetModel()
{
    for (auto& r : channels)
    {
        r.preFilter.clearState();
        r.outputLowPass.clearState();
        r.doubler.reset();
        r.octaveDc.clearState();
        r.fuzz.reset();
        r.dc.clearState();
    }
}

void TslOctaviaProcessor::updateModel (double fs, double)
{
    gain = 2.0 + 26.0 * audioTaper (knob01 (boostValue));
    // The clamp keeps both blend weights between 0 and 1: a value of 85 gives 0.85 octave and 0.15
    // direct.
    octaveMix = std::clamp (static_cast<double> (readParameter (octaveMixValue, 85.0f)) * 0.01, 0.0, 1.0);
    level = 0.08 + 2.2 * audioTaper (knob01 (volumeValue));

    const bool fat = isOn (voicingValue);
    for (auto& r : channels)
    {
        // The fat voicing lowers both corners, so the doubler gets fewer highs and the fuzz's
        // overtones are cut sooner.
        designLowPass (r.preFilter, fs, fat ? 1450.0 : 4800.0, 0.707);
        designLowPass (r.outputLowPass, fs, fat ? 4200.0 : 6800.0, 0.707);
    }
}

double TslOctaviaProcessor::processModelSample (int channel, double x)
{
    auto& r = channels[channel & 1];
    const double a = r.preFilter.process (x);
    const double octave = r.octaveDc.process (r.doubler.process (a) * 1.65);
    // The direct part is the filtered signal, not the raw input, so the voicing shapes both halves
    // of the blend.
    const double u = ((1.0 - octaveMix) * a + octaveMix * octave) * gain;
    const double w = r.dc.process (r.fuzz.process (u));
    return r.outputLowPass.process (w) * level * 0.78;
}

// The same chain with a stereo pair's two channels side by side in two-lane registers, every
// stage included; a mono block runs its one channel in both lanes of the first records. The
// stages run in turn over each chunk.
void TslOctaviaProcessor::processModelBlock (double* const* io, int numChannels, int numSamples)
{
    auto& l = channels[0];
    // With one channel both references name the first record, so channels[1] is not touched.
    auto& r = channels[numChannels > 1 ? 1 : 0];
    // The pairs are built once per block, outside the chunk callback, so their history runs on
    // from one chunk to the next.
    BiquadPair preFilter (l.preFilter, r.preFilter), outputLowPass (l.outputLowPass, r.outputLowPass);
    FullWaveAdaa2Pair doubler (l.doubler, r.doubler);
    DcBlockerPair octaveDc (l.octaveDc, r.octaveDc), dc (l.dc, r.dc);
    AsymTanhAdaaPair fuzz (l.fuzz, r.fuzz);
    const double directMix = 1.0 - octaveMix;

    // The blend overwrites the chunk in place, the fuzz then works on that buffer, and the last
    // loop filters it. Each step needs the one before it finished for the whole chunk.
    forEachChunkPair (io, numChannels, numSamples, [&] (DoublePair* x, int n) {
        for (int k = 0; k < n; ++k)
        {
            const DoublePair a = preFilter.process (x[k]);
            const DoublePair octave = octaveDc.process (doubler.process (a) * 1.65);
            x[k] = (directMix * a + octaveMix * octave) * gain;
        }
        fuzz.processBlock (x, n);
        for (int k = 0; k < n; ++k)
            x[k] = sanitizeSample (outputLowPass.process (dc.process (x[k])) * level * 0.78);
    });
}
} // namespace tsl
