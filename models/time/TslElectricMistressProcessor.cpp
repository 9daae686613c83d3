#include "models/time/TslElectricMistressProcessor.h"

#include "editor/PedalEditorFactory.h"
#include "framework/ModuleSupport.h"
#include "framework/ParameterMakers.h"
#include "models/time/TimeParameters.h"
#include "dsp/BbdClockCutoff.h"
#include "dsp/BbdFilter.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace tsl
{
namespace
{
constexpr double colourCutoffHz = 3500.0;
constexpr double colourQ = 1.45;
constexpr double maxColour = 0.94;
// Loop gain up to which Color acts exactly as the circuit's feedback gain, and the most that the
// top of the knob may reach.
constexpr double kneeLoopGain = 0.9;
constexpr double topLoopGain = 0.97;
// The line's delay stays within these ends, and the revisions' chips have these stage counts.
constexpr double shortestDelayMs = 0.8, longestDelayMs = 7.5;
constexpr double fewestStages = 512.0, mostStages = 1024.0;

// Largest gain once round the feedback loop per unit of Color, at rate fs: the colour low-pass
// (which peaks about 1.55 times a little below its cutoff), the reconstruction filter at any
// cutoff that the sweep or the revisions can give it, and the feedback's DC blocker. Scanned on
// a fine grid, since near the top of the band the rate bends every one of them.
double colourLoopPeak (double fs)
{
    Biquad colour;
    designLowPass (colour, fs, colourCutoffHz, colourQ);
    const double lowestCutoff = bbdClockCutoff (fewestStages, longestDelayMs * 0.001, FlangerVoice::bbdCutoffFactor);
    const double highestCutoff = bbdClockCutoff (mostStages, shortestDelayMs * 0.001, FlangerVoice::bbdCutoffFactor);
    constexpr int cutoffSteps = 8, frequencySteps = 600;
    double peak = 0.0;
    for (int i = 0; i <= cutoffSteps; ++i)
    {
        BbdFilter bbd;
        bbd.prepare (fs);
        bbd.setCutoff (lowestCutoff + (highestCutoff - lowestCutoff) * i / cutoffSteps, FlangerVoice::bbdQ);
        for (int k = 0; k <= frequencySteps; ++k)
        {
            const double f = 20.0 * std::pow (0.4999 * bbd.sampleRate / 20.0, static_cast<double> (k) / frequencySteps);
            const auto z = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * f / bbd.sampleRate);
            const double dcBlocker = std::abs ((1.0 - z) / (1.0 - static_cast<double> (FlangerVoice::feedbackDcPole) * z));
            peak = std::max (peak, colour.magnitudeAt (f, bbd.sampleRate) * bbd.magnitudeAt (f) * dcBlocker);
        }
    }
    return peak;
}
} // namespace

TslElectricMistressProcessor::TslElectricMistressProcessor()
    : TimeEffectBase ("Tessel Electric Mistress", createParameterLayout(), "tsl://mistress", "Flanger")
{
    control.feedbackGain = 0.68f;
    control.limit = 1.05f;
    loopPeakPerColour = colourLoopPeak (48000.0);
    rateValue = parameters.getRawParameterValue ("rate");
    rangeValue = parameters.getRawParameterValue ("range");
    colorValue = parameters.getRawParameterValue ("color");
    levelValue = parameters.getRawParameterValue ("level");
    chipValue = parameters.getRawParameterValue ("chip");
    matrixValue = parameters.getRawParameterValue ("matrix");
}

juce::AudioProcessorValueTreeState::ParameterLayout TslElectricMistressProcessor::createParameterLayout()
{
    using namespace parameterMakers;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (ranged ("rate", "Rate", 0.05f, 6.5f, 0.01f, 0.4f, 0.35f));
    layout.add (ranged ("range", "Range", 0.8f, 7.5f, 0.05f, 0.5f, 1.2f));
    layout.add (ranged ("color", "Color", 0.0f, 94.0f, 0.5f, 1.0f, 68.0f));
    layout.add (ranged ("level", "Level", 0.0f, 10.0f, 0.05f, 1.0f, 6.0f));
    layout.add (choice ("chip", "Revision",
                        juce::StringArray { "V1 1976 (SAD1024)", "Deluxe 1978 (SAD1024)", "Reissue (MN3007)" }, 1));
    layout.add (toggle ("matrix", "Filter Matrix", false));
    addCommonParameters (layout, 50.0f);
    return layout;
}

EditorSpec TslElectricMistressProcessor::describeEditor() const
{
    EditorSpec spec;
    spec.theme = timeParameters::theme ("ELECTRIC MISTRESS", "SAD1024 (0.8-7.5ms) // 3.5kHz COLOR // FILTER MATRIX",
                                        "CIRCUIT 1976/78");
    spec.knobs = { { "rate", "RATE", " Hz" }, { "range", "RANGE", " ms" }, { "color", "COLOR", "%" }, { "level", "LEVEL", {} } };
    spec.switches = { { "chip", "REVISION", false }, { "matrix", "FILTER MATRIX", true } };
    return spec;
}

juce::AudioProcessorEditor* TslElectricMistressProcessor::createEditor()
{
    return ui::createPedalEditor (*this, describeEditor());
}

double TslElectricMistressProcessor::targetDelayMs (double rangeMs, double bbdMs, bool matrixOn) noexcept
{
    // Range is the short end; the sweep climbs 0.65 of the BBD's travel above it.
    return matrixOn ? rangeMs : std::clamp (rangeMs + 0.65 * (bbdMs - sweep.shortEndMs), shortestDelayMs, longestDelayMs);
}

void TslElectricMistressProcessor::prepareEffect (double fs, int)
{
    for (auto& v : voices)
    {
        v.prepare (fs, 0.02, 1.2f);
        designLowPass (v.eq, fs, colourCutoffHz, colourQ);
    }
    lfo.prepare (fs);
    control.prepare (fs, 0.05);
    loopPeakPerColour = colourLoopPeak (fs);
}

void TslElectricMistressProcessor::resetEffect()
{
    for (auto& v : voices)
        v.reset();
}

void TslElectricMistressProcessor::updateEffect (double)
{
    rate = static_cast<double> (rateValue->load());
    range = static_cast<double> (rangeValue->load());
    control.feedbackGain = static_cast<float> (feedbackForColour (colorValue->load()));
    revision = choiceIndex (chipValue, 3);
    matrix = isOn (matrixValue);
    // The 1976 circuit runs about 1.5 dB quieter.
    levelGain = (levelValue->load() * 0.1f * 1.15f + 0.35f) * (revision == 0 ? 0.84f : 1.0f);
    control.stages = revision == 2 ? mostStages : fewestStages;
}

void TslElectricMistressProcessor::processEffectSample (float& left, float& right)
{
    const double phase = lfo.advance (rate);
    float* io[2] = { &left, &right };
    const float x[2] = { left, right };

    for (int c = 0; c < 2; ++c)
    {
        auto& v = voices[c];
        const double target = targetDelayMs (range, sweep.bbdDelayMs (phase, c, control.stages), matrix);
        *io[c] = v.step (
            x[c], target, control,
            [&v] (float in, float feedback) { return in + static_cast<float> (v.eq.process (static_cast<double> (feedback))); },
            [this] (double y) {
                const auto wet = static_cast<float> (y);
                return FlangerOutput { wet * levelGain, wet };
            });
    }
}

double TslElectricMistressProcessor::feedbackForColour (float colourPercent) const noexcept
{
    // The colour low-pass's resonance multiplies Color inside the loop, which would pass unity from
    // about Color 65 on and ring for ever near 3 kHz. Up to a loop gain of 0.9 Color is the
    // circuit's feedback gain exactly; above that its loop gain keeps rising, with the same slope
    // at the knee and ever more slowly, to 0.97 at the top of the knob: the excess e over the knee
    // becomes s e / (s + e), s chosen so that the top lands there.
    const double colour = std::clamp (colourPercent * 0.01f, 0.0f, static_cast<float> (maxColour));
    const double excess = colour * loopPeakPerColour - kneeLoopGain;
    const double excessAtTop = maxColour * loopPeakPerColour - kneeLoopGain;
    const double room = topLoopGain - kneeLoopGain;
    if (! (excess > 0.0) || excessAtTop <= room)
        return colour;
    const double scale = room * excessAtTop / (excessAtTop - room);
    return (kneeLoopGain + scale * excess / (scale + excess)) / loopPeakPerColour;
}

double TslElectricMistressProcessor::effectTailSeconds() const
{
    // The longest delay of the current sweep, at the loop's largest gain (Color with the colour
    // low-pass, the reconstruction filter and the DC blocker at their peak), plus the filters'
    // own ring.
    const bool matrixOn = isOn (matrixValue);
    const double longest = targetDelayMs (static_cast<double> (rangeValue->load()), sweep.longEndMs, matrixOn);
    const double loopGain = feedbackForColour (colorValue->load()) * loopPeakPerColour;
    return feedbackTailSeconds (longest * 0.001, loopGain, 0.05);
}
} // namespace tsl
