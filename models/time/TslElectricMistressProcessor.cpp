#include "models/time/TslElectricMistressProcessor.h"

#include "editor/PedalEditorFactory.h"
#include "framework/ModuleSupport.h"
#include "framework/ParameterMakers.h"
#include "models/time/TimeParameters.h"

#include <algorithm>
#include <cmath>

namespace tsl
{
namespace
{
constexpr double colourCutoffHz = 3500.0;
constexpr double colourQ = 1.45;
}

TslElectricMistressProcessor::TslElectricMistressProcessor()
    : TimeEffectBase ("Tessel Electric Mistress", createParameterLayout(), "tsl://mistress", "Flanger")
{
    control.feedbackGain = 0.68f;
    control.limit = 1.05f;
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
    return matrixOn ? rangeMs : std::clamp (rangeMs + 0.65 * (bbdMs - sweep.shortEndMs), 0.8, 7.5);
}

void TslElectricMistressProcessor::prepareEffect (double fs, int)
{
    // The resonant low-pass peaks at Q / sqrt(1 - 1 / (4 Q^2)) (about 1.545) a little below its
    // cutoff, whatever the rate. Inside the feedback loop that peak would multiply Color and ring
    // on for ever near 3 kHz from Color 0.65 on, so the filter is scaled to a unity peak: Color
    // alone then sets the loop gain.
    const double peak = colourQ / std::sqrt (1.0 - 1.0 / (4.0 * colourQ * colourQ));
    for (auto& v : voices)
    {
        v.prepare (fs, 0.02, 1.2f);
        designLowPass (v.eq, fs, colourCutoffHz, colourQ);
        v.eq.b0 /= peak;
        v.eq.b1 /= peak;
        v.eq.b2 /= peak;
    }
    lfo.prepare (fs);
    control.prepare (fs, 0.05);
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
    control.feedbackGain = std::clamp (colorValue->load() * 0.01f, 0.0f, 0.94f);
    revision = choiceIndex (chipValue, 3);
    matrix = isOn (matrixValue);
    // The 1976 circuit runs about 1.5 dB quieter.
    levelGain = (levelValue->load() * 0.1f * 1.15f + 0.35f) * (revision == 0 ? 0.84f : 1.0f);
    control.stages = revision == 2 ? 1024.0 : 512.0;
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

double TslElectricMistressProcessor::effectTailSeconds() const
{
    // The longest delay of the current sweep, at the loop gain that Color sets (the colour filter
    // peaks at unity and the BBD filter stays below it), plus the filters' own ring.
    const bool matrixOn = isOn (matrixValue);
    const double longest = targetDelayMs (static_cast<double> (rangeValue->load()), sweep.longEndMs, matrixOn);
    const double gain = std::clamp (static_cast<double> (colorValue->load()) * 0.01, 0.0, 0.94);
    return feedbackTailSeconds (longest * 0.001, gain * FlangerVoice::loopPeakGain, 0.05);
}
} // namespace tsl
