/*
 * Sends each channel through its own clipping preamp, then modulates a single mono delay line fed
 * by the sum of both. In chorus mode the left output carries the left preamp and the right output
 * the delayed signal, so the two blend between the speakers; in vibrato mode both carry the
 * delayed signal. updateEffect sets the gains, depths and input filters that processEffectSample
 * uses, while the line, its two filters and the LFO are shared by both channels.
 */
#include "models/time/TslCE1Processor.h"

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
constexpr double twoPi = 6.283185307179586476925286766559;
// The sweep swings evenly around this delay, so the modulation depth has to stay below it. With
// the depth knobs at 10, chorus reaches 4.5 ms and vibrato 4.6 ms, which leaves at least 4.9 ms.
constexpr double centreDelayMs = 9.5;
} // namespace

TslCE1Processor::TslCE1Processor()
    : TimeEffectBase ("Tessel CE-1 Ensemble", createParameterLayout(), "tsl://ce1", "Chorus / Ensemble")
{
    preampLevelValue = parameters.getRawParameterValue ("pre_level");
    chorusIntensityValue = parameters.getRawParameterValue ("chorus_int");
    vibratoRateValue = parameters.getRawParameterValue ("vib_rate");
    vibratoDepthValue = parameters.getRawParameterValue ("vib_depth");
    modeValue = parameters.getRawParameterValue ("mode");
    lowZValue = parameters.getRawParameterValue ("low_z");
}

juce::AudioProcessorValueTreeState::ParameterLayout TslCE1Processor::createParameterLayout()
{
    using namespace parameterMakers;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (knob ("pre_level", "Preamp Level", 4.5f));
    layout.add (knob ("chorus_int", "Chorus Intensity", 5.5f));
    layout.add (ranged ("vib_rate", "Vibrato Rate", 0.4f, 7.5f, 0.02f, 0.5f, 3.2f));
    layout.add (knob ("vib_depth", "Vibrato Depth", 5.5f));
    layout.add (choice ("mode", "Effect Mode", juce::StringArray { "Chorus (JC-120 Wet/Dry)", "Vibrato (100% Wet)" }, 0));
    layout.add (toggle ("low_z", "Low-Z Preamp", true));
    addCommonParameters (layout, 50.0f);
    return layout;
}

EditorSpec TslCE1Processor::describeEditor() const
{
    EditorSpec spec;
    spec.theme = timeParameters::theme ("CE-1 ENSEMBLE", "MN3002 BBD // LOW-Z PREAMP // JC-120 WET/DRY & VIBRATO", "CIRCUIT 1976");
    spec.knobs = { { "pre_level", "PREAMP", "" }, { "chorus_int", "INTENSITY", "" }, { "vib_rate", "VIB RATE", " Hz" },
                   { "vib_depth", "VIB DEPTH", "" } };
    spec.switches = { { "mode", "MODE", false }, { "low_z", "LOW-Z PRE", true } };
    return spec;
}

juce::AudioProcessorEditor* TslCE1Processor::createEditor()
{
    return ui::createPedalEditor (*this, describeEditor());
}

void TslCE1Processor::prepareEffect (double fs, int)
{
    // The sweep peaks near 14 ms, well inside the 45 ms allocated.
    line.setSize (DelayLine::samplesFor (0.045, fs), 8);
    writeFilter.prepare (fs);
    readFilter.prepare (fs);
    writeFilter.setCutoff (6800.0, 0.92);
    readFilter.setCutoff (7400.0, 0.86);

    for (auto& side : sides)
    {
        // The preamp clips the negative half earlier than the positive one.
        side.clipper.setShape (1.05, 0.78);
        // A starting corner that updateEffect replaces according to the Low-Z switch.
        designOnePoleLowPass (side.inputLowPass, fs, 6200.0);
        // Uneven clipping shifts the average level, and this blocker removes that offset at the
        // output.
        side.dc.setCutoff (5.0, fs);
        side.dc.clearState();
    }
    lfo.prepare (fs);
}

void TslCE1Processor::resetEffect()
{
    // The LFO phase is kept, so a reset clears the sound but does not restart the sweep.
    line.clear();
    writeFilter.reset();
    readFilter.reset();
    for (auto& side : sides)
    {
        side.clipper.reset();
        side.inputLowPass.clearState();
        side.dc.clearState();
    }
}

void TslCE1Processor::updateEffect (double fs)
{
    // The gain runs from 1 at a knob setting of 0 to 4.2 at 10; the default of 4.5 gives 2.44.
    preampGain = 1.0 + static_cast<double> (preampLevelValue->load()) * 3.2 * 0.1;
    chorusIntensity = static_cast<double> (chorusIntensityValue->load()) * 0.1;
    vibratoDepth = static_cast<double> (vibratoDepthValue->load()) * 0.1;
    vibratoRate = static_cast<double> (vibratoRateValue->load());
    vibrato = isOn (modeValue);
    lowZ = isOn (lowZValue);

    // The low-impedance input loads the source into a darker corner.
    for (auto& side : sides)
        designOnePoleLowPass (side.inputLowPass, fs, lowZ ? 5800.0 : 16500.0);
}

// Filters before clipping, so the Low-Z corner also decides how much treble is distorted. Both
// stages keep state in side, so call this once per sample for each channel.
double TslCE1Processor::preamp (Side& side, float x) const noexcept
{
    // The divisor brings the level back near unity as the gain rises, leaving mostly its colour.
    const double driven = preampGain * side.inputLowPass.process (static_cast<double> (x));
    // At a gain of 1 the divisor is exactly 1. At 4.2 it is about 2.22, so a fourfold rise in
    // drive becomes less than a twofold rise in level before clipping.
    return side.clipper.process (driven) / (preampGain * 0.38 + 0.62);
}

void TslCE1Processor::processEffectSample (float& left, float& right)
{
    // Both preamps run in either mode, because the delay line needs their sum even when an output
    // does not use them directly.
    const double dL = preamp (sides[0], left);
    const double dR = preamp (sides[1], right);

    // One intensity knob moves the chorus's rate and depth together.
    const double rate = vibrato ? vibratoRate : chorusIntensity * 1.35 + 0.28;
    // Intensity at 5.5 gives about 1.02 Hz and 2.97 ms, a sweep from 6.53 to 12.47 ms. The added
    // constants keep the chorus moving with the knob at zero, whereas vibrato at zero depth holds
    // a steady 9.5 ms.
    const double depthMs = vibrato ? vibratoDepth * 4.6 : chorusIntensity * 3.4 + 1.1;
    const double phase = lfo.advance (rate);

    line.write (static_cast<float> (writeFilter.process ((dR + dL) * 0.5)));

    // Read after the write: delay 1 would return the sample just written.
    const double delayMs = std::sin (twoPi * phase) * depthMs + centreDelayMs;
    // Cubic interpolation needs a newer sample beside the read point, and the floor of 2 leaves
    // the one just written for that.
    const double v = line.readCubic (static_cast<float> (std::max (delayMs * 0.001 * sampleRate, 2.0)));
    const double wet = readFilter.process (v);

    // In chorus mode the right input is heard only through the mono line, never undelayed.
    left = static_cast<float> (sides[0].dc.process (vibrato ? wet : dL));
    right = static_cast<float> (sides[1].dc.process (wet));
}
} // namespace tsl
