/*
 * Runs a stereo echo in which each channel's delay line feeds back on itself through a tanh
 * limiter. updateEffect() turns the raw parameter values into a target delay, gains and filter
 * cutoffs. processEffectSample() then glides towards that target, reads the line, outputs the echo
 * alone and writes input plus feedback back. Both channels share one glide and one set of gains.
 * effectTailSeconds() derives its figures from the parameters again, so its limits have to stay
 * equal to those in updateEffect().
 */
#include "models/time/TslDM2Processor.h"

#include "dsp/BbdClockCutoff.h"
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
    struct Generation
    {
        double longestDelayMs;
        double headroom;
        double clockFactor;
        double writeQ;
    };

    // Rows are indexed by the "gen" choice, so their order has to match the labels in
    // createParameterLayout(), and the count has to match the 4 given to choiceIndex().
    constexpr Generation generations[] = {
        { 500.0, 0.85, 0.28, 1.05 }, // DM-1, Reticon CCD
        { 320.0, 1.08, 0.36, 0.92 }, // DM-2 v1, MN3005
        { 320.0, 0.72, 0.36, 0.92 }, // DM-2 v2, MN3205
        { 320.0, 1.08, 0.44, 0.92 }, // DM-3, bright MN3205
    };
} // namespace

TslDM2Processor::TslDM2Processor()
    : TimeEffectBase ("Tessel DM-2 Delay", createParameterLayout(), "tsl://dm2", "Delay / Echo")
{
    // The ids have to match createParameterLayout(): an unknown id yields a null pointer, which
    // updateEffect() would then load through.
    rateValue = parameters.getRawParameterValue ("rate");
    intensityValue = parameters.getRawParameterValue ("intensity");
    echoValue = parameters.getRawParameterValue ("echo");
    generationValue = parameters.getRawParameterValue ("gen");
    killDryValue = parameters.getRawParameterValue ("kill_dry");
}

juce::AudioProcessorValueTreeState::ParameterLayout TslDM2Processor::createParameterLayout()
{
    using namespace parameterMakers;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (ranged ("rate", "Repeat Rate", 25.0f, 500.0f, 0.5f, 0.5f, 220.0f));
    layout.add (ranged ("intensity", "Intensity", 0.0f, 102.0f, 0.5f, 1.0f, 46.0f));
    layout.add (knob ("echo", "Echo", 7.5f));
    layout.add (choice ("gen", "Generation",
                        juce::StringArray { "DM-1 (Reticon CCD 500ms)", "DM-2 v1 (MN3005 300ms)", "DM-2 v2 (MN3205)",
                                            "DM-3 (MN3205 Bright)" },
                        1));
    layout.add (toggle ("kill_dry", "Kill-Dry", false));
    addCommonParameters (layout, 40.0f);
    return layout;
}

EditorSpec TslDM2Processor::describeEditor() const
{
    EditorSpec spec;
    spec.theme = timeParameters::theme ("DM-2 ANALOG DELAY", "BBD MN3005 / MN3205 / CCD RETICON + NE570", "CIRCUIT 1981");
    spec.knobs = { { "rate", "REPEAT RATE", " ms" }, { "intensity", "INTENSITY", "%" }, { "echo", "ECHO", "" } };
    spec.switches = { { "gen", "CHIP / GEN", false }, { "kill_dry", "KILL-DRY", true } };
    return spec;
}

juce::AudioProcessorEditor* TslDM2Processor::createEditor()
{
    return ui::createPedalEditor (*this, describeEditor());
}

void TslDM2Processor::prepareEffect (double fs, int)
{
    for (auto& ch : channels)
        ch.prepare (fs, 0.65, 7.0);
    smoothedDelayMs = 220.0;
}

void TslDM2Processor::resetEffect()
{
    // The glide keeps its position here; only prepareEffect() puts it back to 220 ms.
    for (auto& ch : channels)
        ch.reset();
}

void TslDM2Processor::updateEffect (double)
{
    const auto& gen = generations[choiceIndex (generationValue, 4)];

    // The knob reaches 500 ms on every generation, but the chip caps it: 400 ms stays 400 on the
    // first row and becomes 320 on the others.
    targetDelayMs = juce::jlimit (25.0, gen.longestDelayMs, static_cast<double> (rateValue->load()));
    // Intensity 102 gives 1.02, a loop that grows instead of decaying until the tanh in
    // processEffectSample() holds it at the headroom.
    feedback = juce::jlimit (0.0, 1.02, static_cast<double> (intensityValue->load()) * 0.01);
    echoLevel = static_cast<double> (echoValue->load()) * 0.1;
    killDry = isOn (killDryValue);
    headroom = gen.headroom;

    // The filters follow the target delay (the clock the chip is being set to), not the glide.
    const double cutoff = bbdClockCutoff (4096.0, targetDelayMs * 0.001, gen.clockFactor);
    for (auto& ch : channels)
        ch.setCutoffs (cutoff, gen.writeQ, 1.06 * cutoff, 0.88);
}

double TslDM2Processor::effectTailSeconds() const
{
    const auto& gen = generations[choiceIndex (generationValue, 4)];
    const double delaySeconds = juce::jlimit (25.0, gen.longestDelayMs, static_cast<double> (rateValue->load())) * 0.001;
    const double loopGain = juce::jlimit (0.0, 1.02, static_cast<double> (intensityValue->load()) * 0.01);
    // Half a second on top for the glide towards a new delay and the filters' and DC blocker's ring.
    return feedbackTailSeconds (delaySeconds, loopGain, 0.5);
}

void TslDM2Processor::processEffectSample (float& left, float& right)
{
    // Each sample closes 0.18% of the gap, so a move from 220 to 320 ms starts with a 0.18 ms step
    // and is about 63% done after 555 samples. It is stepped once, outside the channel loop, to
    // keep both sides on the same delay.
    smoothedDelayMs += (targetDelayMs - smoothedDelayMs) * 0.0018;
    const auto d = static_cast<float> (std::max (smoothedDelayMs * 0.001 * sampleRate, 8.0));
    float* io[2] = { &left, &right };

    for (int c = 0; c < 2; ++c)
    {
        auto& ch = channels[c];

        // Read before the write: delay d returns the input of d samples ago.
        const double y = ch.read (d);

        // The input has to be copied first, because io points at the caller's samples and the next
        // line overwrites them with the echo.
        const double x = static_cast<double> (*io[c]);
        *io[c] = static_cast<float> (y * echoLevel);

        // Echo level sits outside the loop, so it sets how loud the repeats are, not how long.
        const double u = headroom * std::tanh ((x + y * feedback * ch.feedbackScale) / headroom);
        ch.write (u);
    }
}
} // namespace tsl
