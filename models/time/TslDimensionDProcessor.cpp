#include "models/time/TslDimensionDProcessor.h"

#include "editor/PedalEditorFactory.h"
#include "framework/ModuleSupport.h"
#include "framework/ParameterMakers.h"
#include "models/time/TimeParameters.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace tsl
{
namespace
{
struct DimensionMode
{
    const char* label;
    double rateHz;
    double depthMs;
};

// The four single modes, then the three combinations with mode 4.
constexpr DimensionMode dimensionModes[] = {
    { "Mode 1 (Subtle)", 0.24, 0.85 }, { "Mode 2 (Studio)", 0.4, 1.35 }, { "Mode 3 (Lush)", 0.62, 2.05 },
    { "Mode 4 (Deep)", 0.9, 2.95 },    { "Mode 1+4", 0.54, 2.4 },        { "Mode 2+4", 0.74, 3.1 },
    { "Mode 3+4 (Wide)", 1.04, 3.7 },
};
constexpr int numDimensionModes = static_cast<int> (std::size (dimensionModes));

constexpr double centreDelayMs = 8.4;
constexpr double crossMix = 0.3;
} // namespace

TslDimensionDProcessor::TslDimensionDProcessor()
    : TimeEffectBase ("Tessel Dimension D", createParameterLayout(), "tsl://dimensiond", "Chorus / Ensemble")
{
    widthValue = parameters.getRawParameterValue ("width");
    wetHighPassValue = parameters.getRawParameterValue ("wet_hpf");
    warmthValue = parameters.getRawParameterValue ("warmth");
    modeValue = parameters.getRawParameterValue ("dim_mode");
    monoInValue = parameters.getRawParameterValue ("mono_in");
}

juce::AudioProcessorValueTreeState::ParameterLayout TslDimensionDProcessor::createParameterLayout()
{
    using namespace parameterMakers;
    juce::StringArray modeLabels;
    for (const auto& m : dimensionModes)
        modeLabels.add (m.label);

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (ranged ("width", "Stereo Width", 0.0f, 150.0f, 1.0f, 1.0f, 100.0f));
    layout.add (ranged ("wet_hpf", "Wet HPF", 40.0f, 350.0f, 1.0f, 1.0f, 140.0f));
    layout.add (ranged ("warmth", "MN3007 Warmth", 0.0f, 10.0f, 0.05f, 1.0f, 4.0f));
    layout.add (choice ("dim_mode", "Dimension Mode", modeLabels, 1));
    layout.add (toggle ("mono_in", "Mono Sum In", false));
    addCommonParameters (layout, 50.0f);
    return layout;
}

EditorSpec TslDimensionDProcessor::describeEditor() const
{
    EditorSpec spec;
    spec.theme = timeParameters::theme ("DIMENSION D (SDD-320)", "2x MN3007 // 180 DEG TRI LFO // 30% CROSS-MIX", "CIRCUIT 1979");
    spec.knobs = { { "width", "WIDTH", "%" }, { "wet_hpf", "WET HPF", " Hz" }, { "warmth", "MN3007", "" } };
    spec.switches = { { "dim_mode", "MODE", false }, { "mono_in", "MONO IN", true } };
    return spec;
}

juce::AudioProcessorEditor* TslDimensionDProcessor::createEditor()
{
    return ui::createPedalEditor (*this, describeEditor());
}

void TslDimensionDProcessor::prepareEffect (double fs, int)
{
    for (auto& v : voices)
    {
        v.bbd.prepare (fs, 0.035, 5.0);
        designHighPass (v.wetHighPass, fs, 140.0, 0.707);
    }
    lfo.prepare (fs);
}

void TslDimensionDProcessor::resetEffect()
{
    // The input high-pass holds no delayed signal; it keeps its state like the sweep's phase.
    for (auto& v : voices)
        v.bbd.reset();
}

void TslDimensionDProcessor::updateEffect (double fs)
{
    width = static_cast<double> (widthValue->load()) * 0.01;
    warmthGain = 1.0 + static_cast<double> (warmthValue->load()) * 0.9 * 0.1;
    mode = choiceIndex (modeValue, numDimensionModes);
    monoIn = isOn (monoInValue);

    // A hotter chip input is a darker one: the BBD filters fall from 9.6 kHz to 6.72 kHz.
    const double cutoff = 9600.0 - (warmthGain - 1.0) * 3200.0;
    const double wetHighPassHz = static_cast<double> (wetHighPassValue->load());
    for (auto& v : voices)
    {
        designHighPass (v.wetHighPass, fs, wetHighPassHz, 0.707);
        v.bbd.setCutoffs (cutoff, 0.88, 1.12 * cutoff, 0.85);
    }
}

double TslDimensionDProcessor::processVoice (int index, double x, double phaseOffset) noexcept
{
    auto& v = voices[index];

    const double h = v.wetHighPass.process (x);
    // Only what the tanh adds is wanted from the drive, so the voice keeps unity small-signal gain.
    v.bbd.writeUnscreened (std::tanh (warmthGain * h) / warmthGain);

    const double tri = triangleWave (shiftedPhase (lfo.phase, phaseOffset));
    const double delayMs = tri * dimensionModes[mode].depthMs + centreDelayMs;
    // Read after the write: delay 1 would return the sample just written.
    return v.bbd.read (static_cast<float> (std::max (delayMs * 0.001 * sampleRate, 2.0)));
}

void TslDimensionDProcessor::processEffectSample (float& left, float& right)
{
    lfo.advance (dimensionModes[mode].rateHz);

    const float mono = (left + right) * 0.5f;
    const double eL = processVoice (0, static_cast<double> (monoIn ? mono : left), 0.0);
    const double eR = processVoice (1, static_cast<double> (monoIn ? mono : right), 0.5);

    // Each side loses part of the other voice, which widens the image and keeps the mono sum calm.
    const double k = crossMix * width;
    left = static_cast<float> (eL - k * eR);
    right = static_cast<float> (eR - k * eL);
}
} // namespace tsl
