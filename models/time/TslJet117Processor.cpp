/*
 * Runs a stereo flanger whose delay sweeps under one shared oscillator. updateEffect turns the
 * knobs and switches into settings, stage count and feedback gain. For each sample,
 * processEffectSample advances the phase once, asks targetDelayMs for each channel's delay and
 * hands it to that channel's voice, which calls back for the input saturation and the output peak.
 * The voices need prepareEffect first, since the peak is designed there. effectTailSeconds uses
 * the same two helpers as the audio path, so both agree on the delay and regeneration.
 */
#include "models/time/TslJet117Processor.h"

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
constexpr double punchHz = 490.0;
constexpr double punchQ = 0.9;
constexpr double punchDb = 4.2;
} // namespace

TslJet117Processor::TslJet117Processor()
    : TimeEffectBase ("Tessel Jet 117", createParameterLayout(), "tsl://jet117", "Flanger")
{
    // updateEffect overwrites the feedback gain and the stage count; no other line here sets the
    // limit, so it is fixed at this point.
    control.feedbackGain = 0.8f;
    control.limit = 1.0f;
    control.stages = 1024.0;
    // The base class has already built the parameters from the layout, so these lookups must use
    // exactly the IDs given there: an unknown ID yields a null pointer.
    manualValue = parameters.getRawParameterValue ("manual");
    widthValue = parameters.getRawParameterValue ("width");
    speedValue = parameters.getRawParameterValue ("speed");
    regenValue = parameters.getRawParameterValue ("regen");
    chipValue = parameters.getRawParameterValue ("chip");
    qorValue = parameters.getRawParameterValue ("qor");
}

juce::AudioProcessorValueTreeState::ParameterLayout TslJet117Processor::createParameterLayout()
{
    using namespace parameterMakers;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (ranged ("manual", "Manual", 0.5f, 12.0f, 0.05f, 0.45f, 0.7f));
    layout.add (ranged ("width", "Width", 0.0f, 100.0f, 0.5f, 1.0f, 80.0f));
    layout.add (ranged ("speed", "Speed", 0.05f, 7.0f, 0.01f, 0.4f, 0.28f));
    layout.add (ranged ("regen", "Regen", 0.0f, 95.0f, 0.5f, 1.0f, 80.0f));
    layout.add (choice ("chip", "BBD Chip", juce::StringArray { "SAD1024 (1979 AC)", "MN3007 (M117R 18V)" }, 1));
    layout.add (toggle ("qor", "QOR Unchained", false));
    addCommonParameters (layout, 50.0f);
    return layout;
}

EditorSpec TslJet117Processor::describeEditor() const
{
    EditorSpec spec;
    spec.theme = timeParameters::theme ("JET 117 (MXR / QOR)", "JET-ENGINE (0.5-12ms) // 490Hz PUNCH // QOR UNCHAINED",
                                        "CIRCUIT 1979");
    spec.knobs = { { "manual", "MANUAL", " ms" }, { "width", "WIDTH", "%" }, { "speed", "SPEED", " Hz" }, { "regen", "REGEN", "%" } };
    spec.switches = { { "chip", "BBD CHIP", false }, { "qor", "QOR UNCHAINED", true } };
    return spec;
}

juce::AudioProcessorEditor* TslJet117Processor::createEditor()
{
    return ui::createPedalEditor (*this, describeEditor());
}

// Percentages become fractions, so Regen 80 gives 0.8, capped at 0.95 to keep the loop below
// unity. Unchained returns the fixed settings without reading a knob.
TslJet117Processor::Settings TslJet117Processor::readSettings (const std::atomic<float>* speed, const std::atomic<float>* manual,
                                                               const std::atomic<float>* width, const std::atomic<float>* regen,
                                                               bool unchained) noexcept
{
    if (unchained)
        return unchainedSettings;
    return { static_cast<double> (speed->load()), static_cast<double> (manual->load()),
             static_cast<double> (width->load()) * 0.01, std::clamp (regen->load() * 0.01f, 0.0f, 0.95f) };
}

double TslJet117Processor::targetDelayMs (double manualMs, double widthAmount, double bbdMs) noexcept
{
    // At (almost) zero width the sweep is out of the path: a plain static flange at Manual.
    if (widthAmount < 0.005)
        return std::clamp (manualMs, 0.4, 12.0);
    // Manual is the delay at the sweep's short end and Width scales the travel above it. With
    // Manual 0.7 ms, Width 0.8 and the sweep at 12 ms this gives 0.7 + 0.8 x 11.5 = 9.9 ms; higher
    // Manual settings run into the 12 ms ceiling.
    return std::clamp (manualMs + widthAmount * (bbdMs - sweep.shortEndMs), 0.4, 12.0);
}

void TslJet117Processor::prepareEffect (double fs, int)
{
    for (auto& v : voices)
    {
        v.prepare (fs, 0.02, 0.6f);
        // No control moves the peak, so it needs designing only when the sample rate is set.
        designPeak (v.eq, fs, punchHz, punchQ, punchDb);
    }
    lfo.prepare (fs);
    control.prepare (fs, 0.055);
}

void TslJet117Processor::resetEffect()
{
    // The oscillator is left alone, so the sweep carries on from its current phase.
    for (auto& v : voices)
        v.reset();
}

void TslJet117Processor::updateEffect (double)
{
    control.stages = isOn (chipValue) ? 1024.0 : 512.0;
    settings = readSettings (speedValue, manualValue, widthValue, regenValue, isOn (qorValue));
    control.feedbackGain = settings.regen;
}

void TslJet117Processor::processEffectSample (float& left, float& right)
{
    // Advanced once for both channels; inside the loop the sweep would run at twice the set speed.
    // The channel index goes to the sweep instead.
    const double phase = lfo.advance (settings.speed);
    float* io[2] = { &left, &right };
    const float x[2] = { left, right };

    for (int c = 0; c < 2; ++c)
    {
        auto& v = voices[c];
        const double target = targetDelayMs (settings.manual, settings.width, sweep.bbdDelayMs (phase, c, control.stages));
        *io[c] = v.step (
            x[c], target, control,
            // Divided by 1.15 rather than 1.28: small signals enter the line about 0.9 dB hot.
            [] (float in, float feedback) { return fastTanh (1.28f * in) / 1.15f + feedback; },
            // The punch peak shapes only what goes out: fed back as well, its +4.2 dB at 490 Hz
            // would lift the loop above unity there from Regen 0.62 on and ring for ever. The
            // feedback takes the line's output before the peak, so Regen alone sets the loop.
            [&v] (double y) {
                return FlangerOutput { static_cast<float> (v.eq.process (y)), static_cast<float> (y) };
            });
    }
}

double TslJet117Processor::effectTailSeconds() const
{
    // Reads the parameters afresh instead of the stored settings, so the answer does not depend on
    // updateEffect having run. The long end of the sweep gives the slowest trip round the loop.
    const auto s = readSettings (speedValue, manualValue, widthValue, regenValue, isOn (qorValue));
    const double longest = targetDelayMs (s.manual, s.width, sweep.longEndMs);
    return feedbackTailSeconds (longest * 0.001, static_cast<double> (s.regen) * FlangerVoice::loopPeakGain, 0.05);
}
} // namespace tsl
