/*
 * Runs a stereo flanger in which one LFO drives two FlangerVoice objects, one for each channel.
 * updateEffect turns the parameter atomics into plain members and the shared FlangerControl, and
 * processEffectSample works from those, computing a target delay for each channel and passing the
 * voice a compressor for its input and an expander for its output. The parameter IDs link
 * createParameterLayout, the constructor and describeEditor, so a renamed ID has to change in all
 * three.
 */
#include "models/time/TslADAFlangerProcessor.h"

#include "editor/PedalEditorFactory.h"
#include "framework/ModuleSupport.h"
#include "framework/ParameterMakers.h"
#include "models/time/TimeParameters.h"

#include <algorithm>
#include <cmath>

namespace tsl
{
TslADAFlangerProcessor::TslADAFlangerProcessor()
    : TimeEffectBase ("Tessel A/DA Flanger", createParameterLayout(), "tsl://adaflanger", "Flanger")
{
    // These starting values agree with the layout's defaults: Enhance at 80 % with Harmonics on
    // its second choice gives -0.8, and Threshold starts at 0.75.
    control.feedbackGain = -0.8f;
    control.limit = 0.75f;
    // JUCE returns null for an unknown ID, and updateEffect loads through these pointers directly,
    // so each string must match one in the layout.
    manualValue = parameters.getRawParameterValue ("manual");
    widthValue = parameters.getRawParameterValue ("width");
    rateValue = parameters.getRawParameterValue ("rate");
    enhanceValue = parameters.getRawParameterValue ("enhance");
    thresholdValue = parameters.getRawParameterValue ("threshold");
    harmonicsValue = parameters.getRawParameterValue ("harmonics");
    chipValue = parameters.getRawParameterValue ("chip");
}

// Static because the base class constructor needs the layout before this class's own members
// exist.
juce::AudioProcessorValueTreeState::ParameterLayout TslADAFlangerProcessor::createParameterLayout()
{
    using namespace parameterMakers;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (ranged ("manual", "Manual", 0.4f, 16.0f, 0.05f, 0.42f, 0.8f));
    layout.add (ranged ("width", "Width", 0.0f, 100.0f, 0.5f, 1.0f, 85.0f));
    layout.add (ranged ("rate", "Rate", 0.05f, 8.0f, 0.01f, 0.4f, 0.5f));
    layout.add (ranged ("enhance", "Enhance", 0.0f, 95.0f, 0.5f, 1.0f, 80.0f));
    layout.add (ranged ("threshold", "Threshold", 0.15f, 1.4f, 0.01f, 1.0f, 0.75f));
    layout.add (choice ("harmonics", "Harmonics", juce::StringArray { "Even (+)", "Odd (- Hollow)" }, 1));
    layout.add (choice ("chip", "BBD Chip", juce::StringArray { "SAD1024A (1977)", "MN3007 (PBF 18V)" }, 0));
    addCommonParameters (layout, 50.0f);
    return layout;
}

EditorSpec TslADAFlangerProcessor::describeEditor() const
{
    EditorSpec spec;
    spec.theme = timeParameters::theme ("A/DA STUDIO FLANGER", "35:1 BBD SWEEP (0.4-16ms) // EVEN/ODD // THRESHOLD",
                                        "CIRCUIT 1977");
    spec.knobs = { { "manual", "MANUAL", " ms" }, { "width", "WIDTH", "%" }, { "rate", "RATE", " Hz" },
                   { "enhance", "ENHANCE", "%" }, { "threshold", "THRESHOLD", {} } };
    spec.switches = { { "harmonics", "PHASE", false }, { "chip", "BBD CHIP", false } };
    return spec;
}

juce::AudioProcessorEditor* TslADAFlangerProcessor::createEditor()
{
    return ui::createPedalEditor (*this, describeEditor());
}

// With Manual at 0.8 ms, Width at 0.85 and the BBD at its 16 ms end, the result is 0.8 + 0.85 *
// 15.6 = 14.06 ms. A high Manual with full Width would pass 16 ms, so the sweep flattens at the
// clamp there.
double TslADAFlangerProcessor::targetDelayMs (double manualMs, double widthAmount, double bbdMs) noexcept
{
    // Manual is the short end; Width sets how much of the BBD's travel the sweep climbs above it.
    return std::clamp (manualMs + widthAmount * (bbdMs - sweep.shortEndMs), 0.4, 16.0);
}

void TslADAFlangerProcessor::prepareEffect (double fs, int)
{
    for (auto& v : voices)
        v.prepare (fs, 0.025, 0.8f);
    lfo.prepare (fs);
    control.prepare (fs, 0.055);
}

void TslADAFlangerProcessor::resetEffect()
{
    // The LFO is not touched, so the sweep carries on from its current phase after a reset.
    for (auto& v : voices)
        v.reset();
}

void TslADAFlangerProcessor::updateEffect (double)
{
    manual = static_cast<double> (manualValue->load());
    width = static_cast<double> (widthValue->load()) * 0.01;
    rate = static_cast<double> (rateValue->load());
    const float enhance = std::clamp (enhanceValue->load() * 0.01f, 0.0f, 0.95f);
    // Harmonics changes just the sign: Enhance at 80 gives 0.8 for Even and -0.8 for Odd. The 0.95
    // ceiling keeps the magnitude below one.
    control.feedbackGain = isOn (harmonicsValue) ? -enhance : enhance;
    control.limit = std::clamp (thresholdValue->load(), 0.15f, 1.4f);
    control.stages = isOn (chipValue) ? 1024.0 : 512.0;
}

void TslADAFlangerProcessor::processEffectSample (float& left, float& right)
{
    // Advanced once per sample, outside the channel loop; a step for each channel would double the
    // rate. The channels differ through the index given to bbdDelayMs.
    const double phase = lfo.advance (rate);
    float* io[2] = { &left, &right };
    const float x[2] = { left, right };

    for (int c = 0; c < 2; ++c)
    {
        auto& v = voices[c];
        const double target = targetDelayMs (manual, width, sweep.bbdDelayMs (phase, c, control.stages));
        *io[c] = v.step (
            x[c], target, control,
            [&v] (float in, float feedback) {
                // Feedback joins the input before compression, so the compander acts on their sum.
                return static_cast<float> (v.compander.compress (static_cast<double> (feedback) + static_cast<double> (in)));
            },
            [&v] (double y) {
                const auto wet = static_cast<float> (v.compander.expand (y));
                return FlangerOutput { wet, wet };
            });
    }
}

double TslADAFlangerProcessor::effectTailSeconds() const
{
    // The compander's pair never gains (unity between its bounds, less at the extremes), so
    // Enhance through the BBD filter and DC blocker is the loop's largest gain.
    const double longest = targetDelayMs (static_cast<double> (manualValue->load()),
                                          static_cast<double> (widthValue->load()) * 0.01, sweep.longEndMs);
    // The sign set by Harmonics is left out, as decay depends on the loop gain's magnitude alone.
    const double gain = std::clamp (static_cast<double> (enhanceValue->load()) * 0.01, 0.0, 0.95);
    return feedbackTailSeconds (longest * 0.001, gain * FlangerVoice::loopPeakGain, 0.05);
}
} // namespace tsl
