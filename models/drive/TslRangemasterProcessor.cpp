/*
 * Runs a treble booster as one fixed chain: input high-pass, presence peak, biased asymmetric
 * clipping, DC blocker, output low-pass, level. updateModel turns the three controls into filter
 * and clipper settings plus the gain, bias, level and rest offset that both channels share and
 * both audio paths read. prepareModel sets only what depends on the sample rate alone, so
 * updateModel must also run before audio to design the input filter and the clipping shape. The
 * per-sample and block methods express the same chain and have to change together.
 */
#include "models/drive/TslRangemasterProcessor.h"

#include "dsp/AudioTaper.h"
#include "dsp/ClipperPairs.h"
#include "editor/PedalEditorFactory.h"
#include "framework/ModuleSupport.h"
#include "framework/ParameterMakers.h"

#include <algorithm>

namespace tsl
{
namespace
{
    // Input coupling corner of "Classic Treble", "Mid Body" and "Full Range".
    constexpr double inputHighPassHz[] = { 650.0, 320.0, 72.0 };
} // namespace

TslRangemasterProcessor::TslRangemasterProcessor()
    : PedalProcessorBase ("Tessel Rangemaster", createParameterLayout(), 1, "tsl://rangemaster", "Fuzz / Boost")
{
    // These ids must match the ones registered in createParameterLayout, because
    // getRawParameterValue returns a null pointer for an unknown id.
    boostValue = parameters.getRawParameterValue ("boost");
    hfeTempValue = parameters.getRawParameterValue ("hfe_temp");
    inCapValue = parameters.getRawParameterValue ("in_cap");
}

juce::AudioProcessorValueTreeState::ParameterLayout TslRangemasterProcessor::createParameterLayout()
{
    using namespace parameterMakers;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (knob ("boost", "Boost", 6.5f));
    layout.add (knob ("hfe_temp", "OC44 hFE / Temp", 5.0f));
    // The entry order is the index into inputHighPassHz, so a new voicing needs a cutoff at the
    // same position and a higher count in updateModel's choiceIndex call.
    layout.add (choice ("in_cap", "Voicing", { "Classic Treble", "Mid Body", "Full Range" }, 0));
    addCommonParameters (layout, 1);
    return layout;
}

EditorSpec TslRangemasterProcessor::describeEditor() const
{
    EditorSpec spec;
    spec.theme = parameterMakers::theme ("RANGEMASTER GE", "MULLARD OC44 GERMANIUM // TREBLE BOOSTER", "CIRCUIT 1965",
                                          { 0xff4a4f57, 0xff26292e, 0xffe0b24c, 0xfff2eee4, 0xffc9be9f, 0xff1a1918, 0xffe0b24c });
    spec.knobs = { { "boost", "BOOST", {} }, { "hfe_temp", "OC44 TEMP", {} } };
    spec.switches = { { "in_cap", "VOICING", false } };
    return spec;
}

juce::AudioProcessorEditor* TslRangemasterProcessor::createEditor()
{
    return ui::createPedalEditor (*this, describeEditor());
}

void TslRangemasterProcessor::prepareModel (double fs, double, int)
{
    for (auto& r : channels)
    {
        designPeak (r.presencePeak, fs, 2400.0, 0.75, 2.8);
        designOnePoleLowPass (r.outputLowPass, fs, 7800.0);
        r.transistor.reset();
        r.dc.setCutoff (3.4, fs);
        r.dc.clearState();
    }
}

void TslRangemasterProcessor::resetModel()
{
    for (auto& r : channels)
    {
        for (auto* f : { &r.inputHighPass, &r.presencePeak, &r.outputLowPass })
            f->clearState();
        r.transistor.reset();
        r.dc.clearState();
    }
}

void TslRangemasterProcessor::updateModel (double fs, double)
{
    const double b = audioTaper (knob01 (boostValue));
    const double h = knob01 (hfeTempValue);
    level = 0.18 + 3.6 * b;
    // For h from 0 to 1 the gain runs from 1.2 + 5.8 * 0.4 = 3.52 up to 7.0, while the bias below
    // runs from -0.16 to 0.16 and is zero at h = 0.5.
    gain = 1.2 + 5.8 * (0.4 + 0.6 * h);
    bias = (h - 0.5) * 0.32;

    const double coupling = inputHighPassHz[choiceIndex (inCapValue, 3)];
    // The two scales approach each other as h rises from 0 to 1 (1.15 to 0.97 here, 0.78 to 0.88
    // below), so the halves of the wave are shaped less unevenly.
    const double posScale = std::max (1.15 - 0.18 * h, 0.05);
    const double negScale = std::max (0.78 + 0.1 * h, 0.05);

    for (auto& r : channels)
    {
        designOnePoleHighPass (r.inputHighPass, fs, coupling);
        r.transistor.setShape (posScale, negScale);
    }

    // Depends on the new bias and the new shape, so it has to follow the loop. Both channels were
    // given the same shape, which lets channel 0 answer for both.
    restOffset = channels[0].transistor.shape (bias);
}

double TslRangemasterProcessor::processModelSample (int channel, double x)
{
    auto& r = channels[channel & 1];
    const double a = r.presencePeak.process (r.inputHighPass.process (x));
    // The bias joins after the gain, so the operating point does not scale with the gain.
    const double y = r.transistor.process (a * gain + bias) - restOffset;
    return r.outputLowPass.process (r.dc.process (y)) * level;
}

// The same chain in stages over chunks of the block, a stereo pair's two channels side by side
// in two lanes through every stage (a mono block runs its channel in both lanes of its one
// record): the input filters, the transistor stage over the chunk, the output filters.
void TslRangemasterProcessor::processModelBlock (double* const* io, int numChannels, int numSamples)
{
    auto& l = channels[0];
    auto& r = channels[numChannels > 1 ? 1 : 0];
    BiquadPair highPass (l.inputHighPass, r.inputHighPass), presence (l.presencePeak, r.presencePeak),
        lowPass (l.outputLowPass, r.outputLowPass);
    DcBlockerPair dc (l.dc, r.dc);
    AsymTanhAdaaPair transistor (l.transistor, r.transistor);

    forEachChunkPair (io, numChannels, numSamples, [&] (DoublePair* x, int n) {
        for (int k = 0; k < n; ++k)
            x[k] = presence.process (highPass.process (x[k])) * gain + bias;
        // Works in place on samples that are already amplified and biased. Finishing a stage for
        // the whole chunk first is possible because no later stage feeds an earlier one.
        transistor.processBlock (x, n);
        for (int k = 0; k < n; ++k)
            x[k] = sanitizeSample (lowPass.process (dc.process (x[k] - restOffset)) * level);
    });
}
} // namespace tsl
