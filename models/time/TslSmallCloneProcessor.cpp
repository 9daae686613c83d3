/*
 * Turns each stereo sample into a chorus signal by reading a short delay line whose length follows
 * a triangle sweep. Each channel runs through a tanh, an anti-alias filter, the delay line, a
 * reconstruction filter, the tone low-pass and a DC blocker, and the result overwrites the input
 * with wet signal alone. The update step copies the parameters into plain members and sets the
 * filters, and the sample step works from those. Preparation has to come first, since it sizes the
 * lines and gives the filters their sample rate.
 */
#include "models/time/TslSmallCloneProcessor.h"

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
// Positions in the "circuit" choice list, so reordering that list breaks them. Position 0, the
// first network, is whatever matches neither.
constexpr int reissue = 1;
constexpr int cloneTheory = 2;
} // namespace

TslSmallCloneProcessor::TslSmallCloneProcessor()
    : TimeEffectBase ("Tessel Small Clone", createParameterLayout(), "tsl://smallclone", "Chorus / Ensemble")
{
    // The IDs must match those in createParameterLayout: JUCE returns null for an unknown one, and
    // updateEffect loads through these pointers unchecked.
    rateValue = parameters.getRawParameterValue ("rate");
    toneValue = parameters.getRawParameterValue ("tone");
    wetLevelValue = parameters.getRawParameterValue ("wet_lvl");
    depthHighValue = parameters.getRawParameterValue ("depth_hi");
    circuitValue = parameters.getRawParameterValue ("circuit");
}

juce::AudioProcessorValueTreeState::ParameterLayout TslSmallCloneProcessor::createParameterLayout()
{
    using namespace parameterMakers;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (ranged ("rate", "Rate", 0.12f, 5.2f, 0.01f, 0.45f, 0.72f));
    layout.add (knob ("tone", "BBD Tone", 6.0f));
    layout.add (knob ("wet_lvl", "Chorus Level", 8.0f));
    layout.add (toggle ("depth_hi", "Depth HIGH", true));
    layout.add (choice ("circuit", "RC Revision",
                        juce::StringArray { "Orig (100pF / 6.8k)", "Reissue (150pF / 9.1k)", juce::String::fromUTF8 ("Clone Theory (180\xc2\xb0)") },
                        0));
    addCommonParameters (layout, 50.0f);
    return layout;
}

EditorSpec TslSmallCloneProcessor::describeEditor() const
{
    EditorSpec spec;
    spec.theme = timeParameters::theme ("SMALL CLONE", "MN3007 // 100pF/6.8k vs 150pF/9.1k // CLONE THEORY 180", "CIRCUIT 1981");
    spec.knobs = { { "rate", "RATE", " Hz" }, { "tone", "BBD TONE", "" }, { "wet_lvl", "LEVEL", "" } };
    spec.switches = { { "circuit", "RC REV", false }, { "depth_hi", "DEPTH HIGH", true } };
    return spec;
}

juce::AudioProcessorEditor* TslSmallCloneProcessor::createEditor()
{
    return ui::createPedalEditor (*this, describeEditor());
}

void TslSmallCloneProcessor::prepareEffect (double fs, int)
{
    for (auto& ch : channels)
    {
        // 40 ms leaves room above the longest delay, the reissue's 11.4 + 5.2 = 16.6 ms with the
        // triangle at 1.
        ch.line.setSize (DelayLine::samplesFor (0.04, fs), 8);
        ch.antiAlias.prepare (fs);
        ch.reconstruction.prepare (fs);
        ch.dc.setCutoff (5.0, fs);
        ch.dc.clearState();
    }
    lfo.prepare (fs);
}

void TslSmallCloneProcessor::resetEffect()
{
    for (auto& ch : channels)
    {
        ch.line.clear();
        ch.antiAlias.reset();
        ch.reconstruction.reset();
        ch.dc.clearState();
    }
}

void TslSmallCloneProcessor::updateEffect (double fs)
{
    rate = static_cast<double> (rateValue->load());
    chorusLevel = static_cast<double> (wetLevelValue->load()) * 0.1;
    depthHigh = isOn (depthHighValue);
    // The 3 is the number of entries in the "circuit" choice and has to grow with it.
    circuit = choiceIndex (circuitValue, 3);

    // The reissue's larger capacitors and resistors put both BBD filters lower.
    const double toneHz = 2400.0 * std::pow (6.0, static_cast<double> (toneValue->load()) * 0.1);
    for (auto& ch : channels)
    {
        ch.antiAlias.setCutoff (circuit == reissue ? 6200.0 : 7400.0, 0.92);
        ch.reconstruction.setCutoff (circuit == reissue ? 6800.0 : 8000.0, 0.88);
        // Equal knob steps multiply the cutoff equally: 0 gives 2400 Hz, the default 6 about 7
        // kHz, and 10 gives 14400 Hz.
        designOnePoleLowPass (ch.toneLowPass, fs, toneHz);
    }
}

void TslSmallCloneProcessor::processEffectSample (float& left, float& right)
{
    // Advanced once per sample, outside the channel loop; inside it, the sweep would run at twice
    // the rate and the channels would differ.
    const double tri = triangleWave (lfo.advance (rate));
    const double centreMs = circuit == reissue ? 11.4 : 8.8;
    const double depthMs = depthHigh ? (circuit == reissue ? 5.2 : 4.4) : 2.1;
    // The first network's deep sweep spans 8.8 ± 4.4 ms, so 4.4 to 13.2 ms, or about 211 to 634
    // samples at 48 kHz. The floor of 2 keeps the read behind the newest sample.
    const auto delay = static_cast<float> (std::max ((tri * depthMs + centreMs) * 0.001 * sampleRate, 2.0));
    float* io[2] = { &left, &right };

    for (int c = 0; c < 2; ++c)
    {
        auto& ch = channels[c];

        // The chip's input stage both saturates and lifts small signals by 1.15.
        const double g = std::tanh (1.15 * static_cast<double> (*io[c]));
        ch.line.write (static_cast<float> (ch.antiAlias.process (g)));

        // Read after the write: delay 1 would return the sample just written.
        const double r = ch.line.readCubic (delay);
        // Clone Theory negates the right result afterwards, so with equal inputs the two wet
        // signals cancel in a mono sum.
        const double wet = ch.dc.process (ch.toneLowPass.process (ch.reconstruction.process (r))) * chorusLevel;
        *io[c] = static_cast<float> (c == 1 && circuit == cloneTheory ? -wet : wet);
    }
}
} // namespace tsl
