/*
 * Runs a distortion pedal model per channel: input filters, a booster, a gain stage into a knee
 * clipper, a DC blocker, a blend of low-pass and high-pass, then a voicing filter chosen by the
 * circuit version. prepareModel sets what depends on the sample rate alone, while updateModel
 * turns the parameters into gain, blend, level, knee shape and voicing, so it has to run before
 * audio does. The sample and block paths share the same channel records and apply the same stages
 * in the same order.
 */
#include "models/drive/TslDS1Processor.h"

#include "dsp/AudioTaper.h"
#include "editor/PedalEditorFactory.h"
#include "framework/ModuleSupport.h"
#include "framework/ParameterMakers.h"

namespace tsl
{
namespace
{
    enum class VoicingFilter { lowPass, highShelf, peak };

    struct DS1Era
    {
        double kneePos;
        double kneeNeg;
        double kneeWidth;
        VoicingFilter filter;
        double filterHz;
        // Used by the shelf and peak designs only; the low-pass takes no gain, so its row holds
        // 0.0.
        double filterDb;
        double filterQ;
        double levelFactor;
    };

    // Indexed by the "era" choice, so the rows must keep the order of that parameter's options,
    // and their number must match the 4 passed to choiceIndex. The last two rows have unequal
    // knees and so clip the two polarities at different heights.
    constexpr DS1Era eras[] = {
        { 0.66, 0.66, 0.055, VoicingFilter::lowPass, 5800.0, 0.0, 0.707, 1.15 },  // 1978 TA7136AP
        { 0.62, 0.62, 0.04, VoicingFilter::highShelf, 3200.0, 3.0, 0.707, 0.92 }, // 1994 Dual Op-Amp
        { 0.72, 0.68, 0.075, VoicingFilter::peak, 620.0, 5.2, 0.85, 1.25 },       // Waza Custom
        { 1.15, 0.72, 0.09, VoicingFilter::peak, 340.0, 5.8, 0.75, 1.45 },        // Keeley Ultra
    };

    void designVoicing (Biquad& f, double fs, const DS1Era& era) noexcept
    {
        switch (era.filter)
        {
            case VoicingFilter::lowPass: designLowPass (f, fs, era.filterHz, era.filterQ); break;
            case VoicingFilter::highShelf: designHighShelf (f, fs, era.filterHz, era.filterQ, era.filterDb); break;
            case VoicingFilter::peak: designPeak (f, fs, era.filterHz, era.filterQ, era.filterDb); break;
        }
    }
} // namespace

TslDS1Processor::TslDS1Processor()
    : PedalProcessorBase ("Tessel DS-1", createParameterLayout(), 1, "tsl://ds1", "Distortion")
{
    // The pointers are looked up by id once, which spares updateModel the string searches. Each id
    // must match one in createParameterLayout, since JUCE returns null for an unknown id.
    toneValue = parameters.getRawParameterValue ("tone");
    levelValue = parameters.getRawParameterValue ("level");
    distValue = parameters.getRawParameterValue ("dist");
    eraValue = parameters.getRawParameterValue ("era");
    comp12Value = parameters.getRawParameterValue ("comp12");
}

// Static because the constructor passes its result to the base class before this object's own
// members exist.
juce::AudioProcessorValueTreeState::ParameterLayout TslDS1Processor::createParameterLayout()
{
    using namespace parameterMakers;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (knob ("tone", "Tone", 4.5f));
    layout.add (knob ("level", "Level", 6.5f));
    layout.add (knob ("dist", "Dist", 6.0f));
    layout.add (choice ("era", "Circuit Version", { "1978 TA7136AP", "1994 Dual Op-Amp", "Waza Custom", "Keeley Ultra" }, 0));
    layout.add (toggle ("comp12", "+12dB Comp", true));
    addCommonParameters (layout, 1);
    return layout;
}

EditorSpec TslDS1Processor::describeEditor() const
{
    EditorSpec spec;
    spec.theme = parameterMakers::theme ("DS-1 DISTORTION", "HARD CLIP TO GROUND // SEESAW TONE (-12dB)", "CIRCUIT 1978",
                                          { 0xffe85d19, 0xffa63408, 0xffffb26b, 0xff14110f, 0xff3a1d0d, 0xff161618, 0xffff914d });
    spec.knobs = { { "tone", "TONE", {} }, { "level", "LEVEL", {} }, { "dist", "DIST", {} } };
    spec.switches = { { "era", "VERSION", false }, { "comp12", "+12dB COMP", true } };
    return spec;
}

juce::AudioProcessorEditor* TslDS1Processor::createEditor()
{
    return ui::createPedalEditor (*this, describeEditor());
}

void TslDS1Processor::prepareModel (double fs, double, int)
{
    for (auto& r : channels)
    {
        designOnePoleHighPass (r.inputHighPass, fs, 60.0);
        designHighShelf (r.boostShelf, fs, 1100.0, 0.707, 6.0);
        r.booster.setShape (1.8, 1.5);
        r.knee.reset();
        r.dc.setCutoff (3.4, fs);
        r.dc.clearState();
        designOnePoleLowPass (r.toneLowPass, fs, 240.0);
        designOnePoleHighPass (r.toneHighPass, fs, 1650.0);
        r.eraFilter.clearState();
    }
}

void TslDS1Processor::resetModel()
{
    for (auto& r : channels)
    {
        // A list of pointers, so that the loop clears the channel's own filters and not copies.
        for (auto* f : { &r.inputHighPass, &r.boostShelf, &r.toneLowPass, &r.toneHighPass, &r.eraFilter })
            f->clearState();
        r.booster.reset();
        r.knee.reset();
        r.dc.clearState();
    }
}

void TslDS1Processor::updateModel (double fs, double)
{
    const double d = audioTaper (knob01 (distValue));
    // Tone stays linear, without the audio taper, because it serves directly as a cross-fade
    // weight.
    const double t = knob01 (toneValue);
    const double v = audioTaper (knob01 (levelValue));
    const int eraIndex = choiceIndex (eraValue, 4);
    const auto& era = eras[eraIndex];
    const bool comp = isOn (comp12Value);

    // Runs from 3.5 at d = 0 to 61.5 at d = 1, so the signal is still amplified with Dist fully
    // down.
    gain = 3.5 + 58.0 * d;
    toneBlend = t;
    // The 0.1 keeps some output at v = 0. With the first era and the compensation on, level goes
    // from about 0.09 at v = 0 to about 3.01 at v = 1.
    level = (3.2 * v + 0.1) * 0.251 * (comp ? 3.16 : 1.0) * era.levelFactor;

    // A running section's state belongs to the shape of its own filter type: carried into a
    // filter of another type (low-pass into peak) it adds a burst of several times full level.
    // Starting the new type from rest avoids that; its own response then builds up smoothly.
    const bool typeChanged = voicingEra >= 0 && eras[voicingEra].filter != era.filter;
    // Must follow the comparison above, which needs the previous era. The initial -1 makes the
    // first update skip that comparison, and with it an index outside the table. Going from era 2
    // to 3 keeps the state, as both are peaks; 0 to 1 clears it.
    voicingEra = eraIndex;

    for (auto& r : channels)
    {
        r.knee.setShape (era.kneePos, era.kneeNeg, era.kneeWidth);
        if (typeChanged)
            r.eraFilter.clearState();
        designVoicing (r.eraFilter, fs, era);
    }
}

double TslDS1Processor::processModelSample (int channel, double x)
{
    // The mask keeps the index within the two records; even channel numbers use the first and odd
    // ones the second.
    auto& r = channels[channel & 1];
    const double a = r.boostShelf.process (r.inputHighPass.process (x)) * 1.9;
    const double b = r.booster.process (a);
    const double c = r.knee.process (b * gain);
    // Unequal knees give the clipped wave an offset, which the tone low-pass would let through, so
    // it is removed first.
    const double e = r.dc.process (c);
    // Both branches run at every blend setting, even when one has zero weight, so their states
    // stay current when Tone moves. A blend of 0.45 gives 0.55 of the low-pass and 0.45 of the
    // high-pass.
    const double m = (1.0 - toneBlend) * r.toneLowPass.process (e) + toneBlend * r.toneHighPass.process (e);
    return r.eraFilter.process (m) * level;
}

// The same chain in stages over the block: input filters, the booster over the whole block, the
// gain, the clipper over the whole block, the tone and voicing filters. A stereo pair's filters
// run both channels in two-lane registers.
void TslDS1Processor::processModelBlock (double* const* io, int numChannels, int numSamples)
{
    // Generic, so that one formula serves both single doubles and two-lane pairs; a change to the
    // input stage in processModelSample has to be repeated here.
    const auto input = [] (auto& highPass, auto& shelf, auto x) { return shelf.process (highPass.process (x)) * 1.9; };
    auto& [l, r] = channels;
    forEachSamplePair (
        io, numChannels, numSamples,
        [&] (int c, double x) {
            auto& ch = channels[c & 1];
            return input (ch.inputHighPass, ch.boostShelf, x);
        },
        [&, highPass = OnePolePair (l.inputHighPass, r.inputHighPass), shelf = BiquadPair (l.boostShelf, r.boostShelf)] (DoublePair x) mutable {
            return input (highPass, shelf, x);
        });
    // Works in place: io holds the filtered input before this loop and the boosted signal after
    // it, so the stages cannot be reordered.
    for (int c = 0; c < numChannels; ++c)
        channels[c & 1].booster.processBlock (io[c], numSamples);
    forEachSample (io, numChannels, numSamples, [this] (int, double b) { return b * gain; });
    for (int c = 0; c < numChannels; ++c)
        channels[c & 1].knee.processBlock (io[c], numSamples);

    const auto output = [this] (auto& dc, auto& lowPass, auto& highPass, auto& voicing, auto y) {
        const auto e = dc.process (y);
        const auto m = (1.0 - toneBlend) * lowPass.process (e) + toneBlend * highPass.process (e);
        return sanitizeSample (voicing.process (m) * level);
    };
    // The pair lambda is mutable because its captured filters advance their state with each
    // sample.
    forEachSamplePair (
        io, numChannels, numSamples,
        [&] (int c, double y) {
            auto& ch = channels[c & 1];
            return output (ch.dc, ch.toneLowPass, ch.toneHighPass, ch.eraFilter, y);
        },
        [&, dc = DcBlockerPair (l.dc, r.dc), lowPass = OnePolePair (l.toneLowPass, r.toneLowPass), highPass = OnePolePair (l.toneHighPass, r.toneHighPass),
         voicing = BiquadPair (l.eraFilter, r.eraFilter)] (DoublePair y) mutable { return output (dc, lowPass, highPass, voicing, y); });
}
} // namespace tsl
