#include "models/time/TslSpringTankProcessor.h"

#include "editor/PedalEditorFactory.h"
#include "framework/ModuleSupport.h"
#include "framework/ParameterMakers.h"
#include "models/time/TimeParameters.h"

#include <cmath>

namespace tsl
{
namespace
{
    // "Surf Drip" steepens the dispersion and lengthens the springs.
    float chirpFor (bool surfDrip) { return surfDrip ? 0.92f : 0.45f; }

    float tankDecayFor (float decayPercent) { return juce::jlimit (0.15f, 0.94f, decayPercent * 0.01f); }
} // namespace

TslSpringTankProcessor::TslSpringTankProcessor()
    : TimeEffectBase ("Tessel Spring Tank", createParameterLayout(), "tsl://springtank", "Reverb")
{
    dwellValue = parameters.getRawParameterValue ("dwell");
    decayValue = parameters.getRawParameterValue ("decay");
    toneValue = parameters.getRawParameterValue ("tone");
    modeValue = parameters.getRawParameterValue ("mode");
    killDryValue = parameters.getRawParameterValue ("kill_dry");
}

juce::AudioProcessorValueTreeState::ParameterLayout TslSpringTankProcessor::createParameterLayout()
{
    using namespace parameterMakers;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (ranged ("dwell", "Dwell", 0.0f, 10.0f, 0.05f, 1.0f, 4.5f));
    layout.add (ranged ("decay", "Decay", 15.0f, 95.0f, 0.5f, 1.0f, 72.0f));
    layout.add (ranged ("tone", "Tone", 1200.0f, 9500.0f, 10.0f, 0.4f, 4600.0f));
    layout.add (choice ("mode", "Tank Type", juce::StringArray { "3-Spring Classic", "Surf Drip (High Chirp)" }, 0));
    layout.add (toggle ("kill_dry", "Kill-Dry", false));
    addCommonParameters (layout, 35.0f);
    return layout;
}

EditorSpec TslSpringTankProcessor::describeEditor() const
{
    EditorSpec spec;
    spec.theme = timeParameters::theme ("SPRING TANK", "16-STAGE DISPERSIVE ALLPASS // 3-SPRING CHIRP", "CIRCUIT 1963");
    spec.knobs = { { "dwell", "DWELL", "" }, { "decay", "DECAY", "%" }, { "tone", "TONE", " Hz" } };
    spec.switches = { { "mode", "TANK", false }, { "kill_dry", "KILL-DRY", true } };
    return spec;
}

juce::AudioProcessorEditor* TslSpringTankProcessor::createEditor()
{
    return ui::createPedalEditor (*this, describeEditor());
}

void TslSpringTankProcessor::prepareEffect (double fs, int)
{
    designHighPass (inputHighPass, fs, 110.0, 0.707);
    tank.prepare (fs);
    for (auto* dc : { &dcLeft, &dcRight })
    {
        dc->setCutoff (6.0, fs);
        dc->clearState();
    }
}

void TslSpringTankProcessor::resetEffect()
{
    inputHighPass.clearState();
    toneLowPass.clearState();
    tank.reset();
    dcLeft.clearState();
    dcRight.clearState();
}

void TslSpringTankProcessor::updateEffect (double fs)
{
    drive = static_cast<float> (dwellValue->load()) * 0.1f * 2.2f + 0.7f;
    decay = tankDecayFor (decayValue->load());
    chirp = chirpFor (isOn (modeValue));
    killDry = isOn (killDryValue);

    // One knob sets both the tone of the mono part and how fast the springs lose their highs.
    const auto tone = static_cast<double> (toneValue->load());
    designLowPass (toneLowPass, fs, tone, 0.75);
    constexpr double twoPi = 6.283185307179586476925286766559;
    damping = static_cast<float> (juce::jlimit (0.04, 0.85, 1.0 - std::exp (-twoPi * tone / fs)));
}

void TslSpringTankProcessor::processEffectSample (float& left, float& right)
{
    const float sum = left + right;
    const double g = inputHighPass.process (static_cast<double> (sum) * 0.5);
    // Dividing by the square root of the drive keeps the dwell knob from being a volume knob:
    // small signals rise only by that root while loud ones are squashed harder.
    const float x = fastTanh (static_cast<float> (g) * drive) / std::sqrt (drive);

    float a = 0.0f, b = 0.0f;
    tank.process (x, decay, damping, chirp, a, b);

    const float both = a + b;
    const float d = static_cast<float> (toneLowPass.process (static_cast<double> (both) * 0.5)) * 0.35f;
    left = static_cast<float> (dcLeft.process (static_cast<double> (a * 0.65f + d)));
    right = static_cast<float> (dcRight.process (static_cast<double> (b * 0.65f + d)));
}

double TslSpringTankProcessor::effectTailSeconds() const
{
    // Every spring recirculates on its own, so the longest one sets the tail. Its small-signal
    // loop gain is the feedback times the slope of the tanh; damping only shortens it. The
    // dispersion chain and the output filters ring for a few tens of milliseconds more.
    const float stretch = chirpFor (isOn (modeValue)) * 0.3f + 0.85f;
    const double longestSpring = SpringTank::springLengths[SpringTank::numSprings - 1] * stretch / 48000.0;
    const double loopGain = tankDecayFor (decayValue->load()) * 0.88 * 1.12;
    return feedbackTailSeconds (longestSpring, loopGain, 0.1);
}
} // namespace tsl
