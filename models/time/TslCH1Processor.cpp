/*
 * Produces a wet-only stereo chorus: each channel is optionally saturated, band-limited and
 * written to its own delay line, then read at a triangle-swept distance, low-passed, freed of DC
 * and scaled. A single LFO serves both channels. The revision switch changes both the saturation
 * and the band limit, while the line, the sweep and the output stage are common to both circuits.
 * updateEffect has to follow prepareEffect before samples are processed, since it designs the
 * filters that depend on parameters.
 */
#include "models/time/TslCH1Processor.h"

#include "editor/PedalEditorFactory.h"
#include "framework/ModuleSupport.h"
#include "framework/ParameterMakers.h"
#include "models/time/TimeParameters.h"

#include <algorithm>
#include <cmath>

namespace tsl
{
TslCH1Processor::TslCH1Processor()
    : TimeEffectBase ("Tessel CH-1 Super Chorus", createParameterLayout(), "tsl://ch1", "Chorus / Ensemble")
{
    // These IDs repeat those in createParameterLayout and must change together with them, as JUCE
    // answers an unknown ID with a null pointer.
    effectLevelValue = parameters.getRawParameterValue ("e_level");
    wetEqValue = parameters.getRawParameterValue ("wet_eq");
    rateValue = parameters.getRawParameterValue ("rate");
    depthValue = parameters.getRawParameterValue ("depth");
    revisionValue = parameters.getRawParameterValue ("rev");
    killDryValue = parameters.getRawParameterValue ("kill_dry");
}

juce::AudioProcessorValueTreeState::ParameterLayout TslCH1Processor::createParameterLayout()
{
    using namespace parameterMakers;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (knob ("e_level", "E.Level", 7.5f));
    layout.add (knob ("wet_eq", "EQ (Wet LPF)", 6.5f));
    layout.add (ranged ("rate", "Rate", 0.15f, 6.0f, 0.01f, 0.45f, 1.1f));
    layout.add (ranged ("depth", "Depth", 0.0f, 100.0f, 0.5f, 1.0f, 55.0f));
    // The second entry must stay the digital circuit, because updateEffect treats this choice as
    // an on/off value.
    layout.add (choice ("rev", "Circuit Rev", juce::StringArray { "Analog MN3007 (1989-2001)", "Digital SMD (2001+)" }, 0));
    layout.add (toggle ("kill_dry", "Kill-Dry", false));
    addCommonParameters (layout, 50.0f);
    return layout;
}

EditorSpec TslCH1Processor::describeEditor() const
{
    EditorSpec spec;
    spec.theme = timeParameters::theme ("CH-1 SUPER CHORUS", "WET-ONLY LPF EQ // ANALOG MN3007 vs DIGITAL SMD", "CIRCUIT 1989");
    spec.knobs = { { "e_level", "E.LEVEL", "" }, { "wet_eq", "WET EQ", "" }, { "rate", "RATE", " Hz" }, { "depth", "DEPTH", "%" } };
    spec.switches = { { "rev", "CIRCUIT", false }, { "kill_dry", "KILL-DRY", true } };
    return spec;
}

juce::AudioProcessorEditor* TslCH1Processor::createEditor()
{
    return ui::createPedalEditor (*this, describeEditor());
}

void TslCH1Processor::prepareEffect (double fs, int)
{
    for (auto& ch : channels)
    {
        ch.line.setSize (DelayLine::samplesFor (0.04, fs), 8);
        // Only the sample rate is set here; the cutoff depends on the revision and is left to
        // updateEffect.
        ch.bbd.prepare (fs);
        ch.dc.setCutoff (5.0, fs);
        ch.dc.clearState();
    }
    lfo.prepare (fs);
}

void TslCH1Processor::resetEffect()
{
    for (auto& ch : channels)
    {
        ch.line.clear();
        ch.bbd.reset();
        ch.wetLowPass.clearState();
        ch.dc.clearState();
    }
}

void TslCH1Processor::updateEffect (double fs)
{
    effectLevel = static_cast<double> (effectLevelValue->load()) * 0.1;
    rate = static_cast<double> (rateValue->load());
    depth = static_cast<double> (depthValue->load()) * 0.01;
    digital = isOn (revisionValue);
    // Not used in the sample loop: it reaches the base class through isKillDry.
    killDry = isOn (killDryValue);

    // The knob moves the cutoff by equal ratios rather than equal steps: 0 gives 950 Hz, 6.5 about
    // 5.6 kHz and 10 about 14.7 kHz.
    const double wetLowPassHz = 950.0 * std::pow (15.5, static_cast<double> (wetEqValue->load()) * 0.1);
    for (auto& ch : channels)
    {
        // Redesigns only when the revision changes.
        ch.bbd.setCutoff (digital ? 16500.0 : 7800.0, digital ? 0.72 : 0.92);
        designOnePoleLowPass (ch.wetLowPass, fs, wetLowPassHz);
    }
}

void TslCH1Processor::processEffectSample (float& left, float& right)
{
    const double phase = lfo.advance (rate);
    float* io[2] = { &left, &right };

    for (int c = 0; c < 2; ++c)
    {
        auto& ch = channels[c];

        double u = static_cast<double> (*io[c]);
        // The clip sits before the band limit, so the filter also tames the harmonics it adds.
        // Quiet input keeps its level, while u = 1 comes out near 0.81 and no output exceeds 1.15.
        if (! digital)
            u = 1.15 * std::tanh (u / 1.15);
        ch.line.write (static_cast<float> (ch.bbd.process (u)));

        // The right channel's sweep mirrors the left's around the centre.
        const double tri = triangleWave (shiftedPhase (phase, 0.5 * c));
        // For a triangle within -1 to 1, a depth of 0.55 swings 1.98 ms either way, from 7.22 to
        // 11.18 ms. Full depth reaches 12.8 ms, inside the 40 ms line.
        const double delayMs = depth * 3.6 * tri + 9.2;
        // Read after the write: delay 1 would return the sample just written.
        const double r = ch.line.readCubic (static_cast<float> (std::max (delayMs * 0.001 * sampleRate, 2.0)));

        *io[c] = static_cast<float> (ch.dc.process (ch.wetLowPass.process (r)) * effectLevel);
    }
}
} // namespace tsl
