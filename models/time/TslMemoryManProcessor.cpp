/*
 * Produces a stereo echo with a modulated delay time. updateEffect converts the controls into
 * gains, rates and filter cutoffs, while processEffectSample glides towards the delay setting and
 * sweeps around it. Each channel reads its echo, sends that out as the wet signal, then writes the
 * clipped input plus the fed-back echo to its own line. The two channels share the glide and the
 * modulation phase, but no audio passes between them.
 */
#include "models/time/TslMemoryManProcessor.h"

#include "dsp/BbdClockCutoff.h"
#include "editor/PedalEditorFactory.h"
#include "framework/ModuleSupport.h"
#include "framework/ParameterMakers.h"
#include "models/time/TimeParameters.h"

#include <algorithm>
#include <cmath>

namespace tsl
{
TslMemoryManProcessor::TslMemoryManProcessor()
    : TimeEffectBase ("Tessel Memory Man", createParameterLayout(), "tsl://memoryman", "Delay / Echo")
{
    delayValue = parameters.getRawParameterValue ("delay_ms");
    feedbackValue = parameters.getRawParameterValue ("feedback");
    levelValue = parameters.getRawParameterValue ("level");
    modDepthValue = parameters.getRawParameterValue ("mod_depth");
    modRateValue = parameters.getRawParameterValue ("mod_rate");
    chipValue = parameters.getRawParameterValue ("chip");
    modTypeValue = parameters.getRawParameterValue ("mod_type");
    killDryValue = parameters.getRawParameterValue ("kill_dry");
}

juce::AudioProcessorValueTreeState::ParameterLayout TslMemoryManProcessor::createParameterLayout()
{
    using namespace parameterMakers;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (ranged ("delay_ms", "Delay", 30.0f, 550.0f, 0.5f, 0.5f, 310.0f));
    // The range runs past 100 so that repeats can hold or build up; the tanh ahead of the write
    // bounds what goes back into the line.
    layout.add (ranged ("feedback", "Feedback", 0.0f, 102.0f, 0.5f, 1.0f, 45.0f));
    layout.add (knob ("level", "Preamp Level", 4.5f));
    layout.add (ranged ("mod_depth", "Mod Depth", 0.0f, 100.0f, 0.5f, 1.0f, 35.0f));
    layout.add (ranged ("mod_rate", "Mod Rate", 0.15f, 5.5f, 0.01f, 0.45f, 0.65f));
    layout.add (choice ("chip", "BBD Chip", juce::StringArray { "2x MN3005 (Warm)", "4x MN3008 (Bright 24V)" }, 0));
    layout.add (choice ("mod_type", "Modulation", juce::StringArray { "Chorus", "Vibrato" }, 0));
    layout.add (toggle ("kill_dry", "Kill-Dry", false));
    addCommonParameters (layout, 42.0f);
    return layout;
}

EditorSpec TslMemoryManProcessor::describeEditor() const
{
    EditorSpec spec;
    spec.theme = timeParameters::theme ("MEMORY MAN BBD", "24V BBD 2xMN3005 / 4xMN3008 // NE570 // CHORUS-VIB", "CIRCUIT 1978");
    spec.knobs = { { "delay_ms", "DELAY", " ms" }, { "feedback", "FEEDBACK", "%" }, { "level", "LEVEL", {} },
                   { "mod_depth", "MOD DEPTH", "%" }, { "mod_rate", "MOD RATE", " Hz" } };
    spec.switches = { { "chip", "BBD CHIP", false }, { "mod_type", "MOD MODE", false }, { "kill_dry", "KILL-DRY", true } };
    return spec;
}

juce::AudioProcessorEditor* TslMemoryManProcessor::createEditor()
{
    return ui::createPedalEditor (*this, describeEditor());
}

void TslMemoryManProcessor::prepareEffect (double fs, int)
{
    for (auto& ch : channels)
    {
        ch.bbd.prepare (fs, 0.7, 6.0);
        ch.saturator.setShape (1.65, 1.45);
    }
    modulation.prepare (fs);
    // The glide starts from the knob's default, so with another setting the delay slides there
    // over the first samples.
    smoothedDelayMs = 310.0;
}

// The glide and the modulation phase also carry on, so a reset does not make the delay time jump.
void TslMemoryManProcessor::resetEffect()
{
    // The preamp clipper's history stays: it holds no echo.
    for (auto& ch : channels)
        ch.bbd.reset();
}

void TslMemoryManProcessor::updateEffect (double)
{
    delaySettingMs = static_cast<double> (delayValue->load());
    feedback = juce::jlimit (0.0, 1.02, static_cast<double> (feedbackValue->load()) * 0.01);
    // The makeup below takes back part of this gain. Level 4.5 gives 2.08 and a makeup of 1 /
    // 1.3456 = 0.743, about 1.55 together before clipping; at level 0 both are 1.
    levelGain = static_cast<double> (levelValue->load()) * 2.4 * 0.1 + 1.0;
    preampMakeup = 1.0 / (levelGain * 0.32 + 0.68);
    modDepth = static_cast<double> (modDepthValue->load()) * 0.01;
    modRate = static_cast<double> (modRateValue->load());
    vibrato = isOn (modTypeValue);
    killDry = isOn (killDryValue);

    // The filters follow the delay setting (the clock the chips are being set to), not the glide.
    const bool bright = isOn (chipValue);
    // Worked out once, because both channels run at the same clock setting.
    const double cutoff = bbdClockCutoff (4096.0, delaySettingMs * 0.001, bright ? 0.44 : 0.36);
    for (auto& ch : channels)
        ch.bbd.setCutoffs (cutoff, bright ? 0.85 : 0.96, 1.08 * cutoff, 0.88);
}

double TslMemoryManProcessor::effectTailSeconds() const
{
    // Reads the knobs directly, so the result does not wait for updateEffect. The feedback limits
    // must match the ones used there.
    const double delaySeconds = static_cast<double> (delayValue->load()) * 0.001;
    const double loopGain = juce::jlimit (0.0, 1.02, static_cast<double> (feedbackValue->load()) * 0.01);
    // Half a second on top for the glide, the modulation's reach and the filters' ring.
    return feedbackTailSeconds (delaySeconds, loopGain, 0.5);
}

void TslMemoryManProcessor::processEffectSample (float& left, float& right)
{
    // Moves 0.15 percent of the remaining distance per sample, a time constant of about 667
    // samples or 14 ms at 48 kHz. A turn of the knob therefore bends the pitch instead of
    // clicking.
    smoothedDelayMs += (delaySettingMs - smoothedDelayMs) * 0.0015;
    const double phase = modulation.advance (vibrato ? modRate * 2.2 : modRate);
    // At the default depth of 35 percent the triangle is scaled by 1.12 ms for chorus and 2.17 ms
    // for vibrato.
    const double excursionMs = (vibrato ? 6.2 : 3.2) * modDepth;
    float* io[2] = { &left, &right };

    for (int c = 0; c < 2; ++c)
    {
        auto& ch = channels[c];

        // The offset is 0 for the left and half a cycle for the right, so one side's delay
        // lengthens while the other's shortens.
        const double tri = triangleWave (shiftedPhase (phase, 0.5 * c));

        // Read before the write: delay d returns the input of d samples ago.
        const double d = std::max (8.0, (smoothedDelayMs + excursionMs * tri) * 0.001 * sampleRate);
        // The floor of 8 samples is a backstop: even 30 ms less the full 6.2 ms is 23.8 ms, 1142
        // samples at 48 kHz.
        const double e = ch.bbd.read (static_cast<float> (d));

        // The input has to be saved before the echo takes its place in the same variable.
        const double x = static_cast<double> (*io[c]);
        *io[c] = static_cast<float> (e);

        const double k = ch.saturator.process (x * levelGain);
        // Dividing by the same 1.15 leaves quiet signals at unity gain and caps the written value
        // at 1 / 1.15, about 0.87, however high the feedback is set.
        const double w = std::tanh ((k * preampMakeup + e * feedback * ch.bbd.feedbackScale) * 1.15) / 1.15;
        ch.bbd.write (w);
    }
}
} // namespace tsl
