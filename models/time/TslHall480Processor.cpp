/*
 * Turns a stereo input into a purely wet reverb signal. Each side is band-limited and predelayed
 * on its own, then both sides meet in one shared tank, whose two outputs are DC-blocked
 * separately. updateEffect converts the raw parameter values into the gains, coefficients and tap
 * that processEffectSample reads for every sample. It builds the tap from a predelay line, so
 * prepareEffect must have sized the lines first. The tail estimate reads the parameters directly
 * and shares the clamping helpers with updateEffect, so both work from the same decay and size.
 */
#include "models/time/TslHall480Processor.h"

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
constexpr double maxPredelaySeconds = 0.2;

// The upper limit keeps the gain below one, so the tank's recirculation dies away. The knob
// reaches 98, but every setting from 96 up gives 0.96.
float hallDecayGain (float percent) noexcept { return std::clamp (percent * 0.01f, 0.12f, 0.96f); }
float hallSize (float percent) noexcept { return std::clamp (percent * 0.01f, 0.45f, 1.6f); }
} // namespace

TslHall480Processor::TslHall480Processor()
    : TimeEffectBase ("Tessel Hall 480L", createParameterLayout(), "tsl://hall480", "Reverb")
{
    // Each ID must match one in createParameterLayout, because getRawParameterValue returns null
    // for an unknown ID and updateEffect dereferences these pointers unchecked.
    decayValue = parameters.getRawParameterValue ("decay");
    predelayValue = parameters.getRawParameterValue ("predelay");
    sizeValue = parameters.getRawParameterValue ("size");
    earlyLevelValue = parameters.getRawParameterValue ("er_level");
    dampingValue = parameters.getRawParameterValue ("damping");
    modValue = parameters.getRawParameterValue ("mod");
    bandwidthValue = parameters.getRawParameterValue ("bw");
    killDryValue = parameters.getRawParameterValue ("kill_dry");
}

juce::AudioProcessorValueTreeState::ParameterLayout TslHall480Processor::createParameterLayout()
{
    using namespace parameterMakers;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (ranged ("decay", "Decay", 15.0f, 98.0f, 0.5f, 1.0f, 78.0f));
    layout.add (ranged ("predelay", "Pre-Delay", 0.0f, 200.0f, 0.5f, 1.0f, 22.0f));
    layout.add (ranged ("size", "Room Size", 45.0f, 160.0f, 0.5f, 1.0f, 100.0f));
    layout.add (ranged ("er_level", "ER Level", 0.0f, 100.0f, 0.5f, 1.0f, 35.0f));
    layout.add (ranged ("damping", "Damping", 1200.0f, 18000.0f, 10.0f, 0.35f, 7400.0f));
    layout.add (ranged ("mod", "Mod Depth", 0.0f, 100.0f, 0.5f, 1.0f, 28.0f));
    // The order matters: updateEffect reads this choice as an on/off value, so the second entry
    // selects the darker band.
    layout.add (choice ("bw", "Bandwidth", juce::StringArray { "Studio Full (18 kHz+)", "Vintage 224 (8 kHz)" }, 0));
    layout.add (toggle ("kill_dry", "Kill-Dry", false));
    addCommonParameters (layout, 34.0f);
    return layout;
}

EditorSpec TslHall480Processor::describeEditor() const
{
    EditorSpec spec;
    spec.theme = timeParameters::theme ("HALL 480L (FDN)", "SPARSE FIR ER // 8-PRIME HADAMARD FWHT8 TANK", "CIRCUIT 1986");
    spec.knobs = { { "decay", "DECAY", "%" },       { "predelay", "PRE-DELAY", " ms" }, { "size", "SIZE", "%" },
                   { "er_level", "ER LEVEL", "%" }, { "damping", "DAMPING", " Hz" },    { "mod", "MOD", "%" } };
    spec.switches = { { "bw", "BANDWIDTH", false }, { "kill_dry", "KILL-DRY", true } };
    return spec;
}

juce::AudioProcessorEditor* TslHall480Processor::createEditor()
{
    return ui::createPedalEditor (*this, describeEditor());
}

void TslHall480Processor::prepareEffect (double fs, int)
{
    for (auto& side : sides)
    {
        // This filter depends only on the sample rate, so it is designed here, while the bandwidth
        // low-pass also follows a switch and is designed in updateEffect.
        designHighPass (side.highPass, fs, 55.0, 0.707);
        // A quarter of a second leaves 50 ms of room above the longest predelay setting.
        side.predelay.setSize (DelayLine::samplesFor (0.25, fs), 8);
        side.dc.setCutoff (5.0, fs);
        side.dc.clearState();
    }
    tank.prepare (fs);
}

void TslHall480Processor::resetEffect()
{
    for (auto& side : sides)
    {
        side.predelay.clear();
        side.dc.clearState();
    }
    tank.reset();
}

void TslHall480Processor::updateEffect (double fs)
{
    constexpr double twoPi = 6.283185307179586476925286766559;

    decay = hallDecayGain (decayValue->load());
    // 22 ms at 48 kHz gives a tap 1056 samples back; a setting of 0 ms still gives one sample.
    predelayTap = FixedCubicTap::at (sides[0].predelay, std::max (predelayValue->load() * 0.001f * static_cast<float> (fs), 1.0f));
    size = hallSize (sizeValue->load());
    earlyLevel = std::clamp (earlyLevelValue->load() * 0.01f, 0.0f, 1.0f);
    modDepth = std::clamp (modValue->load() * 0.01f, 0.0f, 1.0f);
    killDry = isOn (killDryValue);

    const double dampingHz = static_cast<double> (dampingValue->load());
    // One-pole smoothing coefficient for the cutoff: 7400 Hz at 48 kHz gives 1 - exp(-0.969),
    // about 0.62. A higher cutoff gives a larger coefficient.
    damping = static_cast<float> (std::clamp (1.0 - std::exp (-twoPi * dampingHz / fs), 0.02, 0.95));

    // The vintage character: a band that closes just below 8 kHz.
    const double bandwidthHz = isOn (bandwidthValue) ? 7200.0 : 18500.0;
    for (auto& side : sides)
        designLowPass (side.bandwidth, fs, bandwidthHz, 0.707);
}

void TslHall480Processor::processEffectSample (float& left, float& right)
{
    float* io[2] = { &left, &right };
    float delayed[2];
    // Both sides must be through their predelay before the tank runs, since it takes the two
    // together.
    for (int c = 0; c < 2; ++c)
    {
        auto& side = sides[c];
        const double x = side.bandwidth.process (side.highPass.process (static_cast<double> (*io[c])));
        side.predelay.write (static_cast<float> (x));
        delayed[c] = predelayTap.read (side.predelay);
    }

    float tankL = 0.0f, tankR = 0.0f;
    tank.process (delayed[0], delayed[1], decay, size, damping, modDepth, earlyLevel, tankL, tankR);

    // The input is overwritten with the wet signal alone; no dry signal is mixed in here, and
    // killDry is only reported through isKillDry.
    left = static_cast<float> (sides[0].dc.process (static_cast<double> (tankL)));
    right = static_cast<float> (sides[1].dc.process (static_cast<double> (tankR)));
}

double TslHall480Processor::effectTailSeconds() const
{
    // Every pass through the network loses at least the decay gain and takes at most the longest
    // line's time, so this bounds the time to fall 60 dB at any damping.
    const float gain = hallDecayGain (decayValue->load());
    const double loop = FdnTank::longestLoopSeconds (static_cast<double> (hallSize (sizeValue->load())));
    const double predelay = std::clamp (static_cast<double> (predelayValue->load()) * 0.001, 0.0, maxPredelaySeconds);
    // Predelay and early reflections lie outside the recirculating loop, so they are added once
    // rather than per pass. With a decay gain of 0.78, falling 60 dB takes log(0.001) / log(0.78),
    // about 28 passes.
    return feedbackTailSeconds (loop, static_cast<double> (gain), predelay + FdnTank::earlyReflectionSeconds);
}
} // namespace tsl
