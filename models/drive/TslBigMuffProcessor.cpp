/*
 * Models a fuzz pedal: a gained and high-passed input runs through two diode feedback clippers in
 * series, then an optional op-amp knee clipper, a blended tone stack and a soft output stage.
 * updateModel reads the parameters once and caches drive, tone blend, level, voicing and tone
 * bypass in members that both processing routes use. prepareModel sets what no control changes,
 * updateModel the rest, so both must come before audio. The block route splits the chain into
 * passes over the same buffer, and its constants must stay equal to those of the single-sample
 * route.
 */
#include "models/drive/TslBigMuffProcessor.h"

#include "dsp/AudioTaper.h"
#include "editor/PedalEditorFactory.h"
#include "framework/ModuleSupport.h"
#include "framework/ParameterMakers.h"

#include <algorithm>

namespace tsl
{
namespace
{
    // The three corner frequencies go to the filters, the factor scales the second clipper's
    // feedback value against the first's, and the flag inserts the knee clipper after both.
    struct EraVoicing
    {
        double inputHighPassHz;
        double toneLowPassHz;
        double toneHighPassHz;
        double stage2FeedbackFactor;
        bool opAmpClipping;
    };

    // The row order must match the "voicing" strings in createParameterLayout, because the choice
    // index selects the row directly.
    constexpr EraVoicing eraVoicings[] = {
        { 38.0, 380.0, 1650.0, 1.0, false },  // V1 Triangle (1969)
        { 55.0, 425.0, 1950.0, 1.15, false }, // V2 Ram's Head (1973)
        { 50.0, 415.0, 1850.0, 1.0, true },   // V4 Op-Amp IC (1978)
        { 24.0, 320.0, 1280.0, 1.0, false },  // Green Russian (1991)
    };

    // Taken from the table so that the limit given to choiceIndex grows with it; the strings in
    // the layout still have to be extended by hand.
    constexpr int numVoicings = static_cast<int> (std::size (eraVoicings));
} // namespace

TslBigMuffProcessor::TslBigMuffProcessor()
    : PedalProcessorBase ("Tessel Big Muff", createParameterLayout(), 1, "tsl://bigmuff", "Fuzz / Boost")
{
    // Each ID must be spelled as in the layout, since JUCE answers an unknown one with a null
    // pointer.
    volumeValue = parameters.getRawParameterValue ("volume");
    toneValue = parameters.getRawParameterValue ("tone");
    sustainValue = parameters.getRawParameterValue ("sustain");
    voicingValue = parameters.getRawParameterValue ("voicing");
    toneBypassValue = parameters.getRawParameterValue ("tone_bypass");
}

juce::AudioProcessorValueTreeState::ParameterLayout TslBigMuffProcessor::createParameterLayout()
{
    using namespace parameterMakers;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (knob ("volume", "Volume", 5.5f));
    layout.add (knob ("tone", "Tone", 5.0f));
    layout.add (knob ("sustain", "Sustain", 6.5f));
    // The default index 1 counts from zero and so selects the V2 row.
    layout.add (choice ("voicing", "Era Voicing",
                        { "V1 Triangle (1969)", "V2 Ram's Head (1973)", "V4 Op-Amp IC (1978)", "Green Russian (1991)" }, 1));
    layout.add (toggle ("tone_bypass", "Tone Bypass V3", false));
    addCommonParameters (layout, 1);
    return layout;
}

EditorSpec TslBigMuffProcessor::describeEditor() const
{
    EditorSpec spec;
    spec.theme = parameterMakers::theme ("BIG MUFF PI", "DUAL WDF STAGES // PASSIVE 1kHz SCOOP STACK", "CIRCUIT 1969",
                                          { 0xffd8d7d3, 0xffa9a8a3, 0xffc91e24, 0xff151517, 0xff4a181a, 0xff19191c, 0xfff2f2f2 });
    spec.knobs = { { "volume", "VOLUME", {} }, { "tone", "TONE", {} }, { "sustain", "SUSTAIN", {} } };
    spec.switches = { { "voicing", "ERA VOICING", false }, { "tone_bypass", "TONE BYPASS", true } };
    return spec;
}

juce::AudioProcessorEditor* TslBigMuffProcessor::createEditor()
{
    return ui::createPedalEditor (*this, describeEditor());
}

void TslBigMuffProcessor::prepareModel (double fs, double, int)
{
    for (auto& r : channels)
    {
        for (auto* stage : { &r.stage1, &r.stage2 })
        {
            // Both stages start from identical component and diode values. They differ later only
            // in the feedback value that updateModel gives each of them.
            stage->prepare (fs, 10000.0, 1.0e-7, 470000.0, 4.7e-10);
            stage->isat = 2.52e-9;
            stage->vt = 0.02585;
            stage->nPos = stage->nNeg = 1.8;
            stage->linear = false;
        }

        // This corner is the same in all four voicings, so it is designed once here. The input and
        // tone filters depend on the voicing and are designed in updateModel.
        designOnePoleHighPass (r.interStageHighPass, fs, 110.0);
        r.knee.setShape (0.58, 0.58, 0.045);
        r.dc.setCutoff (3.4, fs);
        r.dc.clearState();
        r.output.setShape (2.4, 2.2);
    }
}

void TslBigMuffProcessor::resetModel()
{
    for (auto& r : channels)
    {
        for (auto* f : { &r.inputHighPass, &r.interStageHighPass, &r.toneLowPass, &r.toneHighPass })
            f->clearState();
        r.stage1.reset();
        r.stage2.reset();
        r.knee.reset();
        r.dc.clearState();
        r.output.reset();
    }
}

void TslBigMuffProcessor::updateModel (double fs, double)
{
    // Sustain acts in two places: through drive as gain ahead of the first clipper, and through rs
    // as the feedback value of both clippers.
    const double s = audioTaper (knob01 (sustainValue));
    toneBlend = knob01 (toneValue);
    // The 0.06 offset keeps some output even with a taper value of 0; at 1 the level is 2.26, and
    // the final 0.72 brings that to about 1.63.
    level = 0.06 + 2.2 * audioTaper (knob01 (volumeValue));
    voicingIndex = choiceIndex (voicingValue, numVoicings);
    toneBypass = isOn (toneBypassValue);
    // With s from 0 to 1 this runs from 0.25 to 5.05. After the 0.45 in beforeStages the input
    // gain is about 0.11 to 2.27.
    drive = 0.25 + 4.8 * s;

    const auto& voicing = eraVoicings[voicingIndex];
    // Goes from 180000 at s = 0 to 600000 at s = 1. In the V2 voicing the second stage gets 1.15
    // times as much, so 690000 at the top.
    const double rs = 180000.0 + 420000.0 * s;

    for (auto& r : channels)
    {
        designOnePoleHighPass (r.inputHighPass, fs, voicing.inputHighPassHz);
        r.stage1.updateCoefficients (std::max (rs, 1000.0));
        r.stage2.updateCoefficients (std::max (voicing.stage2FeedbackFactor * rs, 1000.0));
        designOnePoleLowPass (r.toneLowPass, fs, voicing.toneLowPassHz);
        designOnePoleHighPass (r.toneHighPass, fs, voicing.toneHighPassHz);
    }
}

// The chain before the first clipping stage, between the two, and after the second; the stages
// themselves run between these.
inline double TslBigMuffProcessor::beforeStages (BigMuffChannel& r, double x) noexcept
{
    return r.inputHighPass.process (x) * drive * 0.45;
}

inline double TslBigMuffProcessor::betweenStages (BigMuffChannel& r, double b) noexcept
{
    return r.interStageHighPass.process (1.45 * b);
}

// The tone stack between the (optional) op-amp clipping and the output stage.
namespace
{
    // The tone stack, for one channel's records or a stereo pair's two-lane views. Unless
    // bypassed, both tone paths run on every sample so that turning the knob never starts a path
    // cold.
    template <typename Blocker, typename Filter, typename Sample>
    Sample toneStackOf (Blocker& dc, Filter& lowPass, Filter& highPass, Sample d, bool bypassed, double blend) noexcept
    {
        // The blocker runs with the tone stack bypassed too, so its history stays current when the
        // switch changes.
        const Sample e = dc.process (d);
        // The two constants multiply to about 0.998, so the blend passes at nearly its own level.
        // At blend 0.5 each path contributes about half, while bypass applies a flat gain of 1.85.
        return bypassed ? 1.85 * e : ((1.0 - blend) * lowPass.process (e) + blend * highPass.process (e)) * 0.335 * 2.98;
    }
} // namespace

inline double TslBigMuffProcessor::toneStack (BigMuffChannel& r, double d) noexcept
{
    return toneStackOf (r.dc, r.toneLowPass, r.toneHighPass, d, toneBypass, toneBlend);
}

double TslBigMuffProcessor::processModelSample (int channel, double x)
{
    auto& r = channels[channel & 1];
    // Read from the inside out: input filter and gain, first clipper, 1.45 gain with the
    // inter-stage high-pass, second clipper.
    double d = r.stage2.process (betweenStages (r, r.stage1.process (beforeStages (r, x))));
    if (eraVoicings[voicingIndex].opAmpClipping)
        d = 1.15 * r.knee.process (2.2 * d);
    return r.output.process (toneStack (r, d)) * level * 0.72;
}

// The same chain in stages over the block: through both clipping stages (a stereo pair's two
// channels side by side, together with the tone stack unless the op-amp clips between them), the
// op-amp clipping and the output stage each over the whole block.
void TslBigMuffProcessor::processModelBlock (double* const* io, int numChannels, int numSamples)
{
    // Copied once so that the passes below agree on where the tone stack runs: in the first pass
    // without op-amp clipping, in a pass of its own with it.
    const bool opAmpClipping = eraVoicings[voicingIndex].opAmpClipping;
    forEachSamplePairOf (io, numChannels, numSamples, [this, opAmpClipping] (int a, int b) {
        auto& l = channels[a];
        auto& r = channels[b];
        return [this, opAmpClipping, inputHighPass = BiquadPair (l.inputHighPass, r.inputHighPass), stage1 = DiodeFeedbackClipperPair (l.stage1, r.stage1),
                interStageHighPass = BiquadPair (l.interStageHighPass, r.interStageHighPass), stage2 = DiodeFeedbackClipperPair (l.stage2, r.stage2),
                dc = DcBlockerPair (l.dc, r.dc), lowPass = BiquadPair (l.toneLowPass, r.toneLowPass),
                highPass = BiquadPair (l.toneHighPass, r.toneHighPass)] (DoublePair x) mutable {
            const DoublePair b1 = stage1.process (inputHighPass.process (x) * drive * 0.45);
            const DoublePair d = stage2.process (interStageHighPass.process (1.45 * b1));
            // With op-amp clipping this pass stops at the knee's input gain of 2.2 and leaves the
            // tone stack to the later pass. The tone filters' views exist here in both cases but
            // process samples only in the other one.
            return opAmpClipping ? 2.2 * d : toneStackOf (dc, lowPass, highPass, d, toneBypass, toneBlend);
        };
    });
    if (opAmpClipping)
    {
        // The knee works in place on each channel's whole block, between the 2.2 gain already
        // applied and the 1.15 of the next pass.
        for (int c = 0; c < numChannels; ++c)
            channels[c & 1].knee.processBlock (io[c], numSamples);
        forEachSamplePairOf (io, numChannels, numSamples, [this] (int a, int b) {
            auto& l = channels[a];
            auto& r = channels[b];
            return [this, dc = DcBlockerPair (l.dc, r.dc), lowPass = BiquadPair (l.toneLowPass, r.toneLowPass),
                    highPass = BiquadPair (l.toneHighPass, r.toneHighPass)] (DoublePair d) mutable {
                return toneStackOf (dc, lowPass, highPass, 1.15 * d, toneBypass, toneBlend);
            };
        });
    }
    // Needs the finished tone stack output in io, which both branches above have left there.
    for (int c = 0; c < numChannels; ++c)
        channels[c & 1].output.processBlock (io[c], numSamples);
    // One callable handles single samples and the other stereo pairs. They hold the same formula
    // and must be changed together, or mono and stereo would differ in level.
    forEachSamplePair (
        io, numChannels, numSamples, [this] (int, double y) { return sanitizeSample (y * level * 0.72); },
        [this] (DoublePair y) { return sanitizeSample (y * level * 0.72); });
}

} // namespace tsl
