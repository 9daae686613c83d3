#include "models/time/TslHolyGrailProcessor.h"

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
enum GrailMode
{
    springMode = 0,
    hallMode = 1,
    flerbMode = 2
};

constexpr float springChirp = 0.55f;
constexpr float hallSize = 1.05f, flerbSize = 1.1f;

// The flanger's sweep: from 0.9 ms up by 5.2 ms at full depth.
constexpr float flangerShortestMs = 0.9f;
constexpr float flangerSweepMs = 5.2f;
constexpr float flangerFeedback = 0.68f;

float tankDecayFor (float reverbPercent) noexcept { return std::clamp (reverbPercent * 0.01f, 0.12f, 0.95f); }
} // namespace

TslHolyGrailProcessor::TslHolyGrailProcessor()
    : TimeEffectBase ("Tessel Holy Grail", createParameterLayout(), "tsl://holygrail", "Reverb")
{
    reverbValue = parameters.getRawParameterValue ("reverb");
    flerbRateValue = parameters.getRawParameterValue ("flerb_rate");
    flerbDepthValue = parameters.getRawParameterValue ("flerb_depth");
    toneValue = parameters.getRawParameterValue ("tone");
    modeValue = parameters.getRawParameterValue ("mode");
    killDryValue = parameters.getRawParameterValue ("kill_dry");
}

juce::AudioProcessorValueTreeState::ParameterLayout TslHolyGrailProcessor::createParameterLayout()
{
    using namespace parameterMakers;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (ranged ("reverb", "Reverb", 10.0f, 96.0f, 0.5f, 1.0f, 74.0f));
    layout.add (ranged ("flerb_rate", "Flerb Rate", 0.1f, 3.0f, 0.01f, 0.5f, 0.42f));
    layout.add (ranged ("flerb_depth", "Flerb Depth", 0.0f, 100.0f, 0.5f, 1.0f, 65.0f));
    layout.add (ranged ("tone", "Tone", 1200.0f, 14000.0f, 10.0f, 0.4f, 6200.0f));
    layout.add (choice ("mode", "Grail Mode", juce::StringArray { "Spring", "Hall", "Flerb (Flanger->Hall)" }, 2));
    layout.add (toggle ("kill_dry", "Kill-Dry", false));
    addCommonParameters (layout, 38.0f);
    return layout;
}

EditorSpec TslHolyGrailProcessor::describeEditor() const
{
    EditorSpec spec;
    spec.theme = timeParameters::theme ("HOLY GRAIL FLERB", "SPRING // HALL // RESONANT FLANGER -> HALL", "CIRCUIT 2001");
    spec.knobs = { { "reverb", "REVERB", "%" }, { "flerb_rate", "FLERB RATE", " Hz" },
                   { "flerb_depth", "FLERB DEPTH", "%" }, { "tone", "TONE", " Hz" } };
    spec.switches = { { "mode", "GRAIL MODE", false }, { "kill_dry", "KILL-DRY", true } };
    return spec;
}

juce::AudioProcessorEditor* TslHolyGrailProcessor::createEditor()
{
    return ui::createPedalEditor (*this, describeEditor());
}

void TslHolyGrailProcessor::prepareEffect (double fs, int)
{
    for (auto& side : sides)
    {
        side.flanger.setSize (DelayLine::samplesFor (0.03, fs), 8);
        side.dc.setCutoff (5.0, fs);
        side.dc.clearState();
    }
    flerbLfo.prepare (fs, 0.0);
    spring.prepare (fs);
    hall.prepare (fs);
}

void TslHolyGrailProcessor::resetEffect()
{
    for (auto& side : sides)
    {
        side.flanger.clear();
        side.dc.clearState();
    }
    spring.reset();
    hall.reset();
}

void TslHolyGrailProcessor::updateEffect (double fs)
{
    constexpr double twoPi = 6.283185307179586476925286766559;

    decay = tankDecayFor (reverbValue->load());
    // The step LfoPhase::advance takes at this rate (with its limits), worked out once per block
    // rather than divided out every sample.
    LfoPhase step;
    step.prepare (fs, 0.0);
    flerbIncrement = step.advance (static_cast<double> (flerbRateValue->load()));
    flerbDepth = flerbDepthValue->load() * 0.01f;
    mode = choiceIndex (modeValue, 3);
    killDry = isOn (killDryValue);

    const double toneHz = static_cast<double> (toneValue->load());
    damping = static_cast<float> (std::clamp (1.0 - std::exp (-twoPi * toneHz / fs), 0.04, 0.9));
    for (auto& side : sides)
        designOnePoleLowPass (side.tone, fs, toneHz);
}

void TslHolyGrailProcessor::processEffectSample (float& left, float& right)
{
    float tankL = 0.0f, tankR = 0.0f;
    if (mode == springMode)
    {
        spring.process ((left + right) * 0.5f, decay, damping, springChirp, tankL, tankR);
    }
    else if (mode == hallMode)
    {
        hall.process (left, right, decay, hallSize, damping, 0.3f, 0.3f, tankL, tankR);
    }
    else
    {
        // Only this mode runs the sweep and fills the flanger lines, so they pick up where they
        // stopped when the mode comes back.
        double phase = flerbLfo.phase + flerbIncrement;
        if (phase >= 1.0)
            phase -= 1.0;
        flerbLfo.phase = phase;
        const auto u = static_cast<float> ((triangleWave (phase) + 1.0) * 0.5);
        const float d = std::max ((u * (flerbDepth * flangerSweepMs) + flangerShortestMs) * 0.001f * static_cast<float> (sampleRate), 2.0f);

        const auto tap = sides[0].flanger.cubicTap (d); // both lines have the same length
        const float echoL = sides[0].flanger.readCubic (tap);
        const float echoR = sides[1].flanger.readCubic (tap);
        // The feedback saturates, so the resonance stays bounded however hard it is driven.
        sides[0].flanger.write (std::tanh (echoL * flangerFeedback + left));
        sides[1].flanger.write (std::tanh (echoR * flangerFeedback + right));

        hall.process (left * 0.55f + echoL * 0.6f, echoR * 0.6f + right * 0.55f, decay, flerbSize, damping, 0.35f, 0.25f, tankL, tankR);
    }

    left = static_cast<float> (sides[0].dc.process (sides[0].tone.process (static_cast<double> (tankL))));
    right = static_cast<float> (sides[1].dc.process (sides[1].tone.process (static_cast<double> (tankR))));
}

double TslHolyGrailProcessor::effectTailSeconds() const
{
    const double gain = static_cast<double> (tankDecayFor (reverbValue->load()));
    if (choiceIndex (modeValue, 3) == springMode)
    {
        // The longest spring sets the tail; its small-signal loop gain is the feedback times the
        // slope of its tanh. The dispersion chain and the output filters ring a little longer.
        const double stretch = static_cast<double> (springChirp) * 0.3 + 0.85;
        const double longestSpring = static_cast<double> (SpringTank::springLengths[SpringTank::numSprings - 1]) * stretch / 48000.0;
        return feedbackTailSeconds (longestSpring, gain * 0.88 * 1.12, 0.1);
    }

    // The hall, plus in the flerb mode the flanger's own ringing before it: -60 dB after
    // log(0.001) / log(0.68) passes of its longest delay.
    const bool flerb = choiceIndex (modeValue, 3) == flerbMode;
    const double flangerRing = flerb ? 18.0 * (flangerShortestMs + flangerSweepMs) * 0.001 : 0.0;
    const double loop = FdnTank::longestLoopSeconds (static_cast<double> (flerb ? flerbSize : hallSize));
    return feedbackTailSeconds (loop, gain, FdnTank::earlyReflectionSeconds + flangerRing + 0.05);
}
} // namespace tsl
